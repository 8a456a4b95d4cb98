#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "ImageCanvas.h"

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

std::vector<std::vector<std::string>> Rows(const std::string& Text) {
  std::vector<std::vector<std::string>> Result;
  std::istringstream Lines(Text);
  std::string Line;
  std::getline(Lines, Line);  // the header
  while (std::getline(Lines, Line)) {
    std::vector<std::string> Fields;
    std::istringstream Cells(Line);
    std::string Field;
    while (std::getline(Cells, Field, ',')) Fields.push_back(Field);
    if (Line.ends_with(',')) Fields.emplace_back();  // an empty last field
    Result.push_back(Fields);
  }
  return Result;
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
  const auto Table = Rows(Output(kSweep, 5, 2));
  // Steps 0, 7, 14, 21, 28 and the last, 30, for each of 2 x 2 x 2 runs.
  const std::vector<std::string> Steps = {"0", "7", "14", "21", "28", "30"};
  ASSERT_EQ(Table.size(), 8 * Steps.size());
  for (std::size_t Row = 0; Row < Table.size(); ++Row) {
    const auto& Fields = Table[Row];
    ASSERT_EQ(Fields.size(), 31u);
    const std::size_t Run = Row / Steps.size();
    EXPECT_EQ(Fields[0], std::to_string(Run));
    EXPECT_EQ(Fields[1], std::to_string(Run % 2)) << "replicates vary fastest";
    EXPECT_EQ(Fields[2], std::to_string(5 + Run % 2)) << "replicate k uses seed + k";
    EXPECT_EQ(Fields[5], Run / 4 == 0 ? "none" : "one");
    EXPECT_EQ(Fields[6], (Run / 2) % 2 == 0 ? "0" : "37.5");
    EXPECT_EQ(Fields[13], Steps[Row % Steps.size()]);
  }
}

TEST(RunBatch, ReplicatesShareSeedsAcrossSettings) {
  // Common random numbers: at step 0 the world depends on the seed, not on the threshold.
  const auto Table = Rows(Output({"--threshold", "0,8", "--steps", "0"}, 11, 2));
  ASSERT_EQ(Table.size(), 2u);
  EXPECT_EQ(Table[0][14], Table[1][14]);
}

TEST(RunBatch, DrawingTheWorldDoesNotChangeIt) {
  TRunSpec Run;
  Run.Seed = 3;
  Run.Settings.CenterMode = cmTenCenters;
  Run.Settings.ThresholdPercent = 50;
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
