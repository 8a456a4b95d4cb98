#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BatchRunner.h"
#include "Columns.h"
#include "CsvTable.h"
#include "Enclaves.h"
#include "ImageCanvas.h"
#include "MeasureEnclaves.h"
#include "World.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Runs the plan and returns everything written.
std::string Output(const std::vector<std::string>& Arguments, std::uint64_t Seed, int Jobs) {
  const TBatchPlan Plan = ParseArguments(Arguments);
  std::string Text;
  TBatchHooks Hooks;
  Hooks.Write = [&Text](std::string_view Part) { Text += Part; };
  const std::atomic<bool> Stop{false};
  EXPECT_TRUE(RunBatch(TRunList(Plan, Seed), Plan.Steps, Plan.Every, Jobs, Hooks, Stop));
  return Text;
}

// A small sweep with every kind of move: two thresholds, with and without centres, replicates.
const std::vector<std::string> kSweep = {
    "--threshold", "0,3", "--centers", "none,one", "--runs", "2", "--steps", "30", "--every", "7"};

}  // namespace

TEST(RunBatch, OutputIsTheSameForAnyNumberOfJobsAndOnEveryRun) {
  const std::string One = Output(kSweep, 99, 1);
  EXPECT_EQ(Output(kSweep, 99, 2), One);
  EXPECT_EQ(Output(kSweep, 99, 3), One);
  EXPECT_EQ(Output(kSweep, 99, 1), One);
  EXPECT_NE(Output(kSweep, 100, 2), One) << "the seed must matter";
}

TEST(RunBatch, RowsComeInRunOrderThenStepOrderWithTheLastStepAlwaysWritten) {
  const auto Table = csv_test::TCsvTable(Output(kSweep, 5, 2)).Rows;
  // Steps 0, 7, 14, 21, 28 and the last, 30, for each of 2 x 2 x 2 runs.
  const std::vector<std::string> Steps = {"0", "7", "14", "21", "28", "30"};
  ASSERT_EQ(Table.size(), 8 * Steps.size());
  for (std::size_t Row = 0; Row < Table.size(); ++Row) {
    const auto& Fields = Table[Row];
    ASSERT_EQ(Fields.size(), 41u) << "the header's columns";
    const std::size_t Run = Row / Steps.size();
    EXPECT_EQ(Fields[0], std::to_string(Run));
    EXPECT_EQ(Fields[1], std::to_string(Run % 2)) << "replicates vary fastest";
    EXPECT_EQ(Fields[2], std::to_string(5 + Run % 2)) << "replicate k uses seed + k";
    EXPECT_EQ(Fields[5], Run / 4 == 0 ? "none" : "one");
    EXPECT_EQ(Fields[6], (Run / 2) % 2 == 0 ? "0" : "37.5");
    EXPECT_EQ(Fields[9], Steps[Row % Steps.size()]);
  }
}

TEST(RunBatch, ReplicatesShareSeedsAcrossSettings) {
  // Common random numbers: at step 0 the world depends on the seed, not on the threshold.
  const auto Table =
      csv_test::TCsvTable(Output({"--threshold", "0,8", "--steps", "0"}, 11, 2)).Rows;
  ASSERT_EQ(Table.size(), 2u);
  EXPECT_EQ(Table[0][14], Table[1][14]);
}

TEST(RunBatch, DrawingTheWorldDoesNotChangeIt) {
  TRunSpec Run;
  Run.Seed = 3;
  Run.Settings.CenterMode = cmTenCenters;
  Run.Settings.Thresholds = 50;
  const std::function<bool()> Never = [] { return false; };
  TNullCanvas Null;
  TImageCanvas Image(404, 404);
  std::string Plain;
  std::string Drawn;
  ASSERT_TRUE(RunOne(Run, 40, 1, Null, Plain, Never));
  ASSERT_TRUE(RunOne(Run, 40, 1, Image, Drawn, Never));
  EXPECT_EQ(Drawn, Plain);
}

