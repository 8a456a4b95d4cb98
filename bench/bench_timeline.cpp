// Benchmarks of the run's timeline: what recording adds to a live step, how long rebuilding a
// random step of a long run takes, and what the timeline holds. Run on demand:
//   cmake --build build-bench --target timeline_bench && nice build-bench/bench/timeline_bench
// Each rebuild benchmark first records its whole run (100,000 steps: about ten seconds for the
// default world, a minute for the crowded one).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "AllocatedBytes.h"
#include "ImageCanvas.h"
#include "RunTimeline.h"
#include "World.h"

using namespace enclave;

namespace {

using Clock = std::chrono::steady_clock;

// The processor time this thread has used, in milliseconds: on a shared machine it shows what a
// rebuild costs, where the wall clock also counts the waits for a core.
double ThreadMilliseconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) * 1e3 + static_cast<double>(Now.tv_nsec) * 1e-6;
}

constexpr int kArea = 404;
constexpr std::uint64_t kSeed = 20240601;

// The threshold of a step: the default's 3/8, then 4/8 from half way, as a user might change it.
double ThresholdOf(std::int64_t Step, std::int64_t Steps) { return Step <= Steps / 2 ? 37.5 : 50; }

TRunSettings SettingsOf(const benchmark::State& State) {
  TRunSettings Settings;
  Settings.AgentCount = static_cast<std::int32_t>(State.range(0));
  Settings.CellSize = static_cast<std::int32_t>(State.range(1));
  Settings.Area = {kArea, kArea};
  return Settings;
}

// The live run of the window: a world stepped on its image, whose changes are read each step.
struct TLive {
  explicit TLive(const TRunSettings& Settings)
      : Rng(TRandom::FromSeed(kSeed)), Image(Settings.Area.Width, Settings.Area.Height) {
    World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode,
                     Settings.Area.Width, Settings.Area.Height, Image);
    Image.TakeChangedBoxes();
  }
  void Step(double Threshold) {
    World.DoStep(Threshold, Image);
    Image.TakeChangedBoxes();
  }

  TRandom Rng;
  TWorld World{Rng};
  TImageCanvas Image;
};

// A recorded run, made once per settings and kept for every benchmark that reads it.
struct TRecorded {
  std::unique_ptr<TRunTimeline> Timeline;
  long long AllocatedBytes = 0;  // what the timeline allocated, by operator new
};

TRecorded& Recorded(const TRunSettings& Settings, std::int64_t Steps) {
  static std::map<std::tuple<int, int, std::int64_t>, TRecorded> Runs;
  TRecorded& Run = Runs[{Settings.AgentCount, Settings.CellSize, Steps}];
  if (Run.Timeline) return Run;
  TLive Live(Settings);
  const long long Before = AllocatedBytes();
  Run.Timeline = std::make_unique<TRunTimeline>();
  Run.Timeline->Start(kSeed, Settings);
  for (std::int64_t Step = 1; Step <= Steps; ++Step) {
    const double Threshold = ThresholdOf(Step, Steps);
    Live.Step(Threshold);
    Run.Timeline->Record(Threshold, Live.World, Live.Rng, Live.Image);
  }
  Run.AllocatedBytes = AllocatedBytes() - Before;
  return Run;
}

