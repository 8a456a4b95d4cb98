// The model's variants in enclave-batch: their place in the run list, their columns, and the
// shard line that tells their sweeps apart.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "BatchPrinters.h"
#include "BatchRunner.h"
#include "Columns.h"
#include "CsvTable.h"
#include "Merge.h"
#include "RunList.h"

using namespace enclave;
using namespace enclave::batch;

// The variants vary fastest after the replicates, in the order of their columns from the
// right: move, radius, group shares, groups; a per-group threshold where the threshold goes.
TEST(RunList, VariantsVaryFastestAfterTheReplicates) {
  const TBatchPlan Plan = ParseArguments({"--threshold", "1:2,3:4", "--centers", "none,one",
                                          "--group-shares", "equal,70:30", "--radius", "1,3",
                                          "--move", "nearby,anywhere", "--runs", "2"});
  const TRunList Runs(Plan, 9);
  ASSERT_EQ(Runs.Size(), 2 * 2 * 2 * 2 * 2 * 2);
  const struct {
    std::int64_t Index;
    TCenterMode Center;
    std::vector<double> Thresholds;
    std::vector<double> Shares;
    std::int32_t Radius;
    TMoveMode Move;
    std::int64_t Replicate;
  } Cases[] = {
      {0, cmNoCenter, {12.5, 25}, {}, 1, mmNearby, 0},
      {1, cmNoCenter, {12.5, 25}, {}, 1, mmNearby, 1},
      {2, cmNoCenter, {12.5, 25}, {}, 1, mmAnywhere, 0},
      {4, cmNoCenter, {12.5, 25}, {}, 3, mmNearby, 0},
      {8, cmNoCenter, {12.5, 25}, {70, 30}, 1, mmNearby, 0},
      {16, cmNoCenter, {37.5, 50}, {}, 1, mmNearby, 0},
      {63, cmOneCenter, {37.5, 50}, {70, 30}, 3, mmAnywhere, 1},
  };
  for (const auto& Case : Cases) {
    const TRunSpec Run = Runs[Case.Index];
    EXPECT_EQ(Run.Settings.CenterMode, Case.Center) << Case.Index;
    EXPECT_EQ(Run.Settings.Thresholds.Values(), Case.Thresholds) << Case.Index;
    EXPECT_EQ(Run.Settings.Model, (TModel{2, Case.Shares, Case.Radius, Case.Move})) << Case.Index;
    EXPECT_EQ(Run.Replicate, Case.Replicate) << Case.Index;
  }
}

// A run's columns name its variants, the threshold column gives one threshold per group, and
// each group present has its own content and same-group share; the absent ones are empty.
TEST(Columns, AVariantRunWritesItsSettingsAndTheSharesOfEachGroup) {
  const TBatchPlan Plan =
      ParseArguments({"--groups", "3", "--group-shares", "1:2:1", "--threshold", "3:4:5",
                      "--radius", "2", "--move", "anywhere", "--agents", "600", "--steps", "3"});
  const TRunList Runs(Plan, 4);
  ASSERT_EQ(Runs.Size(), 1);
  std::string Rows;
  TNullCanvas Canvas;
  const std::function<bool()> Never = [] { return false; };
  ASSERT_TRUE(RunOne(Runs[0], 3, 1, Canvas, Rows, Never));
  const csv_test::TCsvTable Table(csv::CsvHeader() + Rows);
  const auto Column = [&Table](const std::string& Name) { return Table.Column(Name); };
  int Count = 0;
  for (const std::vector<std::string>& Fields : Table.Rows) {
    ASSERT_EQ(Fields.size(), Table.Header.size());
    EXPECT_EQ(Fields[Column("threshold_percent")], "37.5:50:62.5");
    EXPECT_EQ(Fields[Column("groups")], "3");
    EXPECT_EQ(Fields[Column("group_shares")], "1:2:1");
    EXPECT_EQ(Fields[Column("radius")], "2");
    EXPECT_EQ(Fields[Column("move")], "anywhere");
    EXPECT_EQ(Fields[Column("step")], std::to_string(Count));
    for (const char* Measure : {"content_percent_g", "same_group_percent_g"}) {
      for (int Group = 0; Group < 5; ++Group) {
        const std::string& Field = Fields[Column(Measure + std::to_string(Group))];
        if (Group < 3) {
          // A percentage with four decimals, as the other shares are written.
          ASSERT_GE(Field.size(), 6u) << Measure << Group;
          EXPECT_EQ(Field[Field.size() - 5], '.') << Field;
        } else {
          EXPECT_EQ(Field, "") << Measure << Group;
        }
      }
    }
    ++Count;
  }
  EXPECT_EQ(Count, 4);
}

// Shards of sweeps that differ only in a variant must not merge: each variant is in the line
// that names the sweep.
TEST(ShardLine, NamesEveryVariantOfTheSweep) {
  const std::vector<std::string> Base = {"--seed", "3", "--shard", "1/2"};
  const std::vector<std::vector<std::string>> Variants = {
      {},
      {"--groups", "3"},
      {"--groups", "2,3"},
      {"--group-shares", "70:30"},
      {"--group-shares", "60:40"},
      {"--group-shares", "equal,70:30"},
      {"--radius", "2"},
      {"--move", "anywhere"},
      {"--threshold", "3:5"},
      {"--threshold", "3:4"},
      {"--threshold", "3"},  // the default, written as a list of one
  };
  std::set<std::string> Sweeps;
  for (const auto& Variant : Variants) {
    std::vector<std::string> Arguments = Base;
    Arguments.insert(Arguments.end(), Variant.begin(), Variant.end());
    const std::string Line = ShardLine(ParseArguments(Arguments), 3, "1.0");
    Sweeps.insert(Line.substr(Line.find(" sweep ")));
  }
  // Every one differs from the others but the last, which is the default sweep again.
  EXPECT_EQ(Sweeps.size(), Variants.size() - 1);
}
