// A run or a write that fails stops the whole batch, and says which run failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <string>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "OutputFile.h"
#include "Sweep.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Runs a sweep with hooks that fail; returns how long RunBatch took to give up.
template <class Exception>
std::chrono::duration<double> TimeToFail(TBatchHooks Hooks) {
  const TBatchPlan Plan = ParseArguments({"--runs", "4", "--steps", "100000000"});
  const std::atomic<bool> Stop{false};
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_THROW(RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 3, Hooks, Stop), Exception);
  return std::chrono::steady_clock::now() - Start;
}

}  // namespace

TEST(RunBatch, AFailedRunStopsEveryJobPromptly) {
  TBatchHooks Hooks;
  Hooks.Write = [](std::string_view) {};
  Hooks.CanvasFor = [](const TRunSpec& Run) -> TCanvas* {
    if (Run.Id == 2) throw std::bad_alloc();
    return nullptr;
  };
  EXPECT_LT(TimeToFail<TRunFailure>(Hooks), std::chrono::seconds(20))
      << "the other runs have a hundred million steps to go";
}

TEST(RunBatch, AFailedWriteStopsEveryJobPromptly) {
  TBatchHooks Hooks;
  int Writes = 0;
  Hooks.Write = [&Writes](std::string_view) {
    if (++Writes == 3) throw TOutputError("writing failed");
  };
  EXPECT_LT(TimeToFail<TOutputError>(Hooks), std::chrono::seconds(20));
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