// Rebuilds random steps of a recorded run, each from a checkpoint: between two rebuilds the
// timeline is sent to step 0, as a user dragging back and forth would. Reports the median and
// the slowest rebuild, by the wall clock and in processor time, and what the timeline holds.
void BM_RebuildRandomStep(benchmark::State& State) {
  const TRunSettings Settings = SettingsOf(State);
  const std::int64_t Steps = State.range(2);
  TRecorded& Run = Recorded(Settings, Steps);
  TRunTimeline& Timeline = *Run.Timeline;
  TRandom Pick = TRandom::FromSeed(7);
  std::vector<double> Milliseconds;
  std::vector<double> CpuMilliseconds;
  for (auto _ : State) {
    State.PauseTiming();
    Timeline.Rebuild(0);
    const auto Step = static_cast<std::int64_t>(Pick.Real() * static_cast<double>(Steps + 1));
    State.ResumeTiming();
    const auto Start = Clock::now();
    const double CpuStart = ThreadMilliseconds();
    const TRunTimeline::TView View = Timeline.Rebuild(Step);
    benchmark::DoNotOptimize(View.Image.Pixels());
    CpuMilliseconds.push_back(ThreadMilliseconds() - CpuStart);
    Milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
  }
  std::sort(Milliseconds.begin(), Milliseconds.end());
  std::sort(CpuMilliseconds.begin(), CpuMilliseconds.end());
  const auto Checkpoints = Timeline.Checkpoints();
  const auto Keys = std::count_if(Checkpoints.begin(), Checkpoints.end(),
                                  [](const auto& Checkpoint) { return Checkpoint.Key; });
  State.counters["median_ms"] = Milliseconds[Milliseconds.size() / 2];
  State.counters["p90_ms"] = Milliseconds[Milliseconds.size() * 9 / 10];
  State.counters["max_ms"] = Milliseconds.back();
  State.counters["cpu_median_ms"] = CpuMilliseconds[CpuMilliseconds.size() / 2];
  State.counters["cpu_max_ms"] = CpuMilliseconds.back();
  State.counters["checkpoints"] = static_cast<double>(Checkpoints.size());
  State.counters["keys"] = static_cast<double>(Keys);
  State.counters["checkpoint_MB"] = static_cast<double>(Timeline.CheckpointBytes()) / 1e6;
  State.counters["held_MB"] = static_cast<double>(Timeline.MemoryBytes()) / 1e6;
  State.counters["allocated_MB"] = static_cast<double>(Run.AllocatedBytes) / 1e6;
}

// Rebuilding the next step after the one shown: what playing the past forward costs a frame.
void BM_RebuildNextStep(benchmark::State& State) {
  const TRunSettings Settings = SettingsOf(State);
  const std::int64_t Steps = State.range(2);
  TRunTimeline& Timeline = *Recorded(Settings, Steps).Timeline;
  std::int64_t Step = Steps / 4;
  Timeline.Rebuild(Step);
  for (auto _ : State) {
    Step = Step < Steps ? Step + 1 : Steps / 4;
    benchmark::DoNotOptimize(Timeline.Rebuild(Step).Image.Pixels());
  }
}

// What Record adds to a live step, checkpoints included, timed around Record alone over a run
// of the given length; the world's own step is timed beside it for scale.
void BM_RecordPerStep(benchmark::State& State) {
  const TRunSettings Settings = SettingsOf(State);
  const std::int64_t Steps = State.range(2);
  double RecordSeconds = 0;
  double StepSeconds = 0;
  std::int64_t Recorded = 0;
  std::int64_t Checkpoints = 0;
  for (auto _ : State) {
    TLive Live(Settings);
    TRunTimeline Timeline;
    Timeline.Start(kSeed, Settings);
    for (std::int64_t Step = 1; Step <= Steps; ++Step) {
      const double Threshold = ThresholdOf(Step, Steps);
      const auto Stepping = Clock::now();
      Live.Step(Threshold);
      const auto Recording = Clock::now();
      Timeline.Record(Threshold, Live.World, Live.Rng, Live.Image);
      const auto Done = Clock::now();
      StepSeconds += std::chrono::duration<double>(Recording - Stepping).count();
      RecordSeconds += std::chrono::duration<double>(Done - Recording).count();
    }
    Recorded += Steps;
    Checkpoints += static_cast<std::int64_t>(Timeline.Checkpoints().size());
  }
  State.counters["record_us_per_step"] = RecordSeconds * 1e6 / static_cast<double>(Recorded);
  State.counters["step_us"] = StepSeconds * 1e6 / static_cast<double>(Recorded);
  State.counters["steps_per_checkpoint"] =
      static_cast<double>(Recorded) / static_cast<double>(Checkpoints);
}

void LongRuns(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "steps"});
  B->Args({1200, 10, 100'000});  // the default world
  B->Args({10000, 2, 100'000});  // crowded: 202 x 202 cells
  B->Unit(benchmark::kMillisecond);
}

void RecordedRuns(benchmark::internal::Benchmark* B) {
  B->ArgNames({"agents", "size", "steps"});
  B->Args({1200, 10, 5'000});
  B->Args({10000, 2, 2'000});
  B->Unit(benchmark::kMillisecond);
  B->Iterations(1);
}

}  // namespace

BENCHMARK(BM_RecordPerStep)->Apply(RecordedRuns);
BENCHMARK(BM_RebuildRandomStep)->Apply(LongRuns)->Iterations(60);
BENCHMARK(BM_RebuildNextStep)->Apply(LongRuns)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
