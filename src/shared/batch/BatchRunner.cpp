#include "BatchRunner.h"

#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "Columns.h"
#include "Random.h"
#include "World.h"

namespace enclave::batch {

namespace {

constexpr std::size_t kHandOverBytes = 64 * 1024;  // a worker hands its rows over in chunks
// A run ahead of the output stops at this many rows waiting, until its turn comes.
constexpr std::size_t kWaitingBytesPerRun = 1024 * 1024;
// Workers start runs at most this many times their number ahead of the output, and none while
// the rows waiting for their turn exceed kWaitingBytes: enough to keep them busy while a
// slow run holds the head, little enough to keep memory flat.
constexpr std::int64_t kRunsAheadPerWorker = 256;
constexpr std::size_t kWaitingBytes = 16 * 1024 * 1024;

// The workers, the order they finish in, and the writer that puts their rows back in order.
class TBatch {
 public:
  TBatch(const TRunList& Runs, std::int64_t Steps, std::int64_t Every, const TBatchHooks& Hooks,
         const std::atomic<bool>& Stop)
      : Runs_(Runs), Steps_(Steps), Every_(Every), Hooks_(Hooks), Stop_(Stop) {}

  bool Run(int Jobs);
  bool Rescue(std::chrono::milliseconds Patience, const TBatchRescue::TTake& Take);

 private:
  // The rows a worker's run has not handed over yet; Lock is held while one is added.
  struct TRowBuffer {
    std::mutex Lock;
    std::string Rows;
  };
  // Rows handed over by the worker of one run, waiting for their turn in the output.
  struct TSlot {
    std::string Pending;
    bool Done = false;
    TRowBuffer* Local = nullptr;  // the rows its worker still holds, until its last hand-over
  };

  bool Halted() const {
    return Halt_.load(std::memory_order_relaxed) || Stop_.load(std::memory_order_relaxed);
  }
  void StartWorkers(int Count);
  void StopWorkers();
  void Work(TRowBuffer& Mine);
  // Canvas: where the run draws; none for a run without a picture.
  void RunAndHandOver(std::int64_t Index, TCanvas* Canvas, TRowBuffer& Mine);
  std::optional<std::int64_t> TakeRun(TRowBuffer& Mine);
  // Last: the run's last hand-over, finished or stopped.
  void HandOver(std::int64_t Index, TRowBuffer& Mine, bool Done, bool Last);
  void Forget(std::int64_t Index);
  void Fail(std::string Message);
  void FailSafely(std::int64_t Index, const char* Reason) noexcept;
  bool WriteReady();
  bool AllWritten();
  void WaitForRows();
  void Report(bool Final);

  const TRunList& Runs_;
  const std::int64_t Steps_;
  const std::int64_t Every_;
  const TBatchHooks& Hooks_;
  const std::atomic<bool>& Stop_;
  std::int64_t MaxAhead_ = 1;