TEST(RunBatch, StoppingKeepsAPrefixOfWholeRows) {
  const std::vector<std::string> Arguments = {"--runs", "8", "--steps", "60"};
  const std::string Full = Output(Arguments, 1, 2);
  const TBatchPlan Plan = ParseArguments(Arguments);
  std::string Text;
  std::atomic<bool> Stop{false};
  TBatchHooks Hooks;
  Hooks.Write = [&Text](std::string_view Part) { Text += Part; };
  // Pulls the brake as the fourth run starts.
  Hooks.CanvasFor = [&Stop](const TRunSpec& Run) -> TCanvas* {
    if (Run.Id == 3) Stop = true;
    return nullptr;
  };
  EXPECT_FALSE(RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 2, Hooks, Stop));
  ASSERT_FALSE(Text.empty());
  EXPECT_EQ(Text.back(), '\n');
  EXPECT_LT(Text.size(), Full.size());
  EXPECT_EQ(Full.compare(0, Text.size(), Text), 0)
      << "the output so far is a prefix of the full one";
}

namespace {

// A canvas that, once closed, holds the world in the middle of its step until opened again:
// a step as slow as the test needs.
class TGateCanvas final : public TCanvas {
 public:
  void Close() { Closed_ = true; }
  // Closes the gate at the Count-th disc drawn: at a point of the run fixed by the world, not
  // by how fast the machine is.
  void CloseAtDisc(std::int64_t Count) { DiscsLeft_ = Count; }
  // True once a drawing call is held.
  bool WaitUntilHeld() {
    std::unique_lock Guard(Lock_);
    return Changed_.wait_for(Guard, std::chrono::seconds(60), [this] { return Held_; });
  }
  void Open() {
    const std::lock_guard Guard(Lock_);
    Opened_ = true;
    Changed_.notify_all();
  }

  void SetPenWidth(int) override { Gate(); }
  void SetPenColor(TColor) override { Gate(); }
  void SetBrushColor(TColor) override { Gate(); }
  void Rectangle(int, int, int, int) override { Gate(); }
  void Ellipse(int, int, int, int) override {
    if (DiscsLeft_ > 0 && --DiscsLeft_ == 0) Close();
    Gate();
  }

 private:
  void Gate() {
    if (!Closed_.load()) return;
    std::unique_lock Guard(Lock_);
    Held_ = true;
    Changed_.notify_all();
    Changed_.wait(Guard, [this] { return Opened_; });
  }

  std::atomic<bool> Closed_{false};
  std::mutex Lock_;
  std::condition_variable Changed_;
  bool Held_ = false;
  bool Opened_ = false;
  std::int64_t DiscsLeft_ = 0;  // drawn on the worker's thread only
};

}  // namespace

// A program that must end at once (a second Ctrl-C) while a slow step runs takes the rows the
// run has completed, though its worker has not handed them over: the same rows the batch
// writes when it stops in order.
TEST(BatchRescue, TakesTheCompletedRowsAWorkerHoldsInTheMiddleOfAStep) {
  // Every agent is discontented and jumps, so every step draws.
  const TBatchPlan Plan =
      ParseArguments({"--threshold", "8", "--steps", "1000000", "--every", "1"});
  TGateCanvas Gate;
  std::string Text;
  std::mutex TextLock;
  TBatchHooks Hooks;
  Hooks.Write = [&](std::string_view Part) {
    const std::lock_guard Guard(TextLock);
    Text += Part;
  };
  Hooks.CanvasFor = [&Gate](const TRunSpec&) -> TCanvas* { return &Gate; };
  // The gate closes in the middle of a step after at least five: the setup draws the 1200
  // agents once, and every step each of them once or twice as it jumps. Waiting for the
  // progress to report five steps instead let a fast build run hundreds of steps first, and
  // hand most rows over before the rescue.
  Gate.CloseAtDisc(1200 * 12);
  std::atomic<bool> Stop{false};
  TBatchRescue Rescue;
  bool Finished = true;
  std::thread Runner([&] {
    Finished = RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 1, Hooks, Stop, &Rescue);
  });
  ASSERT_TRUE(Gate.WaitUntilHeld());
  std::string Rescued;
  bool Taken = false;
  // The batch's writing is idle: the patience only bounds a hang.
  EXPECT_TRUE(Rescue.Rescue(std::chrono::seconds(60), [&](std::string_view Rows) {
    Rescued = Rows;
    Taken = true;
  }));
  EXPECT_TRUE(Taken);
  // Stop in order and compare.
  Stop = true;
  Gate.Open();
  Runner.join();
  EXPECT_FALSE(Finished);
  const std::string Header = csv::CsvHeader();
  ASSERT_EQ(Text.compare(0, Header.size(), Header), 0);
  const csv_test::TCsvTable Table(Header + Rescued);
  ASSERT_GE(Table.Rows.size(), 6u) << "steps 0 to 5 at least";
  for (std::size_t Row = 0; Row < Table.Rows.size(); ++Row) {
    ASSERT_EQ(Table.Rows[Row].size(), Table.Header.size());
    EXPECT_EQ(Table.At(Row, "step"), std::to_string(Row));
  }
  EXPECT_EQ(Text.compare(Header.size(), Rescued.size(), Rescued), 0)
      << "the rescued rows are the ones an orderly stop writes";
}

