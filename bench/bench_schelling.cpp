// The public agent-based framework comparison's two Schelling cases, timed as it times them:
// one run is the model's creation plus 20 steps; the figure is the median of 100 seeded runs,
// with nothing drawn or written. Run on demand:
// cmake --build build-bench --target schelling_bench && build-bench/bench/schelling_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "World.h"

using namespace enclave;

namespace {

constexpr int kRuns = 100;
constexpr int kSteps = 20;
constexpr int kCellSize = 10;

// The cases as the README's commands give them: bounded, random order, at least N alike, an
// unhappy agent moving to a random empty cell.
struct TCase {
  int Side;  // cells
  double Density;
  int Radius;
  int MinAlike;
};

constexpr TCase kSmall{40, 0.625, 1, 3};
constexpr TCase kLarge{100, 0.8, 2, 8};

TModel ModelOf(const TCase& Case) {
  TModel Model;
  Model.Activation = acRandomOrder;
  Model.Edges = edBounded;
  Model.Neighbourhood = nbMoore;
  Model.NeighbourhoodRadius = Case.Radius;
  Model.MinAlike = {Case.MinAlike};
  Model.Move = mmAnywhere;
  Model.Density = Case.Density;
  return Model;
}

// The processor time this thread has used: on a shared machine the wall clock also counts the
// time others' work held the processor, which this does not.
double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// Each iteration times kRuns runs, seeds 1 .. kRuns, one by one, and reports their median. A
// run is the model's creation and Steps steps.
void TimeRuns(benchmark::State& State, const TCase& Case, int Steps) {
  const TModel Model = ModelOf(Case);
  const int Area = Case.Side * kCellSize;
  TNullCanvas Surface;
  std::vector<double> Seconds(kRuns);
  // One world set up afresh for every run, as the window's Setup does: every cell and agent is
  // created anew, in storage the world already holds.
  TRandom Rng;
  TWorld World(Rng);
  for (auto _ : State) {
    for (int Run = 0; Run < kRuns; ++Run) {
      const double Start = ThreadSeconds();
      Rng = TRandom::FromSeed(static_cast<std::uint64_t>(Run + 1));
      World.SetupWorld(0, kCellSize, cmNoCenter, Area, Area, Model, Surface);
      for (int Step = 0; Step < Steps; ++Step) World.DoStep(37.5, Surface);
      benchmark::DoNotOptimize(World.Agents().data());
      Seconds[static_cast<std::size_t>(Run)] = ThreadSeconds() - Start;
    }
    std::nth_element(Seconds.begin(), Seconds.begin() + kRuns / 2, Seconds.end());
    State.SetIterationTime(Seconds[kRuns / 2]);
  }
}

void BM_Schelling(benchmark::State& State, const TCase& Case) { TimeRuns(State, Case, kSteps); }

// The model's creation alone: its share of the run.
void BM_SchellingSetup(benchmark::State& State, const TCase& Case) { TimeRuns(State, Case, 0); }

}  // namespace

BENCHMARK_CAPTURE(BM_Schelling, small, kSmall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Schelling, large, kLarge)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_CAPTURE(BM_SchellingSetup, small, kSmall)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5);

BENCHMARK_MAIN();
