// A sweep split into shards: the shards' rows are the whole sweep's, and merging them gives
// the whole sweep's file byte for byte, also when GNU parallel runs them.

#include <cstdlib>
#include <set>

#include "BatchProcess.h"

using namespace batch_test;

namespace {

const std::vector<std::string> kSweep = {"--threshold", "2..4", "--centers", "none,one",
                                         "--runs",      "2",    "--every",   "4",
                                         "--seed",      "17",   "--quiet"};

class Shards : public BatchProcess {
 protected:
  // Runs the sweep (or a shard of it) into Name in the test's directory.
  void Sweep(const std::string& Name, std::vector<std::string> More = {}, const char* Steps = "9") {
    std::vector<std::string> Arguments = kSweep;
    Arguments.insert(Arguments.end(), {"--steps", Steps});
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    Arguments.insert(Arguments.end(), {"--out", (Dir / Name).string()});
    ASSERT_EQ(Run(Arguments), 0) << Errors();
  }

  // The data rows of a file, without header and shard line.
  std::multiset<std::string> DataRows(const std::string& Name) const {
    std::multiset<std::string> Rows;
    std::istringstream Lines(Read(Dir / Name));
    std::string Line;
    while (std::getline(Lines, Line)) {
      if (Line.empty() || Line[0] == '#' || Line.rfind("run,", 0) == 0) continue;
      Rows.insert(Line);
    }
    return Rows;
  }
};

}  // namespace

TEST_F(Shards, AddUpToTheWholeSweepAndMergeBackByteForByte) {
  Sweep("whole.csv");
  std::multiset<std::string> Union;
  for (const char* Shard : {"1/3", "2/3", "3/3"}) {
    const std::string Name = std::string("shard-") + Shard[0] + ".csv";
    Sweep(Name, {"--shard", Shard});
    const auto Rows = DataRows(Name);
    EXPECT_FALSE(Rows.empty());
    Union.insert(Rows.begin(), Rows.end());
  }
  EXPECT_EQ(Union, DataRows("whole.csv"));
  // Any order of the files on the command line.
  ASSERT_EQ(Run({"--merge", (Dir / "shard-3.csv").string(), (Dir / "shard-1.csv").string(),
                 (Dir / "shard-2.csv").string(), "--out", (Dir / "merged.csv").string()}),
            0)
      << Errors();
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
}

TEST_F(Shards, MoreShardsThanRunsLeaveSomeEmpty) {
  // 12 runs in 20 shards.
  Sweep("whole.csv");
  std::vector<std::string> Merge = {"--merge"};
  for (int K = 1; K <= 20; ++K) {
    const std::string Name = std::to_string(K) + ".csv";
    Sweep(Name, {"--shard", std::to_string(K) + "/20"});
    Merge.push_back((Dir / Name).string());
  }
  EXPECT_TRUE(DataRows("13.csv").empty());
  ASSERT_EQ(Run(Merge), 0) << Errors();
  EXPECT_EQ(Read(Dir / "stdout"), Read(Dir / "whole.csv"));
}

TEST_F(Shards, MergeRefusesShardsThatDoNotAddUp) {
  Sweep("a1.csv", {"--shard", "1/2"});
  Sweep("a2.csv", {"--shard", "2/2"});
  Sweep("other2.csv", {"--shard", "2/2"}, "8");
  // The first shard cut short, as an interrupted run leaves it.
  const std::string Whole = Read(Dir / "a1.csv");
  std::ofstream(Dir / "cut1.csv") << Whole.substr(0, Whole.rfind('\n', Whole.size() - 2) + 1);
  const struct {
    const char* Name;
    std::vector<std::string> Files;
    const char* Problem;
  } Cases[] = {
      {"missing", {"a1.csv"}, "shard 2/2 is missing"},
      {"doubled", {"a1.csv", "a2.csv", "a2.csv"}, "given twice"},
      {"other sweep", {"a1.csv", "other2.csv"}, "a shard of another sweep"},
      {"incomplete", {"cut1.csv", "a2.csv"}, "is incomplete or missing"},
      {"not a shard", {"a1.csv", "stderr"}, "not the output of enclave-batch --shard"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = {"--merge", "--out", (Dir / "merged.csv").string()};
    for (const std::string& File : Case.Files) Arguments.push_back((Dir / File).string());
    EXPECT_EQ(Run(Arguments), 1) << Case.Name;
    EXPECT_NE(Errors().find(Case.Problem), std::string::npos) << Case.Name << ": " << Errors();
    EXPECT_FALSE(fs::exists(Dir / "merged.csv")) << Case.Name;
    EXPECT_TRUE(NoTemporaryFile()) << Case.Name;
  }
}

TEST_F(Shards, GnuParallelRunsTheShardsAndTheMergeIsTheWholeSweep) {
#ifndef ENCLAVE_GNU_PARALLEL
  GTEST_SKIP() << "GNU parallel is not installed";
#else
  Sweep("whole.csv");
  // The README's recipe, word for word but for the paths.
  std::string Command = std::string(ENCLAVE_GNU_PARALLEL) + " --will-cite --halt now,fail=1 -j 2 " +
                        ENCLAVE_BATCH_BINARY;
  for (const std::string& Word : kSweep) Command += " '" + Word + "'";
  Command +=
      " --steps 9 --jobs 1 --shard {}/4 --out '" + (Dir / "part-{}.csv").string() + "' ::: 1 2 3 4";
  Command += " && " + std::string(ENCLAVE_BATCH_BINARY) + " --merge '" + Dir.string() +
             "'/part-*.csv --out '" + (Dir / "merged.csv").string() + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
#endif
}
