// Shards of a sweep: the runs each one takes, and the line that names the sweep at the top of
// every shard's file so that only shards of one sweep merge.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BatchOptions.h"
#include "BatchPrinters.h"
#include "Merge.h"
#include "RunList.h"
#include "SettingRows.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Each value of a setting's row in Sweep, as the option writes it.
std::vector<std::string> ValueTexts(const TSettingsSweep& Sweep, std::size_t Row) {
  std::vector<std::string> Texts;
  Sweep.EachValue(Row, [&](const TRunSettings& Settings) {
    Texts.push_back(options::SettingRows()[Row].Text(Settings));
  });
  return Texts;
}

}  // namespace

TEST(RunList, ShardsTakeEveryNthRunWithTheWholeSweepsNumbersAndSeeds) {
  TBatchPlan Plan = ParseArguments({"--threshold", "0..8", "--runs", "3", "--seed", "5"});
  const TRunList Whole(Plan, 5);
  ASSERT_EQ(Whole.Size(), 27);
  for (const std::int64_t Count : {1, 2, 4, 27, 40}) {
    std::int64_t Seen = 0;
    for (std::int64_t Index = 0; Index < Count; ++Index) {
      Plan.Shard = TShard{Index, Count};
      const TRunList Part(Plan, 5);
      for (std::int64_t K = 0; K < Part.Size(); ++K) {
        EXPECT_EQ(Part[K], Whole[Index + K * Count]);
        ++Seen;
      }
    }
    EXPECT_EQ(Seen, 27) << Count << " shards";
  }
  EXPECT_EQ(Whole[26].Settings.Thresholds, TThresholds(100));
  EXPECT_EQ(Whole[26].Replicate, 2);
  EXPECT_EQ(Whole[26].Seed, 7u);
}

namespace {

// The part of a shard line that names the sweep: everything after "K/N".
std::string SweepPart(const std::vector<std::string>& Arguments, const char* Version = "1.0") {
  const TBatchPlan Plan = ParseArguments(Arguments);
  const std::string Line = ShardLine(Plan, *Plan.Seed, Version);
  return Line.substr(Line.find(" of "));
}

}  // namespace

// Thresholds that differ anywhere in the text the rows give them are different sweeps, and so
// are two versions of the program.
TEST(ShardLine, NamesEverySweepWhoseRowsCouldDiffer) {
  const std::vector<std::string> Base = {"--seed", "4", "--threshold"};
  const auto With = [&](const char* Threshold) {
    std::vector<std::string> Arguments = Base;
    Arguments.push_back(Threshold);
    return SweepPart(Arguments);
  };
  EXPECT_NE(With("37.5%"), With("37.5000001%"));
  EXPECT_NE(With("37.5%"), With("37.4999999%"));
  EXPECT_NE(With("37.5000001%"), With("37.50000011%"));
  EXPECT_EQ(With("37.5%"), With("3")) << "the same value written another way";
  EXPECT_NE(SweepPart({"--seed", "4"}, "1.0"), SweepPart({"--seed", "4"}, "1.1"));
  const TBatchPlan Plan = ParseArguments({"--seed", "4"});
  EXPECT_EQ(ShardLine(Plan, 4, "2.5.1").rfind("# enclave-batch 2.5.1 shard 1/1 of 1 runs", 0), 0u);
}

// The sweep's options in the line read back as the same sweep, ranges kept as ranges.
TEST(ShardLine, CarriesTheSweepsOptionsAsEnclaveBatchReadsThem) {
  TBatchPlan Plan =
      ParseArguments({"--agents", "1..1000000:3,3,6,20..50:15", "--cell-size", "2,3,5",
                      "--threshold", "0..8:4,37.5000001%,0.0025%", "--centers", "ten,none",
                      "--area", "404x404,808x1000", "--runs", "3", "--steps", "7", "--every", "2"});
  Plan.Shard = TShard{1, 4};
  const std::string Line = ShardLine(Plan, 18446744073709551615u, "1.0");
  ASSERT_EQ(Line.back(), '\n');
  const std::string Options = Line.substr(Line.find(": ") + 2, Line.size() - Line.find(": ") - 3);
  EXPECT_NE(Options.find("--agents 1..1000000:3,3,6,20..50:15 --cell-size 2,3,5 "),
            std::string::npos)
      << Options;
  std::vector<std::string> Words;
  std::istringstream Split(Options);
  for (std::string Word; Split >> Word;) Words.push_back(Word);
  const TBatchPlan Read = ParseArguments(Words);
  for (std::size_t Row = 0; Row < Plan.Settings.RowCount(); ++Row) {
    EXPECT_EQ(ValueTexts(Read.Settings, Row), ValueTexts(Plan.Settings, Row))
        << options::SettingRows()[Row].Option;
  }
  EXPECT_EQ(Read.Seed, std::optional<std::uint64_t>(18446744073709551615u));
  EXPECT_EQ(std::tie(Read.Runs, Read.Steps, Read.Every),
            std::tie(Plan.Runs, Plan.Steps, Plan.Every));
  EXPECT_EQ(Line.rfind("# enclave-batch 1.0 shard 2/4 of " + std::to_string(Plan.RunCount()) +
                           " runs, sweep ",
                       0),
            0u);
}

TEST(ShardLine, RefusesASweepTooLongToName) {
  // Distinct values, since a list that repeats one is refused before its length matters.
  std::string Thresholds = "1.0000001%";
  for (int K = 1; Thresholds.size() <= kMaxShardLineBytes; ++K) {
    char Value[16];
    std::snprintf(Value, sizeof Value, ",1.%06d1%%", K);
    Thresholds += Value;
  }
  TBatchPlan Plan = ParseArguments({"--threshold", Thresholds, "--seed", "1"});
  Plan.Shard = TShard{0, 2};
  try {
    ShardLine(Plan, 1, "1.0");
    FAIL() << "accepted";
  } catch (const TUsageError& Error) {
    EXPECT_EQ(std::string(Error.what()).rfind("--shard: the sweep's settings take ", 0), 0u)
        << Error.what();
  }
}
