#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Enclaves.h"
#include "Indices.h"
#include "MeasureHistory.h"

namespace enclave {

class TWorld;

// The point of World after step Step, which ran with Thresholds: its statistics, and the
// indices Request asks for, computed as enclave-batch computes its rows' (none: nothing more
// than the statistics is spent). The counters keep their arrays for the next call.
TMeasureHistory::TPoint MeasurePoint(std::int64_t Step, const TWorld& World,
                                     const TThresholds& Thresholds, const TIndexRequest& Request,
                                     TEnclaveCounter& Enclaves, TIndexCounter& Indices);
TMeasureHistory::TPoint MeasurePoint(std::int64_t Step, const TWorld& World,
                                     const TThresholds& Thresholds, const TIndexRequest& Request);

// Measures the steps a running simulation keeps for its chart on a thread of its own, so that
// the window's thread pays for a copy of the world, not for measuring it: in a crowded world
// measuring takes longer than the step itself. The points come back in the order asked for.
class THistoryMeasurer {
 public:
  THistoryMeasurer();
  ~THistoryMeasurer();
  THistoryMeasurer(const THistoryMeasurer&) = delete;
  THistoryMeasurer& operator=(const THistoryMeasurer&) = delete;

  // Measures World as it is now, after step Step, which ran with Thresholds, with the indices
  // Request asks for. Waits while several copies are still to be measured, so that a slow
  // machine holds a few at most.
  void Measure(std::int64_t Step, const TWorld& World, const TThresholds& Thresholds,
               const TIndexRequest& Request = {});
  // The points measured since the last call, oldest first.
  std::vector<TMeasureHistory::TPoint> Take();
  // Waits until every point asked for is measured, and takes them.
  std::vector<TMeasureHistory::TPoint> TakeAll();
  // Nothing asked for so far comes back: a new run starts.
  void Forget();
  // Points asked for and not taken yet.
  bool Pending() const;

 private:
  struct TJob {
    std::int64_t Step;
    std::unique_ptr<TWorld> World;
    TThresholds Thresholds;
    TIndexRequest Request;
  };
  void Work();

  mutable std::mutex Lock_;
  std::condition_variable Changed_;
  std::deque<TJob> Queue_;                     // to measure, oldest first
  std::vector<std::unique_ptr<TWorld>> Free_;  // copies measured, to be reused
  std::vector<TMeasureHistory::TPoint> Done_;
  bool Busy_ = false;  // the thread is measuring a job it took from the queue
  bool Stop_ = false;
  TEnclaveCounter Counter_;  // the thread's own
  TIndexCounter Indices_;    // the same
  std::thread Thread_;
};

}  // namespace enclave