  std::mutex Lock_;
  std::condition_variable RowsArrived_;  // for the writer
  std::condition_variable HeadMoved_;    // for the workers waiting for their turn
  std::deque<TSlot> Slots_;              // runs Head_ .. Next_ - 1
  std::int64_t Head_ = 0;                // first run not completely written
  std::int64_t Next_ = 0;                // next run to start
  std::size_t WaitingBytes_ = 0;         // rows handed over and not yet written
  std::optional<std::string> Failure_;
  std::atomic<bool> FailedSilently_{false};
  std::atomic<bool> Halt_{false};  // every worker stops: a failure, or the writer gave up
  std::atomic<std::int64_t> StepsDone_{0};
  std::atomic<std::int64_t> RunsDone_{0};
  std::deque<TRowBuffer> Buffers_;  // one per worker
  std::vector<std::thread> Workers_;
  // Held while rows go to the output, so that a rescue sees them either written or waiting.
  std::timed_mutex Writing_;
};

bool TBatch::Run(int Jobs) {
  const int Threads = static_cast<int>(std::clamp<std::int64_t>(Runs_.Size(), 1, Jobs));
  MaxAhead_ = kRunsAheadPerWorker * Threads;
  {
    const std::lock_guard Writing(Writing_);
    if (!Hooks_.Rows.Values) {
      Hooks_.Write(Hooks_.Rows.Indices ? csv::CsvHeader(Hooks_.Rows.Indices->Which)
                                       : csv::CsvHeader());
    }
  }
  try {
    StartWorkers(Threads);
    for (;;) {
      WriteReady();
      Report(false);
      if (AllWritten() || Halted()) break;
      WaitForRows();
    }
  } catch (...) {
    StopWorkers();
    throw;
  }
  StopWorkers();
  // The complete rows that arrived while the workers stopped.
  WriteReady();
  Report(true);
  if (Failure_) throw TRunFailure(*Failure_);
  if (FailedSilently_) throw std::bad_alloc();
  return AllWritten();
}

void TBatch::StartWorkers(int Count) {
  Workers_.reserve(static_cast<std::size_t>(Count));
  for (int K = 0; K < Count; ++K) Buffers_.emplace_back();
  for (int K = 0; K < Count; ++K) {
    try {
      TRowBuffer& Mine = Buffers_[static_cast<std::size_t>(K)];
      Workers_.emplace_back([this, &Mine] { Work(Mine); });
    } catch (const std::system_error& Error) {
      Fail("cannot start a worker thread: " + Error.code().message());
      return;
    }
  }
}

void TBatch::StopWorkers() {
  {
    const std::lock_guard Guard(Lock_);
    Halt_ = true;
  }
  HeadMoved_.notify_all();
  for (std::thread& Worker : Workers_) Worker.join();
  Workers_.clear();
}

void TBatch::Fail(std::string Message) {
  {
    const std::lock_guard Guard(Lock_);
    if (!Failure_) Failure_ = std::move(Message);
    Halt_ = true;
  }
  HeadMoved_.notify_all();
  RowsArrived_.notify_one();
}

// Even the message may not fit in memory any more: the batch then fails without one.
void TBatch::FailSafely(std::int64_t Index, const char* Reason) noexcept {
  try {
    Fail("run " + std::to_string(Runs_[Index].Id) + " failed: " + Reason);
  } catch (...) {
    FailedSilently_ = true;
    Halt_ = true;
    HeadMoved_.notify_all();
  }
}

void TBatch::Work(TRowBuffer& Mine) {
  while (const auto Index = TakeRun(Mine)) {
    try {
      const TRunSpec Run = Runs_[*Index];
      TCanvas* Canvas = Hooks_.CanvasFor ? Hooks_.CanvasFor(Run) : nullptr;
      RunAndHandOver(*Index, Canvas, Mine);
    } catch (const std::bad_alloc&) {
      Forget(*Index);
      FailSafely(*Index, "out of memory");
    } catch (const std::exception& Error) {
      Forget(*Index);
      FailSafely(*Index, Error.what());
    }
  }
}

void TBatch::RunAndHandOver(std::int64_t Index, TCanvas* Canvas, TRowBuffer& Mine) {
  // Rows go to the writer in chunks, so a long run streams instead of piling up.
  const std::function<void(std::string&)> Chunk = [&](std::string&) {
    HandOver(Index, Mine, false, false);
  };
  const std::function<bool()> Halted = [this] { return this->Halted(); };
  TNullCanvas NoPicture;
  std::string& Rows = Mine.Rows;
  std::function<void(std::int64_t)> Recorded;
  const TRunSpec Run = Runs_[Index];
  if (Hooks_.Recorded) {
    Recorded = [this, &Run](std::int64_t Step) { Hooks_.Recorded(Run, Step); };
  }
  // The stop request reaches into the world's setup and steps; a failure elsewhere lets the
  // run finish its step.
  const bool Finished =
      Canvas ? RunOne(Run, Steps_, Every_, *Canvas, Rows, Halted, &StepsDone_, &Chunk, &Mine.Lock,
                      &Stop_, Recorded ? &Recorded : nullptr, Hooks_.Rows)
             : RunOne(Run, Steps_, Every_, NoPicture, Rows, Halted, &StepsDone_, &Chunk, &Mine.Lock,
                      &Stop_, Hooks_.Rows);
  HandOver(Index, Mine, Finished, true);
  if (Finished) ++RunsDone_;
}

std::optional<std::int64_t> TBatch::TakeRun(TRowBuffer& Mine) {
  std::unique_lock Guard(Lock_);
  HeadMoved_.wait(Guard, [&] {
    return Halted() || (Next_ - Head_ < MaxAhead_ && WaitingBytes_ < kWaitingBytes);
  });
  if (Halted() || Next_ >= Runs_.Size()) return std::nullopt;
  Slots_.emplace_back();
  Slots_.back().Local = &Mine;
  return Next_++;
}

// A failed run's rows stay with its worker, out of the output.
void TBatch::Forget(std::int64_t Index) {
  const std::lock_guard Guard(Lock_);
  TSlot& Slot = Slots_[static_cast<std::size_t>(Index - Head_)];
  if (Slot.Local) {
    const std::lock_guard Local(Slot.Local->Lock);
    Slot.Local->Rows.clear();
  }
  Slot.Local = nullptr;
}

void TBatch::HandOver(std::int64_t Index, TRowBuffer& Mine, bool Done, bool Last) {
  std::unique_lock Guard(Lock_);
  TSlot& Slot = Slots_[static_cast<std::size_t>(Index - Head_)];
  {
    const std::lock_guard Local(Mine.Lock);
    Slot.Pending += Mine.Rows;
    WaitingBytes_ += Mine.Rows.size();
    Mine.Rows.clear();
  }
  Slot.Done = Done;
  if (Last) Slot.Local = nullptr;
  RowsArrived_.notify_one();
  if (Done) return;
  // A run far ahead of the output waits for its turn rather than piling up rows.
  HeadMoved_.wait(Guard, [&] {
    return Halted() || Index == Head_ ||
           Slots_[static_cast<std::size_t>(Index - Head_)].Pending.size() < kWaitingBytesPerRun;
  });
}

// Writes what is ready at the head of the output, one piece at a time so that each is freed
// once written: finished runs in order, and the rows of the first unfinished run so far.
bool TBatch::WriteReady() {
  const std::lock_guard Writing(Writing_);
  bool Wrote = false;
  for (;;) {
    std::string Piece;
    {
      const std::lock_guard Guard(Lock_);
      if (Slots_.empty()) break;
      TSlot& Front = Slots_.front();
      Piece.swap(Front.Pending);
      WaitingBytes_ -= Piece.size();
      if (Front.Done) {
        Slots_.pop_front();
        ++Head_;
      } else if (Piece.empty()) {
        break;
      }
      HeadMoved_.notify_all();
    }
    if (!Piece.empty()) Hooks_.Write(Piece);
    Wrote = true;
  }
  return Wrote;
}

bool TBatch::Rescue(std::chrono::milliseconds Patience, const TBatchRescue::TTake& Take) {
  std::unique_lock Writing(Writing_, std::defer_lock);
  if (!Writing.try_lock_for(Patience)) return false;
  // The rows of the finished runs next in turn, then the complete rows of the first that is
  // not: what the output would have got had the workers stopped after their current step.
  std::string Rows;
  {
    const std::lock_guard Guard(Lock_);
    for (const TSlot& Slot : Slots_) {
      Rows += Slot.Pending;
      if (Slot.Done) continue;
      if (Slot.Local) {
        const std::lock_guard Local(Slot.Local->Lock);
        Rows += Slot.Local->Rows;
      }
      break;
    }
  }
  Take(Rows);
  return true;
}

bool TBatch::AllWritten() {
  const std::lock_guard Guard(Lock_);
  return Head_ == Runs_.Size();
}

void TBatch::WaitForRows() {
  std::unique_lock Guard(Lock_);
  RowsArrived_.wait_for(Guard, std::chrono::milliseconds(100), [&] {
    return Halted() ||
           (!Slots_.empty() && (Slots_.front().Done || !Slots_.front().Pending.empty()));
  });
}

void TBatch::Report(bool Final) {
  if (!Hooks_.Progress) return;
  Hooks_.Progress({RunsDone_.load(), Runs_.Size(), StepsDone_.load(), Steps_ * Runs_.Size()},
                  Final);
}

}  // namespace

namespace {

// The world's passes are templates over the canvas: given the concrete type, they call it
// directly instead of through the interface.
template <std::derived_from<TCanvas> Canvas>
bool RunOn(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, Canvas& Surface,
           std::string& Rows, const std::function<bool()>& Halted,
           std::atomic<std::int64_t>* StepsDone, const std::function<void(std::string&)>* HandOver,
           std::mutex* RowsLock, const std::atomic<bool>* Interrupt,
           const std::function<void(std::int64_t)>* Recorded, const TRowFormat& Format) {
  TRandom Rng = TRandom::FromSeed(Run.Seed);
  TWorld World(Rng);
  World.SetStopFlag(Interrupt);
  const TRunSettings& S = Run.Settings;
  try {
    SetUpWorld(World, S, Surface);
  } catch (const TWorldStopped&) {
    return false;
  }
  const std::string Fields = csv::RunFields(Run);
  const std::string Model = csv::ModelFields(Run);
  TEnclaveCounter Enclaves;
  TIndexCounter IndexCounter;
  // Read once: the process's selection may change meanwhile for another batch.
  const TIndexRequest Asked = Format.Indices ? *Format.Indices : csv::SelectedIndices();
  std::string Id;
  if (Format.Values) {
    Id.resize(sizeof Run.Id);
    std::memcpy(Id.data(), &Run.Id, sizeof Run.Id);
  }
  TIndices Indices;
  const auto Write = [&](std::int64_t Step) {
    const TWorldStatistics Stats = MeasureWorld(World, Enclaves);
    if (Asked.Which != 0) Indices = IndexCounter.Measure(World, Asked, Enclaves);
    std::unique_lock<std::mutex> Guard;
    if (RowsLock) Guard = std::unique_lock(*RowsLock);
    if (Format.Values) {
      Rows += Id;
      csv::AppendStepValues(Rows, Step, Stats, &Indices, Asked.Which);
    } else {
      Rows += Fields;
      csv::AppendStepFields(Rows, Step, Stats, Model, &Indices, Asked.Which);
    }
    if (Guard.owns_lock()) Guard.unlock();
    if (Recorded) (*Recorded)(Step);
  };
  try {
    Write(0);
    for (std::int64_t Step = 1; Step <= Steps; ++Step) {
      if (Halted()) return false;
      World.DoStep(S.Thresholds, Surface);
      if (Step % Every == 0 || Step == Steps) Write(Step);
      if (HandOver && Rows.size() >= kHandOverBytes) (*HandOver)(Rows);
      if (StepsDone) StepsDone->fetch_add(1, std::memory_order_relaxed);
    }
  } catch (const TWorldStopped&) {
    // The half-made step or row is dropped with the world; the rows so far are complete.
    return false;
  }
  return true;
}

}  // namespace

bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TCanvas& Canvas,
            std::string& Rows, const std::function<bool()>& Halted,
            std::atomic<std::int64_t>* StepsDone, const std::function<void(std::string&)>* HandOver,
            std::mutex* RowsLock, const std::atomic<bool>* Interrupt,
            const std::function<void(std::int64_t)>* Recorded, const TRowFormat& Format) {
  return RunOn(Run, Steps, Every, Canvas, Rows, Halted, StepsDone, HandOver, RowsLock, Interrupt,
               Recorded, Format);
}

