#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Canvas.h"
#include "Indices.h"
#include "RunList.h"

namespace enclave::batch {

// A run that could not be completed (out of memory, no thread to run it on); the message says
// which and why.
class TRunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How runs write their rows.
struct TRowFormat {
  // The segregation indices the rows carry; the process's selection (csv::SelectIndices) when
  // not given. Batches running at once on several threads give each its own.
  std::optional<TIndexRequest> Indices;
  // Numbers rather than text, for a reader that builds columns: each row is its run's Id as an
  // int64, then csv::AppendStepValues; a batch then writes no header.
  bool Values = false;
};

// Sets up the run's world from its seed and steps it Steps times, appending a row for step 0
// and every Every-th step after, and always one for the last. Canvas receives all drawing.
// Asks Halted before every step and returns false, with the rows so far, when it says so.
// StepsDone, when given, counts the steps as they finish. HandOver, when given, is called
// whenever Rows has grown large, and takes the rows out of it. RowsLock, when given, is held
// while a row is added, so that another thread holding it sees whole rows. Interrupt, when
// given, is also watched inside the setup and every step, which a large world takes seconds
// for: once it is set the run returns false at once, without the unfinished step's row.
// Recorded, when given, is called with the step after each row, with Canvas showing that step.
bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TCanvas& Canvas,
            std::string& Rows, const std::function<bool()>& Halted,
            std::atomic<std::int64_t>* StepsDone = nullptr,
            const std::function<void(std::string&)>* HandOver = nullptr,
            std::mutex* RowsLock = nullptr, const std::atomic<bool>* Interrupt = nullptr,
            const std::function<void(std::int64_t Step)>* Recorded = nullptr,
            const TRowFormat& Format = {});
// The same without drawing, with the world calling the canvas directly: the common case.
bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TNullCanvas& Canvas,
            std::string& Rows, const std::function<bool()>& Halted,
            std::atomic<std::int64_t>* StepsDone = nullptr,
            const std::function<void(std::string&)>* HandOver = nullptr,
            std::mutex* RowsLock = nullptr, const std::atomic<bool>* Interrupt = nullptr,
            const TRowFormat& Format = {});

struct TProgress {
  std::int64_t RunsDone = 0;
  std::int64_t Runs = 0;
  std::int64_t StepsDone = 0;
  std::int64_t Steps = 0;  // over all runs
};

struct TBatchHooks {
  // Receives the output, whole rows only, in run order and within a run in step order. It may
  // throw (a failed write): the batch then stops its workers and passes the exception on.
  std::function<void(std::string_view)> Write;
  // Called now and then on the calling thread, and once at the end with Final set.
  std::function<void(const TProgress&, bool Final)> Progress;
  // The canvas for a run, or nullptr to draw nothing; called on a worker thread.
  std::function<TCanvas*(const TRunSpec&)> CanvasFor;
  // Called on the worker thread after each recorded step of a run that draws, with its canvas
  // showing that step: for an animation. It may throw: the run then fails.
  std::function<void(const TRunSpec&, std::int64_t Step)> Recorded;
  // How the rows are written: CSV text with the process's selected indices unless set.
  TRowFormat Rows;
};

// For a program that must end at once, from another thread, while a batch runs: the rows the
// batch holds that continue its output, so that none it completed is lost.
class TBatchRescue {
 public:
  using TTake = std::function<void(std::string_view Rows)>;
  using TRescue = std::function<bool(std::chrono::milliseconds, const TTake&)>;

  // Gives Take the complete rows that follow the output written so far (none when no batch
  // runs), while the batch's writing waits: Take must end the output with them, since the
  // batch writes on once Rescue returns. False, without calling Take, when the batch's writing
  // did not pause within Patience (a write blocked on a slow output).
  bool Rescue(std::chrono::milliseconds Patience, const TTake& Take);

  // For the batch: how to rescue its rows while it runs; an empty function when it ends.
  void Attach(TRescue Batch);

 private:
  std::mutex Lock_;
  TRescue Batch_;
};

// Runs every world of Runs on Jobs threads (each run on one thread) and writes the header and
// the rows through Hooks.Write on the calling thread. The output is the same for any Jobs.
// Memory stays bounded whatever the number of runs: workers run at most a few runs ahead of
// the output. When Stop is set the workers stop after their current step, and the output ends
// with the complete rows that keep it a prefix of the full output; returns true when every
// run finished. Throws TRunFailure, after stopping every worker and writing that prefix, when
// a run fails or a worker cannot be started. Rescue, when given, can take the rows while it
// runs.
bool RunBatch(const TRunList& Runs, std::int64_t Steps, std::int64_t Every, int Jobs,
              const TBatchHooks& Hooks, const std::atomic<bool>& Stop,
              TBatchRescue* Rescue = nullptr);

}  // namespace enclave::batch
