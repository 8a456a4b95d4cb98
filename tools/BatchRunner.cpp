/*
 * Runs a sweep's worlds on worker threads and writes their statistics as CSV in an order that does
 * not depend on the threads. ExpandRuns fixes the order and the seeds, RunOne turns one spec into
 * rows, and RunBatch shares the specs out among workers. Workers never write output themselves:
 * they put rows into one slot per run under a mutex, and the calling thread empties the slots in
 * run order. A stop leaves a prefix of the full output, while an exception in a run is carried
 * over to the calling thread and thrown there once the workers have ended.
 */
#include "BatchRunner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Random.h"
#include "World.h"

namespace enclave::batch {

namespace {

constexpr std::size_t kHandOverBytes =
    64 * 1024;  // a worker hands its rows over in chunks this big

// The 24 characters always suffice, as a 64-bit integer takes at most 20 with its sign, so the
// result of to_chars needs no error check.
void AppendNumber(std::string& Out, std::int64_t Value) {
  std::array<char, 24> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

void AppendUnsigned(std::string& Out, std::uint64_t Value) {
  std::array<char, 24> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

// Shortest text that reads back as the same double, independent of the locale.
void AppendShortest(std::string& Out, double Value) {
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

// A share as a percentage with four decimals; nothing for NaN.
void AppendPercent(std::string& Out, double Share) {
  // Only the field stays empty; the caller still writes the comma, so the columns keep their
  // places. A share of 0.375 is written as 37.5000.
  if (std::isnan(Share)) return;
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Share * 100,
                                 std::chars_format::fixed, 4)
                       .ptr;
  Out.append(Buffer.data(), End);
}

// The settings columns, the same on every row of a run.
std::string RowPrefix(const TRunSpec& Run) {
  // The fields must follow the first nine names in CsvHeader. The text ends with a comma, ready
  // for the step, for example "0,0,7,1200,10,none,37.5,404,404,".
  std::string Out;
  AppendNumber(Out, Run.Id);
  Out += ',';
  AppendNumber(Out, Run.Replicate);
  Out += ',';
  AppendUnsigned(Out, Run.Seed);
  Out += ',';
  AppendNumber(Out, Run.Agents);
  Out += ',';
  AppendNumber(Out, Run.CellSize);
  Out += ',';
  Out += CenterName(Run.Centers);
  Out += ',';
  AppendShortest(Out, Run.Threshold);
  Out += ',';
  AppendNumber(Out, Run.Area.Width);
  Out += ',';
  AppendNumber(Out, Run.Area.Height);
  Out += ',';
  return Out;
}

// Writes the remaining eight columns, from step to drifts, and the line end that completes the row
// RowPrefix began.
void AppendStatistics(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats) {
  AppendNumber(Out, Step);
  Out += ',';
  AppendNumber(Out, Stats.Agents);
  Out += ',';
  AppendNumber(Out, Stats.OccupiedCells);
  Out += ',';
  AppendNumber(Out, Stats.SharedCells);
  Out += ',';
  AppendPercent(Out, Stats.ContentShare);
  Out += ',';
  AppendPercent(Out, Stats.SameGroupShare);
  Out += ',';
  AppendNumber(Out, Stats.Jumps);
  Out += ',';
  AppendNumber(Out, Stats.Drifts);
  Out += '\n';
}

}  // namespace

// The nesting of the loops is the output order and sets the run numbers, so swapping two loops
// renumbers the sweep. With two agent counts and three replicates, the first count gets runs 0 to
// 2 and the second 3 to 5.
std::vector<TRunSpec> ExpandRuns(const TBatchPlan& Plan, std::uint64_t BaseSeed) {
  std::vector<TRunSpec> Runs;
  // Relies on the limit that ParseArguments puts on the run count.
  Runs.reserve(static_cast<std::size_t>(Plan.RunCount()));
  for (const std::int32_t Agents : Plan.Agents) {
    for (const std::int32_t CellSize : Plan.CellSizes) {
      for (const TCenterMode Centers : Plan.Centers) {
        for (const double Threshold : Plan.Thresholds) {
          for (const TArea& Area : Plan.Areas) {
            for (std::int64_t K = 0; K < Plan.Runs; ++K) {
              TRunSpec Run;
              Run.Id = static_cast<std::int64_t>(Runs.size());
              Run.Replicate = K;
              // Depends on the replicate alone, so replicate K has the same seed in every
              // combination. Unsigned addition wraps past 2^64 - 1 to 0.
              Run.Seed = BaseSeed + static_cast<std::uint64_t>(K);
              Run.Agents = Agents;
              Run.CellSize = CellSize;
              Run.Centers = Centers;
              Run.Threshold = Threshold;
              Run.Area = Area;
              Runs.push_back(Run);
            }
          }
        }
      }
    }
  }
  return Runs;
}

std::string CsvHeader() {
  return "run,replicate,seed,agents,cell_size,centers,threshold_percent,area_width,area_height,"
         "step,agent_count,occupied_cells,shared_cells,content_percent,same_group_percent,jumps,"
         "drifts\n";
}

void AppendRow(std::string& Out, const TRunSpec& Run, std::int64_t Step,
               const TWorldStatistics& Stats) {
  Out += RowPrefix(Run);
  AppendStatistics(Out, Step, Stats);
}

// Each call builds its own generator and world, so its rows depend on the spec and the step
// settings and not on what other threads do. When it returns, Rows holds what HandOver has not
// taken, and the caller has to deliver that rest.
bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TCanvas& Canvas,
            std::string& Rows, const std::atomic<bool>& Stop, std::atomic<std::int64_t>* StepsDone,
            const std::function<void(std::string&)>* HandOver) {
  TRandom Rng = TRandom::FromSeed(Run.Seed);
  TWorld World(Rng);
  World.SetupWorld(Run.Agents, Run.CellSize, Run.Centers, Run.Area.Width, Run.Area.Height, Canvas);
  // Built once, since these columns stay the same for the whole run and only the statistics
  // change.
  const std::string Prefix = RowPrefix(Run);
  const auto Write = [&](std::int64_t Step) {
    Rows += Prefix;
    AppendStatistics(Rows, Step, MeasureWorld(World));
  };
  Write(0);
  for (std::int64_t Step = 1; Step <= Steps; ++Step) {
    // Tested before the step, so a stop never leaves a half-written row. A stop that arrives
    // during the last step goes unnoticed, and the run counts as finished.
    if (Stop.load(std::memory_order_relaxed)) return false;
    World.DoStep(Run.Threshold, Canvas);
    // With 10 steps and Every 4 this writes 4, 8 and 10, after the 0 written above. The single
    // condition keeps a last step that is also a multiple from being written twice.
    if (Step % Every == 0 || Step == Steps) Write(Step);
    // Checked between rows, so a chunk always ends with a complete line and may run slightly over
    // the threshold.
    if (HandOver && Rows.size() >= kHandOverBytes) (*HandOver)(Rows);
    if (StepsDone) StepsDone->fetch_add(1, std::memory_order_relaxed);
  }
  return true;
}

bool RunBatch(const std::vector<TRunSpec>& Runs, std::int64_t Steps, std::int64_t Every, int Jobs,
              const TBatchHooks& Hooks, const std::atomic<bool>& Stop) {
  // Rows handed over by the workers, waiting for their turn in the output.
  struct TSlot {
    // Rows not yet written. For a run behind the head they collect here until the earlier runs are
    // done. Both fields are used under Lock.
    std::string Pending;
    bool Done = false;
  };
  std::vector<TSlot> Slots(Runs.size());
  std::mutex Lock;
  std::condition_variable Changed;
  std::atomic<std::size_t> NextRun{0};
  std::atomic<std::int64_t> StepsDone{0};
  std::atomic<std::int64_t> RunsDone{0};
  std::atomic<bool> Failed{false};
  std::string FailureMessage;

  // The rows and the done mark change under one lock, so the writer cannot see a run as done while
  // its last rows are missing. Clearing Rows lets the worker reuse the string for its next chunk
  // or run.
  const auto HandOver = [&](std::size_t Index, std::string& Rows, bool Done) {
    {
      const std::lock_guard Guard(Lock);
      Slots[Index].Pending += Rows;
      Slots[Index].Done = Done;
    }
    if (Done) ++RunsDone;
    Rows.clear();
    Changed.notify_one();
  };

  const auto Work = [&] {
    TNullCanvas NullCanvas;
    std::string Rows;
    for (;;) {
      // The atomic increment gives each index to one worker, in ascending order, so the run the
      // writer waits for is never left behind unclaimed.
      const std::size_t Index = NextRun.fetch_add(1);
      if (Index >= Runs.size() || Stop.load() || Failed.load()) return;
      const TRunSpec& Run = Runs[Index];
      TCanvas* Canvas = Hooks.CanvasFor ? Hooks.CanvasFor(Run) : nullptr;
      // Rows go to the writer in chunks, so a long run streams instead of piling up.
      const std::function<void(std::string&)> Chunk = [&](std::string& Part) {
        HandOver(Index, Part, false);
      };
      bool Finished = false;
      try {
        Finished = RunOne(Run, Steps, Every, Canvas ? *Canvas : NullCanvas, Rows, Stop, &StepsDone,
                          &Chunk);
      } catch (const std::exception& Error) {
        {
          const std::lock_guard Guard(Lock);
          // The exchange lets only the first failure set the message; later ones are dropped.
          if (!Failed.exchange(true)) FailureMessage = Error.what();
        }
        Changed.notify_one();
        return;
      }
      // A stopped run delivers its rows but is not marked done. The head therefore stays on it,
      // and rows of later runs are not written after the gap.
      HandOver(Index, Rows, Finished);
      if (!Finished) return;
    }
  };

  const auto RunCount = static_cast<std::int64_t>(Runs.size());
  // No more threads than runs: 8 jobs for 3 runs start 3. The lower bound of 1 also covers an
  // empty list, where the worker returns at once.
  const int Threads =
      static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(Jobs, RunCount), 1, 256));
  std::vector<std::thread> Workers;
  Workers.reserve(static_cast<std::size_t>(Threads));
  for (int K = 0; K < Threads; ++K) Workers.emplace_back(Work);

