// Benchmarks of the animations: what a frame costs to encode and how many bytes it adds, for
// the default world and a crowded one, early (everyone moving) and settled. Run on demand:
//   cmake --build build-bench --target gif_bench && nice build-bench/bench/gif_bench
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "GifAnimation.h"
#include "ImageCanvas.h"
#include "Random.h"
#include "World.h"

using namespace enclave;

namespace {

constexpr int kArea = 404;
constexpr std::uint64_t kSeed = 20240601;
constexpr int kFrames = 32;

// kFrames consecutive steps of a world from step First on, each frame's pixels.
std::vector<TImageCanvas> Frames(std::int32_t Agents, std::int32_t CellSize, std::int64_t First) {
  TRandom Rng = TRandom::FromSeed(kSeed);
  TWorld World(Rng);
  TImageCanvas Image(kArea, kArea);
  World.SetupWorld(Agents, CellSize, settings::kCenterModeDefault, kArea, kArea, Image);
  for (std::int64_t Step = 1; Step < First; ++Step) World.DoStep(37.5, Image);
  std::vector<TImageCanvas> Out;
  for (int K = 0; K < kFrames; ++K) {
    World.DoStep(37.5, Image);
    Image.Flush();
    Out.push_back(Image);
  }
  return Out;
}

// Args: agents, cell size, first step.
void BM_GifFrame(benchmark::State& State) {
  const auto Images = Frames(static_cast<std::int32_t>(State.range(0)),
                             static_cast<std::int32_t>(State.range(1)), State.range(2));
  std::int64_t Bytes = 0;
  std::int64_t Encoded = 0;
  for (auto _ : State) {
    TGifWriter Writer([&Bytes](std::string_view Piece) { Bytes += std::int64_t(Piece.size()); },
                      kGifFpsDefault);
    for (const TImageCanvas& Image : Images) Writer.AddFrame(Image);
    Writer.Finish();
    Encoded += kFrames;
  }
  State.SetItemsProcessed(Encoded);
  // The first frame is whole; the rest hold what changed.
  State.counters["bytes_per_frame"] = benchmark::Counter(double(Bytes) / double(Encoded));
}

}  // namespace

BENCHMARK(BM_GifFrame)
    ->ArgNames({"agents", "cell", "from"})
    ->Args({1200, 10, 1})
    ->Args({1200, 10, 400})
    ->Args({10000, 2, 1})
    ->Args({10000, 2, 400})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
