/*
 * Turns a world into a chart point, either at once through the free functions or on a worker
 * thread. There a job goes from the queue to the worker and its point to the finished list, while
 * the copied world goes to a free list for reuse. One mutex guards these lists and both flags; one
 * condition variable serves every wait, which is why wake-ups go to all waiters.
 */
#include "HistoryMeasurer.h"

#include <utility>

#include "Statistics.h"
#include "World.h"

namespace enclave {

namespace {

// Copies waiting to be measured before the window's thread waits for the measuring one.
constexpr std::size_t kMostQueued = 4;

}  // namespace

TMeasureHistory::TPoint MeasurePoint(std::int64_t Step, const TWorld& World,
                                     const TThresholds& Thresholds, const TIndexRequest& Request,
                                     TEnclaveCounter& Enclaves, TIndexCounter& Indices) {
  TMeasureHistory::TPoint Point{Step, MeasureWorld(World, Enclaves), Thresholds};
  if (Request.Which != 0) {
    // Right after the enclaves of the same world, whose clusters the coefficient reads.
    Point.Indices = Indices.Measure(World, Request, Enclaves);
    Point.IndicesOf = Request;
  }
  return Point;
}

TMeasureHistory::TPoint MeasurePoint(std::int64_t Step, const TWorld& World,
                                     const TThresholds& Thresholds, const TIndexRequest& Request) {
  TEnclaveCounter Enclaves;
  TIndexCounter Indices;
  return MeasurePoint(Step, World, Thresholds, Request, Enclaves, Indices);
}

// The thread starts in this initialiser and may use the other members at once, so Thread_ must
// stay the last one declared.
THistoryMeasurer::THistoryMeasurer() : Thread_([this] { Work(); }) {}

THistoryMeasurer::~THistoryMeasurer() {
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    Stop_ = true;
  }
  Changed_.notify_all();
  // Waits for a job in progress; jobs still queued are dropped.
  Thread_.join();
}

void THistoryMeasurer::Measure(std::int64_t Step, const TWorld& World,
                               const TThresholds& Thresholds, const TIndexRequest& Request) {
  std::unique_ptr<TWorld> Copy;
  {
    std::unique_lock<std::mutex> Guard(Lock_);
    // The lock is released for the copying, so the limit holds for a single calling thread: two
    // that both see 3 queued would leave 5.
    Changed_.wait(Guard, [this] { return Queue_.size() < kMostQueued; });
    if (!Free_.empty()) {
      Copy = std::move(Free_.back());
      Free_.pop_back();
    }
  }
  // Copied outside the lock; a reused copy keeps its arrays, so this allocates nothing.
  if (Copy)
    *Copy = World;
  else
    Copy = std::make_unique<TWorld>(World);
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    Queue_.push_back({Step, std::move(Copy), Thresholds, Request});
  }
  Changed_.notify_all();
}

std::vector<TMeasureHistory::TPoint> THistoryMeasurer::Take() {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return std::exchange(Done_, {});
}

std::vector<TMeasureHistory::TPoint> THistoryMeasurer::TakeAll() {
  std::unique_lock<std::mutex> Guard(Lock_);
  Changed_.wait(Guard, [this] { return Queue_.empty() && !Busy_; });
  return std::exchange(Done_, {});
}

void THistoryMeasurer::Forget() {
  std::unique_lock<std::mutex> Guard(Lock_);
  for (TJob& Job : Queue_) Free_.push_back(std::move(Job.World));
  Queue_.clear();
  // With the queue emptied the worker finds no further job; the one in progress still adds its
  // point, which is cleared after this wait.
  Changed_.wait(Guard, [this] { return !Busy_; });
  Done_.clear();
  Changed_.notify_all();
}

bool THistoryMeasurer::Pending() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return !Queue_.empty() || Busy_ || !Done_.empty();
}

void THistoryMeasurer::Work() {
  std::unique_lock<std::mutex> Guard(Lock_);
  while (true) {
    Changed_.wait(Guard, [this] { return Stop_ || !Queue_.empty(); });
    if (Stop_) return;
    TJob Job = std::move(Queue_.front());
    Queue_.pop_front();
    // Set under the same lock that took the job, so that no waiter sees an empty queue and an idle
    // worker while a point is still to come.
    Busy_ = true;
    Guard.unlock();
    TMeasureHistory::TPoint Point =
        MeasurePoint(Job.Step, *Job.World, Job.Thresholds, Job.Request, Counter_, Indices_);
    Guard.lock();
    Busy_ = false;
    Done_.push_back(std::move(Point));
    Free_.push_back(std::move(Job.World));
    Changed_.notify_all();
  }
}

}  // namespace enclave
