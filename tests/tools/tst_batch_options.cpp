/*
 * Gives ParseArguments whole command lines and checks either the TUsageError it throws or the
 * TBatchPlan it returns. Refused lines are rows of one table, and a parameterised suite makes each
 * row a test of its own. For accepted lines, the swept settings are expanded into vectors and
 * compared in order, while single values such as Steps and Jobs are read straight from the plan.
 * The tests share no state, since each one parses its own arguments.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "BatchPrinters.h"
#include "SweepValues.h"

using namespace enclave;
using namespace enclave::batch;
using namespace enclave::test;

namespace {

// One refused command line. Name becomes part of the test's name, so it must be unique in the
// table and hold only letters and digits, as GoogleTest asks.
struct TBadCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* MessageStart;  // the message must start by naming the option
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TBadCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Carries no state; it only ties the table to the test body below.
class BadArguments : public testing::TestWithParam<TBadCase> {};

}  // namespace

TEST_P(BadArguments, AreRejectedWithOneLineNamingTheOption) {
  const TBadCase& Case = GetParam();
  try {
    ParseArguments(Case.Arguments);
    // Reached only when nothing was thrown; the failure then ends the test here.
    FAIL() << "accepted";
  } catch (const TUsageError& Error) {
    const std::string Message = Error.what();
    // A match at position 0 means the message starts with the expected text. What follows is free,
    // so a row may stop before the details.
    EXPECT_EQ(Message.rfind(Case.MessageStart, 0), 0u) << Message;
    EXPECT_EQ(Message.find('\n'), std::string::npos) << Message;
  }
}

// To add a case, add a row; the last argument names the test after it. Several rows sit next to a
// limit: 10000001 agents, cell size 21, nine eighths. An area is checked against every swept cell
// size: 200x200 gives 40 cells a side at size 5 but only 10 at size 20, so the message names 20. A
// summary is refused even for shard 1/1, although that shard holds the whole sweep.
INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    testing::Values(
        TBadCase{"UnknownOption", {"--colour", "red"}, "unknown option --colour"},
        TBadCase{"StrayArgument", {"1200"}, "unexpected argument \"1200\""},
        TBadCase{"MissingValue", {"--steps"}, "--steps: needs a value"},
        TBadCase{"GivenTwice", {"--steps", "1", "--steps", "2"}, "--steps: given twice"},
        TBadCase{"FlagWithValue", {"--quiet=yes"}, "--quiet: takes no value"},
        TBadCase{"NoAgents", {"--agents", "0"}, "--agents: value out of range \"0\""},
        TBadCase{"TooManyAgents", {"--agents", "10000001"}, "--agents: value out of range"},
        TBadCase{"AgentsListWithOneTooMany",
                 {"--agents", "400,20000000"},
                 "--agents: value out of range \"20000000\""},
        TBadCase{"AgentsNotANumber", {"--agents", "many"}, "--agents: malformed value"},
        TBadCase{"EmptyListItem", {"--agents", "400,,800"}, "--agents: malformed value"},
        TBadCase{"CellTooSmall", {"--cell-size", "1"}, "--cell-size: value out of range"},
        TBadCase{
            "RangeEndTooLarge", {"--cell-size", "2..21"}, "--cell-size: value out of range \"21\""},
        TBadCase{"RangeWithoutEnd", {"--agents", "400.."}, "--agents: malformed range"},
        TBadCase{"RangeWithoutStart", {"--agents", "..400"}, "--agents: malformed range"},
        TBadCase{"RangeBackwards", {"--threshold", "8..0"}, "--threshold: malformed range"},
        TBadCase{"RangeStepZero", {"--agents", "400..2000:0"}, "--agents: range step out of range"},
        TBadCase{"NineEighths", {"--threshold", "9"}, "--threshold: value out of range"},
        TBadCase{"QuartersNotEighths", {"--threshold", "3/4"}, "--threshold: malformed value"},
        TBadCase{"FractionalEighths", {"--threshold", "2.5"}, "--threshold: malformed value"},
        TBadCase{"PercentAbove100", {"--threshold", "100.5%"}, "--threshold: value out of range"},
        TBadCase{"NegativePercent", {"--threshold", "-5%"}, "--threshold: malformed value"},
        TBadCase{"PercentRange", {"--threshold", "10%..20%"}, "--threshold: malformed value"},
        TBadCase{"UnknownCentres", {"--centers", "two"}, "--centers: unknown centre mode \"two\""},
        TBadCase{"AreaWithoutHeight", {"--area", "404"}, "--area: malformed value"},
        TBadCase{"AreaZeroWide", {"--area", "0x404"}, "--area: value out of range"},
        TBadCase{"AreaTooSmallForCells",
                 {"--area", "100x404"},
                 "--area: 100x404 is too small for cell size 10"},
        TBadCase{"AreaTooSmallForOneSweptCellSize",
                 {"--cell-size", "5,20", "--area", "200x200"},
                 "--area: 200x200 is too small for cell size 20"},
        TBadCase{"NegativeSteps", {"--steps", "-1"}, "--steps: malformed value"},
        TBadCase{"NoRuns", {"--runs", "0"}, "--runs: value out of range"},
        TBadCase{"EveryZero", {"--every", "0"}, "--every: value out of range"},
        TBadCase{"NoJobs", {"--jobs=0"}, "--jobs: value out of range"},
        TBadCase{
            "SeedBeyond64Bits", {"--seed", "18446744073709551616"}, "--seed: value out of range"},
        TBadCase{"EmptyOutName", {"--out="}, "--out: needs a file name"},
        TBadCase{
            "PngOfASweep", {"--png", "w.png", "--threshold", "0..8"}, "--png: needs a single run"},
        TBadCase{"PngOfReplicates", {"--png", "w.png", "--runs", "2"}, "--png: needs a single run"},
        TBadCase{"PlotNeitherSvgNorPng",
                 {"--plot", "sweep.pdf"},
                 "--plot: not an SVG or PNG file name \"sweep.pdf\""},
        TBadCase{"PlotWithoutName", {"--plot="}, "--plot: needs a file name"},
        TBadCase{"PlotUnknownMeasure",
                 {"--plot", "p.svg", "--plot-measures", "jumps,same"},
                 "--plot-measures: unknown measure \"same\""},
        TBadCase{"PlotMeasureTwice",
                 {"--plot", "p.svg", "--plot-measures", "jumps,jumps"},
                 "--plot-measures: measure given twice \"jumps\""},
        TBadCase{"PlotMeasuresWithoutPlot",
                 {"--plot-measures", "jumps"},
                 "--plot-measures: needs --plot"},
        TBadCase{"PlotOfThreeSweptSettings",
                 {"--plot", "p.svg", "--agents", "400,800", "--centers", "none,one", "--threshold",
                  "0..8"},
                 "--plot: shows at most two swept settings; this sweep sweeps 3"},
        TBadCase{"PlotOfAShard",
                 {"--plot", "p.svg", "--seed", "1", "--shard", "1/2"},
                 "--plot: draws a whole sweep"},
        TBadCase{"SummaryOfAShard",
                 {"--summary", "--seed", "1", "--shard", "2/2"},
                 "--summary: a shard holds only part of the sweep"},
        TBadCase{"SummaryOfTheOnlyShard",
                 {"--summary", "--seed", "1", "--shard", "1/1"},
                 "--summary: a shard holds only part of the sweep"},
        TBadCase{"SummarizeWithASetting",
                 {"--summarize", "a.csv", "--steps", "5"},
                 "--summarize: takes only --out, --plot, --plot-measures and --quiet besides the "
                 "files (got --steps)"},
        TBadCase{"SummarizeNothing", {"--summarize", "-q"}, "--summarize: needs the CSV files"},
        TBadCase{"MergeAndSummarize",
                 {"--merge", "--summarize", "a.csv"},
                 "--merge: takes only --out and --quiet"}),
    [](const testing::TestParamInfo<TBadCase>& Info) { return std::string(Info.param.Name); });

// An empty command line is a valid plan of one run, since every setting then has a single value.
// The threshold of 37.5 percent is three eighths. The seed stays unset, so whoever uses the plan
// can tell that none was given.
TEST(ParseArguments, DefaultsAreTheWindowsDefaults) {
  const TBatchPlan Plan = ParseArguments({});
  EXPECT_EQ(AgentCounts(Plan.Settings), std::vector<std::int32_t>{1200});
  EXPECT_EQ(CellSizes(Plan.Settings), std::vector<std::int32_t>{10});
  EXPECT_EQ(CenterModes(Plan.Settings), std::vector<TCenterMode>{cmNoCenter});
  EXPECT_EQ(ThresholdPercents(Plan.Settings), std::vector<double>{37.5});
  EXPECT_EQ(Areas(Plan.Settings), (std::vector<TArea>{TArea{404, 404}}));
  EXPECT_FALSE(Plan.Seed.has_value());
  EXPECT_EQ(Plan.RunCount(), 1);
}

// A plain number counts eighths, so 3 is 3/8 or 37.5 percent, and only a percent sign changes the
// unit. Ranges step in eighths as well: 0..8:4 visits 0, 4 and 8 eighths, which are 0, 50 and 100
// percent. One list may mix all three notations.
TEST(ParseArguments, ThresholdsInEighthsOrPercent) {
  const struct {
    const char* Text;
    std::vector<double> Percent;
  } Cases[] = {
      {"3", {37.5}},
      {"3/8", {37.5}},
      {"8/8", {100}},
      {"37.5%", {37.5}},
      {"40%", {40}},
      {"0..8", {0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100}},
      {"0..8:4", {0, 50, 100}},
      {"1/8..2/8", {12.5, 25}},
      {"2,3/8,40%", {25, 37.5, 40}},
  };
  for (const auto& Case : Cases) {
    // The doubles are compared exactly, which holds because multiples of 12.5 have an exact binary
    // form and 40 is a whole number.
    EXPECT_EQ(ThresholdPercents(ParseArguments({"--threshold", Case.Text}).Settings), Case.Percent)
        << Case.Text;
  }
}

// Both ways of giving a value, "--name=value" and "--name value", are mixed on purpose. The seed
// is the largest that fits in 64 bits.
TEST(ParseArguments, ListsAndRangesSweepTheCrossProduct) {
  const TBatchPlan Plan =
      ParseArguments({"--agents=400..2000:800", "--cell-size", "5,10", "--centers", "none,ten",
                      "--area", "404x404,808x404", "--runs", "3", "--seed", "18446744073709551615",
                      "--steps=7", "--every", "2", "--jobs", "2", "--quiet"});
  // The end of a range belongs to it when the step lands on it: 400, 1200, 2000.
  EXPECT_EQ(AgentCounts(Plan.Settings), (std::vector<std::int32_t>{400, 1200, 2000}));
  EXPECT_EQ(CellSizes(Plan.Settings), (std::vector<std::int32_t>{5, 10}));
  EXPECT_EQ(CenterModes(Plan.Settings), (std::vector<TCenterMode>{cmNoCenter, cmTenCenters}));
  EXPECT_EQ(Areas(Plan.Settings), (std::vector<TArea>{{404, 404}, {808, 404}}));
  EXPECT_EQ(Plan.Seed, 18446744073709551615ull);
  EXPECT_EQ(Plan.Steps, 7);
  EXPECT_EQ(Plan.Every, 2);
  EXPECT_EQ(Plan.Jobs, 2);
  EXPECT_TRUE(Plan.Quiet);
  // Three agent counts, two cell sizes, two centre modes, the one default threshold, two areas and
  // three runs of each make 72.
  EXPECT_EQ(Plan.RunCount(), 3 * 2 * 2 * 1 * 2 * 3);
}

// The ending of a plot's name is matched without regard to case, and the name is kept as typed.
TEST(ParseArguments, SummariesAndPlots) {
  const TBatchPlan Sweep = ParseArguments(
      {"--threshold", "0..8", "--agents", "400,800", "--summary", "--plot", "tipping.PNG"});
  EXPECT_TRUE(Sweep.Summary);
  EXPECT_EQ(Sweep.Plot, "tipping.PNG");
  // The measures drawn when --plot-measures is not given.
  EXPECT_EQ(Sweep.PlotMeasures,
            (std::vector<std::string>{"same_group_percent", "content_percent"}));

  // File names may stand on both sides of an option: "s.csv" belongs to -o, and the other two
  // remain as inputs in the order given.
  const TBatchPlan Files =
      ParseArguments({"--summarize", "a.csv", "-o", "s.csv", "b.csv", "--plot", "p.svg",
                      "--plot-measures", "last_move_step,jumps", "--quiet"});
  EXPECT_TRUE(Files.Summarize);
  EXPECT_EQ(Files.SummarizeFiles, (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(Files.Out, "s.csv");
  // Measures keep the order of the command line; they are not sorted.
  EXPECT_EQ(Files.PlotMeasures, (std::vector<std::string>{"last_move_step", "jumps"}));
}

TEST(ParseArguments, SmallestAreaForACellSizeIsAccepted) {
  // Round(115 / 10) = 12 cells; 114 would give 11.
  EXPECT_NO_THROW(ParseArguments({"--area", "115x115"}));
  // One short side is enough to refuse the area, here the height.
  EXPECT_THROW(ParseArguments({"--area", "115x114"}), TUsageError);
}

// Every integer of every option goes through one reader: leading zeros mean what they say.
TEST(ParseArguments, LeadingZerosAreReadAlikeByEveryOption) {
  // A leading zero must not switch to octal, where 0001200 would be 640 and 042 would be 34.
  const TBatchPlan Plan =
      ParseArguments({"--agents", "0001200", "--area", "0000404x404", "--steps", "007", "--runs",
                      "02", "--every", "03", "--jobs", "01", "--shard", "01/02", "--seed", "042"});
  EXPECT_EQ(AgentCounts(Plan.Settings), std::vector<std::int32_t>{1200});
  EXPECT_EQ(Areas(Plan.Settings), (std::vector<TArea>{{404, 404}}));
  EXPECT_EQ(Plan.Steps, 7);
  EXPECT_EQ(Plan.Runs, 2);
  EXPECT_EQ(Plan.Every, 3);
  EXPECT_EQ(Plan.Jobs, 1);
  // Shards are written from 1 but stored from 0, so 01/02 is index 0 of 2.
  EXPECT_EQ(Plan.Shard, (TShard{0, 2}));
  EXPECT_EQ(Plan.Seed, 42u);
}
