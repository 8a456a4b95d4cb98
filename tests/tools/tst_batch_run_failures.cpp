// A run or a write that fails stops the whole batch, and says which run failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <string>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "OutputFile.h"
#include "RunList.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Runs a sweep with hooks that fail and expects Exception. The other runs have a hundred million
// steps to go: the batch ends only once the failure has stopped every job. Should it not within
// a deadline only a hang reaches, the test fails, and stops the jobs itself.
template <class Exception>
void ExpectEveryJobStopped(const TBatchHooks& Hooks) {
  const TBatchPlan Plan = ParseArguments({"--runs", "4", "--steps", "100000000"});
  std::atomic<bool> Stop{false};
  auto Batch = std::async(std::launch::async, [&] {
    return RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 3, Hooks, Stop);
  });
  if (Batch.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "the other jobs still run two minutes after the failure";
    Stop = true;
  }
  EXPECT_THROW(Batch.get(), Exception);
}

}  // namespace

TEST(RunBatch, AFailedRunStopsEveryJob) {
  TBatchHooks Hooks;
  Hooks.Write = [](std::string_view) {};
  Hooks.CanvasFor = [](const TRunSpec& Run) -> TCanvas* {
    if (Run.Id == 2) throw std::bad_alloc();
    return nullptr;
  };
  ExpectEveryJobStopped<TRunFailure>(Hooks);
}

TEST(RunBatch, AFailedWriteStopsEveryJob) {
  TBatchHooks Hooks;
  int Writes = 0;
  Hooks.Write = [&Writes](std::string_view) {
    if (++Writes == 3) throw TOutputError("writing failed");
  };
  ExpectEveryJobStopped<TOutputError>(Hooks);
}

TEST(RunBatch, FailureMessageNamesTheRun) {
  const TBatchPlan Plan = ParseArguments({"--runs", "3", "--steps", "5"});
  TBatchHooks Hooks;
  std::string Text;
  Hooks.Write = [&Text](std::string_view Part) { Text += Part; };
  Hooks.CanvasFor = [](const TRunSpec& Run) -> TCanvas* {
    if (Run.Id == 1) throw std::bad_alloc();
    return nullptr;
  };
  const std::atomic<bool> Stop{false};
  try {
    RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 1, Hooks, Stop);
    FAIL() << "no failure";
  } catch (const TRunFailure& Error) {
    EXPECT_STREQ(Error.what(), "run 1 failed: out of memory");
  }
  // Run 0 finished before and is kept whole.
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1 + 6);
}