bool RunOne(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, TNullCanvas& Canvas,
            std::string& Rows, const std::function<bool()>& Halted,
            std::atomic<std::int64_t>* StepsDone, const std::function<void(std::string&)>* HandOver,
            std::mutex* RowsLock, const std::atomic<bool>* Interrupt, const TRowFormat& Format) {
  return RunOn(Run, Steps, Every, Canvas, Rows, Halted, StepsDone, HandOver, RowsLock, Interrupt,
               nullptr, Format);
}

bool TBatchRescue::Rescue(std::chrono::milliseconds Patience, const TTake& Take) {
  // Held until the rows are taken, so that the batch cannot end and go meanwhile.
  const std::lock_guard Guard(Lock_);
  if (!Batch_) {
    Take({});
    return true;
  }
  return Batch_(Patience, Take);
}

void TBatchRescue::Attach(TRescue Batch) {
  const std::lock_guard Guard(Lock_);
  Batch_ = std::move(Batch);
}

bool RunBatch(const TRunList& Runs, std::int64_t Steps, std::int64_t Every, int Jobs,
              const TBatchHooks& Hooks, const std::atomic<bool>& Stop, TBatchRescue* Rescue) {
  TBatch Batch(Runs, Steps, Every, Hooks, Stop);
  if (!Rescue) return Batch.Run(Jobs);
  Rescue->Attach([&Batch](std::chrono::milliseconds Patience, const TBatchRescue::TTake& Take) {
    return Batch.Rescue(Patience, Take);
  });
  // Before the batch goes.
  struct TDetach {
    TBatchRescue* Rescue;
    ~TDetach() { Rescue->Attach({}); }
  } Detach{Rescue};
  return Batch.Run(Jobs);
}

}  // namespace enclave::batch