  const std::int64_t TotalSteps = Steps * static_cast<std::int64_t>(Runs.size());
  std::size_t Head = 0;
  const auto Report = [&] {
    if (Hooks.Progress) {
      Hooks.Progress(
          {RunsDone.load(), static_cast<std::int64_t>(Runs.size()), StepsDone.load(), TotalSteps});
    }
  };
  // Writes what is ready at the head of the output: finished runs in order, and the rows of
  // the first unfinished run that have arrived so far.
  std::string Ready;
  // Collects under the lock but writes after releasing it, so slow output does not hold up the
  // workers. Head needs no lock of its own, as only the calling thread uses it.
  const auto Drain = [&] {
    {
      const std::lock_guard Guard(Lock);
      while (Head < Slots.size()) {
        Ready += Slots[Head].Pending;
        Slots[Head].Pending.clear();
        if (!Slots[Head].Done) break;
        ++Head;
      }
    }
    if (!Ready.empty()) Hooks.Write(Ready);
    Ready.clear();
  };

  Hooks.Write(CsvHeader());
  for (;;) {
    Drain();
    Report();
    if (Head == Slots.size() || Stop.load() || Failed.load()) break;
    std::unique_lock Guard(Lock);
    // Nothing signals Changed when Stop is set, so the timeout is what makes the loop notice it;
    // it also keeps the progress moving while no rows arrive. The predicate ignores rows of later
    // runs, which cannot be written yet.
    Changed.wait_for(Guard, std::chrono::milliseconds(100), [&] {
      return Failed.load() ||
             (Head < Slots.size() && (Slots[Head].Done || !Slots[Head].Pending.empty()));
    });
  }
  // The join comes before FailureMessage is read without the lock, and before the last Drain,
  // which then also finds the rows that stopping workers handed over after the loop ended.
  for (std::thread& Worker : Workers) Worker.join();
  if (Failed.load()) throw std::runtime_error(FailureMessage);
  Drain();
  Report();
  // Judged by the output and not by Stop: a stop that came after the last run was done still
  // returns true.
  return Head == Slots.size();
}

}  // namespace enclave::batch
