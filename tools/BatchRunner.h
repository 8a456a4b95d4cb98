#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BatchOptions.h"
#include "Canvas.h"
#include "Statistics.h"

namespace enclave::batch {

// One world to run: its place in the output, its seed and its settings.
struct TRunSpec {
  std::int64_t Id = 0;         // position in the output, from 0
  std::int64_t Replicate = 0;  // k of the --runs replicates, from 0
  std::uint64_t Seed = 0;      // base seed + Replicate, modulo 2^64
  std::int32_t Agents = 0;
  std::int32_t CellSize = 0;
  TCenterMode Centers = cmNoCenter;
  double Threshold = 0;  // percent
  TArea Area;
};

// The runs of a plan: the cross product of its settings, agents varying slowest, then cell
// size, centres, threshold and area, with the replicates of each combination together.
std::vector<TRunSpec> ExpandRuns(const TBatchPlan& Plan, std::uint64_t BaseSeed);

// The CSV header line, with its line end.
std::string CsvHeader();
// Appends one CSV line for the run at Step.
void AppendRow(std::string& Out, const TRunSpec& Run, std::int64_t Step,
               const TWorldStatistics& Stats);

// Sets up the run's world from its seed and steps it Steps times, appending a row for step 0
// and every Every-th step after, and always one for the last. Canvas receives all drawing.
// Checks Stop before every step and returns false, with the rows so far, when it is set.
// StepsDone, when given, counts the steps as they finish. HandOver, when given, is called
// whenever Rows has grown large, and takes the rows out of it.
bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TCanvas& Canvas,
            std::string& Rows, const std::atomic<bool>& Stop,
            std::atomic<std::int64_t>* StepsDone = nullptr,
            const std::function<void(std::string&)>* HandOver = nullptr);

struct TProgress {
  std::int64_t RunsDone = 0;
  std::int64_t Runs = 0;
  std::int64_t StepsDone = 0;
  std::int64_t Steps = 0;  // over all runs
};

struct TBatchHooks {
  // Receives the output, whole rows only, in run order and within a run in step order.
  std::function<void(std::string_view)> Write;
  // Called now and then on the calling thread, and once at the end.
  std::function<void(const TProgress&)> Progress;
  // The canvas for a run, or nullptr to draw nothing; called on a worker thread.
  std::function<TCanvas*(const TRunSpec&)> CanvasFor;
};

// Runs every world on Jobs threads (each run on one thread) and writes the header and the rows
// through Hooks.Write on the calling thread. The output is the same for any Jobs. When Stop is
// set the workers stop after their current step, and the output ends with the complete rows
// that keep it a prefix of the full output. Returns true when every run finished.
bool RunBatch(const std::vector<TRunSpec>& Runs, std::int64_t Steps, std::int64_t Every, int Jobs,
              const TBatchHooks& Hooks, const std::atomic<bool>& Stop);

}  // namespace enclave::batch
