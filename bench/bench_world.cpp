// Benchmarks of world setup and the time step, with the image the window shows and with a
// canvas that draws nothing. Run on demand: cmake --build build --target bench
#include <benchmark/benchmark.h>

#include <type_traits>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "ImageCanvas.h"
#include "World.h"

using namespace enclave;

// Counts the bytes allocated through operator new, to report what a world holds.
namespace {
std::atomic<long long> LiveBytes{0};
}  // namespace

void* operator new(std::size_t Size) {
  auto* Block = static_cast<std::size_t*>(std::malloc(Size + sizeof(std::max_align_t)));
  if (Block == nullptr) throw std::bad_alloc();
  *Block = Size;
  LiveBytes += static_cast<long long>(Size);
  return reinterpret_cast<char*>(Block) + sizeof(std::max_align_t);
}
void operator delete(void* Pointer) noexcept {
  if (Pointer == nullptr) return;
  auto* Block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(Pointer) - sizeof(std::max_align_t));
  LiveBytes -= static_cast<long long>(*Block);
  std::free(Block);
}
void operator delete(void* Pointer, std::size_t) noexcept { operator delete(Pointer); }

namespace {

constexpr int kArea = 404;

struct Scenario {
  int Agents;
  int CellSize;
  TCenterMode Mode;
};

// Args: agents, cell size, centre mode; the canvas type is the template parameter.
template <class Canvas>
std::unique_ptr<Canvas> MakeCanvas() {
  if constexpr (std::is_same_v<Canvas, TImageCanvas>) {
    return std::make_unique<TImageCanvas>(kArea, kArea);
  } else {
    return std::make_unique<Canvas>();
  }
}

template <class Canvas>
void BM_SetupWorld(benchmark::State& State) {
  const Scenario S{static_cast<int>(State.range(0)), static_cast<int>(State.range(1)),
                   static_cast<TCenterMode>(State.range(2))};
  TRandom Rng = TRandom::FromSeed(1);
  auto Surface = MakeCanvas<Canvas>();
  for (auto _ : State) {
    TWorld World(Rng);
    World.SetupWorld(S.Agents, S.CellSize, S.Mode, kArea, kArea, *Surface);
    benchmark::DoNotOptimize(World.Agents().data());
  }
}

template <class Canvas>
void BM_DoStep(benchmark::State& State) {
  const Scenario S{static_cast<int>(State.range(0)), static_cast<int>(State.range(1)),
                   static_cast<TCenterMode>(State.range(2))};
  const double Threshold = 37.5;
  TRandom Rng = TRandom::FromSeed(1);
  auto Surface = MakeCanvas<Canvas>();
  TWorld World(Rng);
  World.SetupWorld(S.Agents, S.CellSize, S.Mode, kArea, kArea, *Surface);
  for (int Step = 0; Step < 50; ++Step) World.DoStep(Threshold, *Surface);
  if constexpr (std::is_same_v<Canvas, TImageCanvas>) Surface->TakeChangedBoxes();
  for (auto _ : State) {
    World.DoStep(Threshold, *Surface);
    // The window reads the image after every step, so each step pays for its own painting.
    if constexpr (std::is_same_v<Canvas, TImageCanvas>) Surface->TakeChangedBoxes();
  }
  State.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The default world (1200 agents, cell size 10, no centres) with the model's variants.
// Args: radius, groups, move mode.
void BM_DoStepModel(benchmark::State& State) {
  const TModel Model{static_cast<std::int32_t>(State.range(1)),
                     {},
                     static_cast<std::int32_t>(State.range(0)),
                     static_cast<TMoveMode>(State.range(2))};
  TRandom Rng = TRandom::FromSeed(1);
  TNullCanvas Surface;
  TWorld World(Rng);
  World.SetupWorld(1200, 10, cmNoCenter, kArea, kArea, Model, Surface);
  for (int Step = 0; Step < 50; ++Step) World.DoStep(37.5, Surface);
  for (auto _ : State) World.DoStep(37.5, Surface);
  State.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// What a world of 202 x 202 cells with 10000 agents holds, reported as a counter.
void BM_WorldMemory(benchmark::State& State) {
  TRandom Rng = TRandom::FromSeed(1);
  TNullCanvas Surface;
  long long Held = 0;
  for (auto _ : State) {
    const long long Before = LiveBytes;
    {
      TWorld World(Rng);
      World.SetupWorld(10000, 2, cmNoCenter, kArea, kArea, Surface);
      Held = LiveBytes - Before;
      benchmark::DoNotOptimize(World.Agents().data());
    }
  }
  State.counters["bytes"] = static_cast<double>(Held);
}

void SetupScenarios(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "mode"});
  B->Args({1200, 10, cmNoCenter});   // the default world
  B->Args({10000, 10, cmNoCenter});  // crowded: 40 x 40 cells, most agents try 1000 times
  B->Args({10000, 2, cmNoCenter});
  B->Args({3000, 5, cmTenCenters});
  B->Unit(benchmark::kMillisecond);
}

void StepScenarios(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "mode"});
  B->Args({1200, 10, cmNoCenter});   // the default world
  B->Args({10000, 2, cmNoCenter});   // 202 x 202 cells
  B->Args({10000, 10, cmNoCenter});  // crammed on 40 x 40: every try fails
  B->Args({3000, 5, cmTenCenters});
  B->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_SetupWorld<TImageCanvas>)->Apply(SetupScenarios);
BENCHMARK(BM_SetupWorld<TNullCanvas>)->Apply(SetupScenarios);
BENCHMARK(BM_DoStep<TImageCanvas>)->Apply(StepScenarios);
BENCHMARK(BM_DoStep<TNullCanvas>)->Apply(StepScenarios);
BENCHMARK(BM_DoStepModel)
    ->ArgNames({"radius", "groups", "move"})
    ->Args({1, 2, mmNearby})
    ->Args({2, 2, mmNearby})
    ->Args({3, 2, mmNearby})
    ->Args({1, 5, mmNearby})
    ->Args({1, 2, mmAnywhere})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldMemory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
