// Benchmarks of world setup and the time step, with the image the window shows and with a
// canvas that draws nothing. Run on demand: cmake --build build-bench --target bench
#include <benchmark/benchmark.h>

#include <type_traits>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "AllocatedBytes.h"
#include "Enclaves.h"
#include "ImageCanvas.h"
#include "World.h"

using namespace enclave;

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
    const long long Before = AllocatedBytes();
    {
      TWorld World(Rng);
      World.SetupWorld(10000, 2, cmNoCenter, kArea, kArea, Surface);
      Held = AllocatedBytes() - Before;
      benchmark::DoNotOptimize(World.Agents().data());
    }
  }
  State.counters["bytes"] = static_cast<double>(Held);
}

// A world as a sweep meets it: set up without a picture and stepped, so that the groups have
// begun to sort (10 steps) or have settled (300). Args: agents, cell size, area side in pixels,
// steps before timing.
struct TSweptWorld {
  explicit TSweptWorld(const benchmark::State& State) {
    World.SetupWorld(static_cast<std::int32_t>(State.range(0)),
                     static_cast<std::int32_t>(State.range(1)), cmNoCenter,
                     static_cast<std::int32_t>(State.range(2)),
                     static_cast<std::int32_t>(State.range(2)), Canvas);
    for (std::int64_t Step = 0; Step < State.range(3); ++Step) World.DoStep(kThreshold, Canvas);
  }

  static constexpr double kThreshold = 37.5;
  TRandom Rng = TRandom::FromSeed(1);
  TNullCanvas Canvas;
  TWorld World{Rng};
};

// One step of the worlds BM_MeasureEnclaves measures, to set the measure against: a sweep
// that records every 10th step pays one measure per ten of these.
void BM_StepBeforeEnclaves(benchmark::State& State) {
  TSweptWorld Swept(State);
  for (auto _ : State) Swept.World.DoStep(TSweptWorld::kThreshold, Swept.Canvas);
}

void BM_MeasureEnclaves(benchmark::State& State) {
  const TSweptWorld Swept(State);
  TEnclaveCounter Counter;
  TEnclaveMeasures Measures;
  for (auto _ : State) {
    Measures = Counter.Measure(Swept.World);
    benchmark::DoNotOptimize(Measures);
  }
  State.counters["cells"] = static_cast<double>(Swept.World.Cells().All().size());
  State.counters["enclaves"] = static_cast<double>(Measures.Enclaves);
}

// Worlds of any size as enclave-batch runs them, without a picture and without centres:
// setup, a step of a world that has begun to sort, and the bytes held per agent. Args: agents,
// cell size, area side in pixels.
void LargeScenarios(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "area"});
  B->Args({1200, 10, 404});     // the default world
  B->Args({10000, 2, 404});     // 202 x 202 cells
  B->Args({1000000, 2, 2000});  // 1000 x 1000 cells, every one taken
  B->Unit(benchmark::kMillisecond);
}

void BM_SetupLarge(benchmark::State& State) {
  const auto Agents = static_cast<std::int32_t>(State.range(0));
  const auto Area = static_cast<std::int32_t>(State.range(2));
  TRandom Rng = TRandom::FromSeed(1);
  TNullCanvas Surface;
  long long Held = 0;
  for (auto _ : State) {
    const long long Before = AllocatedBytes();
    TWorld World(Rng);
    World.SetupWorld(Agents, static_cast<std::int32_t>(State.range(1)), cmNoCenter, Area, Area,
                     Surface);
    Held = AllocatedBytes() - Before;
    benchmark::DoNotOptimize(World.Agents().data());
  }
  State.counters["bytes/agent"] = static_cast<double>(Held) / static_cast<double>(Agents);
}

void BM_StepLarge(benchmark::State& State) {
  const auto Area = static_cast<std::int32_t>(State.range(2));
  TRandom Rng = TRandom::FromSeed(1);
  TNullCanvas Surface;
  TWorld World(Rng);
  World.SetupWorld(static_cast<std::int32_t>(State.range(0)),
                   static_cast<std::int32_t>(State.range(1)), cmNoCenter, Area, Area, Surface);
  for (int Step = 0; Step < 3; ++Step) World.DoStep(37.5, Surface);
  for (auto _ : State) World.DoStep(37.5, Surface);
  // Time per agent: the step's time divided by this.
  State.counters["agents"] = static_cast<double>(State.range(0));
}

void EnclaveScenarios(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "area", "steps"});
  B->Args({1200, 10, 404, 10});  // the default world: 40 x 40 cells
  B->Args({1200, 10, 404, 300});
  B->Args({10000, 2, 404, 10});  // 202 x 202 cells
  B->Args({10000, 2, 404, 300});
  B->Args({1000000, 2, 2000, 10});  // 1000 x 1000 cells; settling would take minutes
  B->Unit(benchmark::kMicrosecond);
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
BENCHMARK(BM_StepBeforeEnclaves)->Apply(EnclaveScenarios);
BENCHMARK(BM_MeasureEnclaves)->Apply(EnclaveScenarios);
BENCHMARK(BM_WorldMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupLarge)->Apply(LargeScenarios);
BENCHMARK(BM_StepLarge)->Apply(LargeScenarios);

BENCHMARK_MAIN();
