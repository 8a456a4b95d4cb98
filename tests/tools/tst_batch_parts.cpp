// The pieces enclave-batch is built from: its option table, the run list, the pending file,
// the progress bar, and how the runner stops.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "ProgressBar.h"

using namespace enclave;
using namespace enclave::batch;
namespace fs = std::filesystem;

namespace {

std::string UsageMessage(const std::vector<std::string>& Arguments) {
  try {
    ParseArguments(Arguments);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

TEST(OptionTable, AnOptionIsGivenOnceWhateverItsName) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"-o", "a.csv", "--out", "b.csv"}, "--out: given twice (also as -o)"},
      {{"--out=a.csv", "-o", "b.csv"}, "-o: given twice (also as --out)"},
      {{"-j", "2", "--jobs", "3"}, "--jobs: given twice (also as -j)"},
      {{"-q", "--quiet"}, "--quiet: given twice (also as -q)"},
      {{"--help", "-h"}, "-h: given twice (also as --help)"},
      {{"-j", "2", "-j", "2"}, "-j: given twice"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(UsageMessage(Case.Arguments), Case.Message);
}

TEST(OptionTable, MessagesEscapeControlCharactersAndStayOneLine) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--agents", "1\x1b[2J"}, "--agents: malformed value \"1\\x1b[2J\""},
      {{"--colour\nred"}, "unknown option --colour\\nred (see --help)"},
      {{"stray\r\x07"}, "unexpected argument \"stray\\r\\x07\"; every setting is an option"},
      {{"--centers", "t\xc3\xa9n"}, "--centers: unknown centre mode \"t\xc3\xa9n\""},  // é stays
      {{"--centers",
        "\xc2\x9b"
        "31m"},
       "--centers: unknown centre mode \"\\xc2\\x9b31m\""},
  };
  for (const auto& Case : Cases) {
    const std::string Message = UsageMessage(Case.Arguments);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
    EXPECT_EQ(Message.find_first_of("\n\r\x1b\x07"), std::string::npos) << Message;
  }
}

TEST(OptionTable, TooLargeIsOutOfRangeNotMalformed) {
  for (const std::vector<std::string>& Arguments :
       std::vector<std::vector<std::string>>{{"--steps", "99999999999999999999999"},
                                             {"--seed", "18446744073709551616"},
                                             {"--threshold", "1" + std::string(400, '0') + "%"},
                                             {"--area", "404x99999999999999999999"},
                                             {"--agents", "1..100:99999999999999999999"},
                                             {"--shard", "1/99999999999999999999"}}) {
    EXPECT_NE(UsageMessage(Arguments).find("out of range"), std::string::npos)
        << UsageMessage(Arguments);
  }
}

TEST(OptionTable, AHugeSweepIsRefusedAtOnceNamingTheOptionThatMadeIt) {
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(UsageMessage({"--runs", "1000", "--agents", "1..10000000", "--threshold", "0..8"}),
            "--agents: the sweep would have more than 100000000 runs");
  EXPECT_EQ(UsageMessage({"--agents", "1..10000", "--threshold", "0..8", "--cell-size", "2..20",
                          "--centers", "none,one,ten", "--runs", "100"}),
            "--threshold: the sweep would have more than 100000000 runs");
  // Nothing was expanded: a list of ten million values costs no time.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
}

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
  EXPECT_EQ(Whole[26].Settings.ThresholdPercent, 100);
  EXPECT_EQ(Whole[26].Replicate, 2);
  EXPECT_EQ(Whole[26].Seed, 7u);
}

class PendingFile : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("enclave-pending-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), {}));
  }
  fs::path Dir;
};

TEST_F(PendingFile, AppearsOnlyOnCommitAndNeverHalfWritten) {
  const fs::path Path = Dir / "out.csv";
  {
    TPendingFile File("--out", Path.string());
    TOutputWriter Writer(File.Descriptor(), "out");
    Writer.Write("rows\n");
    Writer.Flush();
    EXPECT_FALSE(fs::exists(Path));
    EXPECT_EQ(Entries(), 1u);
  }
  EXPECT_EQ(Entries(), 0u) << "dropped without a commit: nothing left";
  TPendingFile File("--out", Path.string());
  TOutputWriter Writer(File.Descriptor(), "out");
  Writer.Write("rows\n");
  Writer.Flush();
  File.Commit();
  std::ifstream In(Path);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, "rows");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(PendingFile, FollowsLinksToTheirTargetsAndRefusesLoops) {
  fs::create_symlink("real.csv", Dir / "dangling");
  fs::create_symlink("dangling", Dir / "chain");
  {
    TPendingFile File("--out", (Dir / "chain").string());
    EXPECT_EQ(File.Target(), (Dir / "real.csv").string());
    File.Commit();
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / "real.csv")));
  EXPECT_TRUE(fs::is_symlink(Dir / "chain"));
  fs::create_symlink("b", Dir / "a");
  fs::create_symlink("a", Dir / "b");
  EXPECT_THROW(TPendingFile("--out", (Dir / "a").string()), TUsageError);
}

TEST_F(PendingFile, LongestNameGetsATemporaryNameThatFits) {
  const fs::path Path = Dir / std::string(255, 'n');
  TPendingFile File("--out", Path.string());
  EXPECT_EQ(Entries(), 1u);
  File.Commit();
  EXPECT_TRUE(fs::exists(Path));
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecondButAlwaysAtTheEnd) {
  std::FILE* Terminal = std::tmpfile();
  ASSERT_NE(Terminal, nullptr);
  const auto Start = TProgressBar::TClock::time_point{};
  TProgressBar Bar(Terminal, Start);
  // Twenty thousand runs finishing within two seconds.
  for (int Run = 1; Run <= 20000; ++Run) {
    Bar.Show({Run, 20000, Run, 20000}, false, Start + std::chrono::microseconds(Run * 100));
  }
  Bar.Show({20000, 20000, 20000, 20000}, true, Start + std::chrono::seconds(2));
  const long Bytes = std::ftell(Terminal);
  std::fclose(Terminal);
  const long Line = static_cast<long>(TProgressBar::Line({1, 20000, 1, 20000}, 0).size()) + 5;
  EXPECT_LE(Bytes, 22 * Line) << "about twenty redraws, not twenty thousand";
  EXPECT_GE(Bytes, 20 * Line - 40);
}

TEST(ProgressBar, LineShowsRunsShareAndTimeLeft) {
  EXPECT_EQ(TProgressBar::Line({5, 10, 50, 100}, 30),
            "[###############...............] 5/10 runs  50%  ETA 0:30");
}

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