TEST(BatchRescue, GivesNothingWithoutABatchAndWaitsNoLongerThanAsked) {
  TBatchRescue Rescue;
  std::string Rescued = "untouched";
  EXPECT_TRUE(
      Rescue.Rescue(std::chrono::milliseconds(10), [&](std::string_view Rows) { Rescued = Rows; }));
  EXPECT_EQ(Rescued, "");

  // A write that does not return (a full pipe): the rows cannot be taken in order.
  const TBatchPlan Plan = ParseArguments({"--steps", "3", "--runs", "4"});
  std::mutex Blocked;
  Blocked.lock();
  std::atomic<int> Writes{0};
  TBatchHooks Hooks;
  Hooks.Write = [&](std::string_view) {
    if (++Writes == 2) {
      Blocked.lock();
      Blocked.unlock();
    }
  };
  const std::atomic<bool> Stop{false};
  std::thread Runner(
      [&] { RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 2, Hooks, Stop, &Rescue); });
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Writes < 2 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Writes, 2) << "the second write never came";
  bool Taken = false;
  EXPECT_FALSE(
      Rescue.Rescue(std::chrono::milliseconds(50), [&](std::string_view) { Taken = true; }));
  EXPECT_FALSE(Taken);
  Blocked.unlock();
  Runner.join();
}

// The enclave columns of every row are the enclave measures of the world at that step.
TEST(RunBatch, EnclaveColumnsAreTheWorldsEnclaveMeasures) {
  TRunSpec Run;
  Run.Seed = 9;
  Run.Settings.AgentCount = 1500;
  Run.Settings.CellSize = 9;  // odd, with shared cells among 45 x 45
  Run.Settings.Thresholds = 50;
  const std::function<bool()> Never = [] { return false; };
  TNullCanvas Null;
  std::string Text = csv::CsvHeader();
  ASSERT_TRUE(RunOne(Run, 30, 10, Null, Text, Never));
  const auto Table = csv_test::TCsvTable(Text).Rows;
  ASSERT_EQ(Table.size(), 4u);

  TRandom Rng = TRandom::FromSeed(Run.Seed);
  TWorld World(Rng);
  World.SetupWorld(1500, 9, cmNoCenter, 404, 404, Null);
  const auto Fixed = [](double Value) {
    std::ostringstream Out;
    Out.setf(std::ios::fixed);
    Out.precision(4);
    Out << Value;
    return Out.str();
  };
  for (std::size_t Row = 0; Row < Table.size(); ++Row) {
    if (Row > 0)
      for (int Step = 0; Step < 10; ++Step) World.DoStep(50, Null);
    const TEnclaveMeasures Expected = MeasureEnclaves(World);
    const auto& Fields = Table[Row];
    ASSERT_EQ(Fields.size(), 41u);
    EXPECT_EQ(Fields[17], std::to_string(Expected.Enclaves)) << "step " << Fields[9];
    EXPECT_EQ(Fields[18], Fixed(Expected.LargestEnclaveShare * 100)) << "step " << Fields[9];
    EXPECT_EQ(Fields[19], Fixed(Expected.MeanEnclaveSize)) << "step " << Fields[9];
    EXPECT_EQ(Fields[20], Fixed(Expected.UnlikePairShare * 100)) << "step " << Fields[9];
  }
}
