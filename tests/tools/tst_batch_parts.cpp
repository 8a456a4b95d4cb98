// The pieces enclave-batch is built from: its option table, the run list, the shard line,
// the memory check, the pending file, the progress bar, and how the runner stops.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "MemoryCheck.h"
#include "Merge.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "SettingRows.h"

using namespace enclave;
using namespace enclave::batch;
namespace fs = std::filesystem;

namespace {

// Each value of a setting's row in Sweep, as the option writes it.
std::vector<std::string> ValueTexts(const TSettingsSweep& Sweep, std::size_t Row) {
  // The texts come from the row's own Text function, so two sweeps compare equal here exactly when
  // their options would be written with the same values in the same order.
  std::vector<std::string> Texts;
  Sweep.EachValue(Row, [&](const TRunSettings& Settings) {
    Texts.push_back(options::SettingRows()[Row].Text(Settings));
  });
  return Texts;
}

// Gives the message of a TUsageError, or "accepted" when the arguments parse, so a table needs a
// single comparison for either outcome.
std::string UsageMessage(const std::vector<std::string>& Arguments) {
  try {
    ParseArguments(Arguments);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

// Both orders of short and long name are tried, because the message must lead with whichever came
// second.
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
  // The whole message is compared here, not only its start.
  for (const auto& Case : Cases) EXPECT_EQ(UsageMessage(Case.Arguments), Case.Message);
}

// Covers bytes that would act on a terminal: an escape sequence, line ends, a bell and a C1
// control in UTF-8. Ordinary text outside ASCII has to pass unchanged.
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
    // Checked apart from the prefix, since the part of the message after it could still hold a raw
    // control character.
    EXPECT_EQ(Message.find_first_of("\n\r\x1b\x07"), std::string::npos) << Message;
  }
}

// Running out of digits in the type is no reason to call a value malformed. The cases reach each
// place where a number is read: whole values, a percentage, one side of an area, a range's step
// and a shard count.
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

// The limit is compared with a product of counts: 1000 x 10,000,000 for the first sweep, 10,000 x
// 19 x 3 x 100 x 9 = 513,000,000 for the second. In the second, the thresholds take it from
// 57,000,000 past the limit.
TEST(OptionTable, AHugeSweepIsRefusedAtOnceNamingTheOptionThatMadeIt) {
  // A steady clock, because a change of the system's time must not disturb the measurement.
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(UsageMessage({"--runs", "1000", "--agents", "1..10000000", "--threshold", "0..8"}),
            "--agents: the sweep would have more than 100000000 runs");
  EXPECT_EQ(UsageMessage({"--agents", "1..10000", "--threshold", "0..8", "--cell-size", "2..20",
                          "--centers", "none,one,ten", "--runs", "100"}),
            "--threshold: the sweep would have more than 100000000 runs");
  // Nothing was expanded: a list of ten million values costs no time.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
}

// Together the shards must cover the sweep once, with no run renumbered or reseeded, or their
// outputs could not be joined into what one process would have written.
TEST(RunList, ShardsTakeEveryNthRunWithTheWholeSweepsNumbersAndSeeds) {
  TBatchPlan Plan = ParseArguments({"--threshold", "0..8", "--runs", "3", "--seed", "5"});
  const TRunList Whole(Plan, 5);
  ASSERT_EQ(Whole.Size(), 27);
  // Nine thresholds with three replicates make 27 runs. 27 shards hold one run each, and with 40
  // shards some are empty, which must be allowed.
  for (const std::int64_t Count : {1, 2, 4, 27, 40}) {
    std::int64_t Seen = 0;
    for (std::int64_t Index = 0; Index < Count; ++Index) {
      Plan.Shard = TShard{Index, Count};
      const TRunList Part(Plan, 5);
      for (std::int64_t K = 0; K < Part.Size(); ++K) {
        // With 4 shards, index 1 holds runs 1, 5, 9 and so on up to 25 of the whole sweep.
        EXPECT_EQ(Part[K], Whole[Index + K * Count]);
        ++Seen;
      }
    }
    EXPECT_EQ(Seen, 27) << Count << " shards";
  }
  // The last run has the last threshold and the last replicate. Its seed is 5 + 2 = 7, the base
  // plus the replicate and not plus the run's number, so the same replicate shares its seed across
  // settings.
  EXPECT_EQ(Whole[26].Settings.Thresholds, TThresholds(100));
  EXPECT_EQ(Whole[26].Replicate, 2);
  EXPECT_EQ(Whole[26].Seed, 7u);
}

// Gives each test an empty folder. The process id keeps test processes running side by side apart,
// and clearing it first removes what an earlier process with the same id may have left.
class PendingFile : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("enclave-pending-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Counts everything in the folder, temporary files included, which is how the tests notice one
  // that stays behind.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), {}));
  }
  fs::path Dir;
};

// The inner block ends without a commit, so the destructor has to clean up. The second half does
// the same writing and commits.
TEST_F(PendingFile, AppearsOnlyOnCommitAndNeverHalfWritten) {
  const fs::path Path = Dir / "out.csv";
  {
    TPendingFile File("--out", Path.string());
    TOutputWriter Writer(File.Descriptor(), "out");
    Writer.Write("rows\n");
    Writer.Flush();
    // Even after a flush the target does not exist. The one entry in the folder is the temporary
    // file, which lies beside the target.
    EXPECT_FALSE(fs::exists(Path));
    EXPECT_EQ(Entries(), 1u);
  }
  EXPECT_EQ(Entries(), 0u) << "dropped without a commit: nothing left";
  TPendingFile File("--out", Path.string());
  TOutputWriter Writer(File.Descriptor(), "out");
  Writer.Write("rows\n");
  Writer.Flush();
  // The writer is flushed before the commit; rows still in its buffer would otherwise be missing
  // from the file read next.
  File.Commit();
  std::ifstream In(Path);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, "rows");
  // Still one entry: the committed file is there and no temporary one is left next to it.
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(PendingFile, FollowsLinksToTheirTargetsAndRefusesLoops) {
  // Both links are relative, so they must be resolved from the folder they lie in and not from the
  // working directory. At the end of the chain is a file that does not exist yet.
  fs::create_symlink("real.csv", Dir / "dangling");
  fs::create_symlink("dangling", Dir / "chain");
  {
    TPendingFile File("--out", (Dir / "chain").string());
    EXPECT_EQ(File.Target(), (Dir / "real.csv").string());
    File.Commit();
  }
  // symlink_status does not follow links, so this shows that real.csv is itself a file. The next
  // line shows that the commit did not replace the link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / "real.csv")));
  EXPECT_TRUE(fs::is_symlink(Dir / "chain"));
  fs::create_symlink("b", Dir / "a");
  fs::create_symlink("a", Dir / "b");
  // The loop is found when the object is built, before there is anything to write to.
  EXPECT_THROW(TPendingFile("--out", (Dir / "a").string()), TUsageError);
}

// 255 bytes is the longest name common Linux file systems take, so a temporary name made by adding
// to the target's would not fit.
TEST_F(PendingFile, LongestNameGetsATemporaryNameThatFits) {
  const fs::path Path = Dir / std::string(255, 'n');
  TPendingFile File("--out", Path.string());
  EXPECT_EQ(Entries(), 1u);
  File.Commit();
  EXPECT_TRUE(fs::exists(Path));
}

// Time is passed in as an argument, so two seconds of progress are simulated without waiting.
TEST(ProgressBar, RedrawsAtMostTenTimesASecondButAlwaysAtTheEnd) {
  std::FILE* Terminal = std::tmpfile();
  ASSERT_NE(Terminal, nullptr);
  const auto Start = TProgressBar::TClock::time_point{};
  TProgressBar Bar(Terminal, Start);
  // Twenty thousand runs finishing within two seconds.
  for (int Run = 1; Run <= 20000; ++Run) {
    // One run every 100 microseconds: run 20000 finishes exactly at two seconds.
    Bar.Show({Run, 20000, Run, 20000}, false, Start + std::chrono::microseconds(Run * 100));
  }
  Bar.Show({20000, 20000, 20000, 20000}, true, Start + std::chrono::seconds(2));
  // Nothing else writes to this file, so its position is the number of bytes all redraws took
  // together.
  const long Bytes = std::ftell(Terminal);
  std::fclose(Terminal);
  // The line's own length plus five bytes to allow for what a redraw adds around it.
  const long Line = static_cast<long>(TProgressBar::Line({1, 20000, 1, 20000}, 0).size()) + 5;
  // Two seconds at ten redraws each make twenty, and the bound leaves room for two more, such as
  // the first and the last. The lower bound shows that the bar does keep moving.
  EXPECT_LE(Bytes, 22 * Line) << "about twenty redraws, not twenty thousand";
  EXPECT_GE(Bytes, 20 * Line - 40);
}

// Half the steps are done, so 15 of the 30 marks are filled, and the other half should take as
// long as the first: 30 seconds.
TEST(ProgressBar, LineShowsRunsShareAndTimeLeft) {
  EXPECT_EQ(TProgressBar::Line({5, 10, 50, 100}, 30),
            "[###############...............] 5/10 runs  50%  ETA 0:30");
}

// One long run, or a few on as many jobs: the runs done stand still for hours, so the line
// counts the steps, with their share and the time left at their pace.
TEST(ProgressBar, StepLineCountsStepsWithTheirShareAndTimeLeft) {
  // The time left is the elapsed time scaled by the steps that remain: 24.5 s x 88,000 / 12,000 is
  // about 180 s, or 3 min. With no step done there is no pace, hence "--". The share is rounded
  // down, so 999 of 1,000 reads 99% and not 100% before the end.
  const struct {
    TProgress Progress;
    double Elapsed;
    const char* Line;
  } Cases[] = {
      {{0, 1, 0, 100000}, 5, "run 1/1  step 0/100,000  0%  ETA --"},
      {{0, 1, 12000, 100000}, 24.5, "run 1/1  step 12,000/100,000  12%  ETA 3 min"},
      {{0, 1, 999, 1000}, 999, "run 1/1  step 999/1,000  99%  ETA 1 s"},
      {{1, 1, 1000, 1000}, 60, "run 1/1  step 1,000/1,000  100%  ETA 0 s"},
      {{1, 3, 1500000, 3000000}, 4000, "runs 1/3  steps 1,500,000/3,000,000  50%  ETA 1 h 07 min"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(TProgressBar::StepLine(Case.Progress, Case.Elapsed), Case.Line);
  }
}

TEST(ProgressBar, DurationReadsInTheLargestFittingUnit) {
  // Values are rounded to the nearest within their unit: 150 s is 2.5 minutes and reads 3 min,
  // 3569 s reads 59 min. Negative times count as zero, and hours are not gathered into days.
  const std::pair<double, const char*> Cases[] = {
      {0, "0 s"},           {-3, "0 s"},          {59.4, "59 s"},
      {60, "1 min"},        {150, "3 min"},       {3569, "59 min"},
      {3600, "1 h 00 min"}, {7500, "2 h 05 min"}, {90000, "25 h 00 min"}};
  for (const auto& [Seconds, Text] : Cases) EXPECT_EQ(TProgressBar::Duration(Seconds), Text);
}

// Which line the terminal gets: steps while every run has a job, runs once they queue.
TEST(ProgressBar, CountsStepsOnlyWhileNoRunWaitsForAJob) {
  // Two runs on two jobs all have a job and show steps; a third run has to wait, and the line
  // changes to the bar of runs.
  const struct {
    int Jobs;
    TProgress Progress;
    const char* Starts;
  } Cases[] = {{1, {0, 1, 5, 10}, "run 1/1  step 5/10"},
               {2, {0, 2, 5, 20}, "runs 0/2  steps 5/20"},
               {2, {0, 3, 5, 30}, "[#"}};
  for (const auto& Case : Cases) {
    std::FILE* Terminal = std::tmpfile();
    ASSERT_NE(Terminal, nullptr);
    const auto Start = TProgressBar::TClock::time_point{};
    TProgressBar Bar(Terminal, Start, Case.Jobs);
    // Marked as the last call, so the line is drawn whatever time has passed since an earlier one.
    Bar.Show(Case.Progress, true, Start + std::chrono::seconds(1));
    // A C stream needs a reposition between writing and reading, and the text is read from the
    // start.
    std::rewind(Terminal);
    char Text[200] = {};
    const std::size_t Read = std::fread(Text, 1, sizeof Text - 1, Terminal);
    std::fclose(Terminal);
    // Each redraw starts with a carriage return, so that it overwrites the line before it.
    EXPECT_EQ(std::string(Text, Read).rfind(std::string("\r") + Case.Starts, 0), 0u)
        << Case.Jobs << " jobs: " << std::string(Text, Read);
  }
}

namespace {

// Runs a sweep with hooks that fail; returns how long RunBatch took to give up.
template <class Exception>
std::chrono::duration<double> TimeToFail(TBatchHooks Hooks) {
  // Four runs of a hundred million steps on three jobs: the sweep cannot end in time by finishing,
  // only by being stopped.
  const TBatchPlan Plan = ParseArguments({"--runs", "4", "--steps", "100000000"});
  // Stays false throughout, so the hook's failure is the only reason to stop.
  const std::atomic<bool> Stop{false};
  const auto Start = std::chrono::steady_clock::now();
  // The exception must come out of RunBatch itself with the type asked for, although it may have
  // started in a worker.
  EXPECT_THROW(RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 3, Hooks, Stop), Exception);
  return std::chrono::steady_clock::now() - Start;
}

}  // namespace

TEST(RunBatch, AFailedRunStopsEveryJobPromptly) {
  TBatchHooks Hooks;
  Hooks.Write = [](std::string_view) {};
  // The failure is placed in run 2 while others are under way. A null canvas is a normal answer
  // and means that the run draws nothing.
  Hooks.CanvasFor = [](const TRunSpec& Run) -> TCanvas* {
    if (Run.Id == 2) throw std::bad_alloc();
    return nullptr;
  };
  EXPECT_LT(TimeToFail<TRunFailure>(Hooks), std::chrono::seconds(20))
      << "the other runs have a hundred million steps to go";
}

// The first two writes succeed, so the failure arrives in the middle of the sweep. It must come
// out as the TOutputError it was, not wrapped as the failure of a run.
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
    // A single job takes the runs in order, so run 0 is complete before run 1 fails and the output
    // can be predicted.
    RunBatch(TRunList(Plan, 1), Plan.Steps, Plan.Every, 1, Hooks, Stop);
    FAIL() << "no failure";
  } catch (const TRunFailure& Error) {
    // The run is named by its number, and bad_alloc is put in words instead of by its own what().
    EXPECT_STREQ(Error.what(), "run 1 failed: out of memory");
  }
  // Run 0 finished before and is kept whole.
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1 + 6);
}

namespace {

// The part of a shard line that names the sweep: everything after "K/N".
std::string SweepPart(const std::vector<std::string>& Arguments, const char* Version = "1.0") {
  // The seed is dereferenced unchecked, so Arguments must always include --seed.
  const TBatchPlan Plan = ParseArguments(Arguments);
  const std::string Line = ShardLine(Plan, *Plan.Seed, Version);
  // The program's version stands before the cut. Two versions can therefore differ in this part
  // only if the version also enters what names the sweep.
  return Line.substr(Line.find(" of "));
}

}  // namespace

// Thresholds that differ anywhere in the text the rows give them are different sweeps, and so
// are two versions of the program.
TEST(ShardLine, NamesEverySweepWhoseRowsCouldDiffer) {
  const std::vector<std::string> Base = {"--seed", "4", "--threshold"};
  // Starts from a fresh copy of Base each time, so that only the threshold differs between two
  // results.
  const auto With = [&](const char* Threshold) {
    std::vector<std::string> Arguments = Base;
    Arguments.push_back(Threshold);
    return SweepPart(Arguments);
  };
  // Differences in the seventh and eighth decimal must still show, so the value cannot be
  // shortened to a few digits in the line.
  EXPECT_NE(With("37.5%"), With("37.5000001%"));
  EXPECT_NE(With("37.5%"), With("37.4999999%"));
  EXPECT_NE(With("37.5000001%"), With("37.50000011%"));
  EXPECT_EQ(With("37.5%"), With("3")) << "the same value written another way";
  EXPECT_NE(SweepPart({"--seed", "4"}, "1.0"), SweepPart({"--seed", "4"}, "1.1"));
  const TBatchPlan Plan = ParseArguments({"--seed", "4"});
  // A plan without --shard is written as shard 1/1.
  EXPECT_EQ(ShardLine(Plan, 4, "2.5.1").rfind("# enclave-batch 2.5.1 shard 1/1 of 1 runs", 0), 0u);
}

// The sweep's options in the line read back as the same sweep, ranges kept as ranges.
TEST(ShardLine, CarriesTheSweepsOptionsAsEnclaveBatchReadsThem) {
  // The agent list avoids repeats, which are refused: 1..1000000:3 visits 1, 4, 7 and so on, so it
  // misses 3 and 6 as well as 20, 35 and 50. No seed is given here; it is handed to ShardLine and
  // must come back out of the line.
  TBatchPlan Plan =
      ParseArguments({"--agents", "1..1000000:3,3,6,20..50:15", "--cell-size", "2,3,5",
                      "--threshold", "0..8:4,37.5000001%,0.0025%", "--centers", "ten,none",
                      "--area", "404x404,808x1000", "--runs", "3", "--steps", "7", "--every", "2"});
  Plan.Shard = TShard{1, 4};
  const std::string Line = ShardLine(Plan, 18446744073709551615u, "1.0");
  ASSERT_EQ(Line.back(), '\n');
  // The options run from behind the first ": " to just before the final newline. The 3 stands for
  // the two characters of the separator and that newline.
  const std::string Options = Line.substr(Line.find(": ") + 2, Line.size() - Line.find(": ") - 3);
  // A range written out would be hundreds of thousands of numbers long, so it has to appear as it
  // was typed.
  EXPECT_NE(Options.find("--agents 1..1000000:3,3,6,20..50:15 --cell-size 2,3,5 "),
            std::string::npos)
      << Options;
  // Splitting at blanks is enough, because no option's value in the line contains one.
  std::vector<std::string> Words;
  std::istringstream Split(Options);
  for (std::string Word; Split >> Word;) Words.push_back(Word);
  const TBatchPlan Read = ParseArguments(Words);
  // Every setting is compared value by value, in order, so a list that came back sorted would
  // fail: the centres are given as ten before none.
  for (std::size_t Row = 0; Row < Plan.Settings.RowCount(); ++Row) {
    EXPECT_EQ(ValueTexts(Read.Settings, Row), ValueTexts(Plan.Settings, Row))
        << options::SettingRows()[Row].Option;
  }
  // The largest 64-bit seed must survive the trip through text.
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
  // Each round adds one new value, such as ",1.0000011%" for K = 1, until the thresholds alone are
  // longer than a shard line may be. The fixed seven decimals keep the values distinct from each
  // other and from the first.
  for (int K = 1; Thresholds.size() <= kMaxShardLineBytes; ++K) {
    char Value[16];
    std::snprintf(Value, sizeof Value, ",1.%06d1%%", K);
    Thresholds += Value;
  }
  // The sweep itself is valid and parses; only naming it in a shard line fails.
  TBatchPlan Plan = ParseArguments({"--threshold", Thresholds, "--seed", "1"});
  Plan.Shard = TShard{0, 2};
  try {
    ShardLine(Plan, 1, "1.0");
    FAIL() << "accepted";
  } catch (const TUsageError& Error) {
    // The message blames --shard, since the same settings are accepted without it.
    EXPECT_EQ(std::string(Error.what()).rfind("--shard: the sweep's settings take ", 0), 0u)
        << Error.what();
  }
}

namespace {

// A control group tree in a folder of the test's own.
class ControlGroups : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("enclave-cgroups-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Sources = {(Dir / "cgroup").string(), (Dir / "self-cgroup").string()};
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Put(const std::string& Path, const std::string& Text) {
    // Creates the groups on the way, so a test only lists its files. Writing a path again replaces
    // its text, which the tests use to change a limit halfway. The stream is a temporary and
    // closes at the end of the statement, before GroupRoom reads.
    fs::create_directories((Dir / Path).parent_path());
    std::ofstream(Dir / Path) << Text;
  }
  fs::path Dir;
  TMemorySources Sources;
};

// The 64-bit type makes products such as 3000 * kMb come out in 64 bits; in a 32-bit int they
// would overflow.
constexpr std::uint64_t kMb = 1 << 20;

}  // namespace

// The process's own group and every group above it limit it: the least room wins.
TEST_F(ControlGroups, Version2TakesTheLeastRoomUpTheHierarchy) {
  // In version 2 the process has one line, with an empty controller field, and its path is
  // followed upwards from there.
  Put("self-cgroup", "0::/user.slice/job/task\n");
  Put("cgroup/memory.max", "max\n");  // never there in practice; ignored
  Put("cgroup/user.slice/memory.max", std::to_string(1000 * kMb) + "\n");
  Put("cgroup/user.slice/memory.current", std::to_string(700 * kMb) + "\n");
  Put("cgroup/user.slice/job/memory.max", "max\n");
  Put("cgroup/user.slice/job/memory.current", std::to_string(650 * kMb) + "\n");
  Put("cgroup/user.slice/job/task/memory.max", std::to_string(2000 * kMb) + "\n");
  Put("cgroup/user.slice/job/task/memory.current", std::to_string(100 * kMb) + "\n");
  // The task's own group has 2000 - 100 = 1900 MB left and the job above it has no limit, so the
  // slice's 300 MB decide.
  EXPECT_EQ(GroupRoom(Sources), 300 * kMb) << "the parent's 1000 MB less its 700 MB in use";
  // The own group's limit when it is the tightest.
  Put("cgroup/user.slice/job/task/memory.max", std::to_string(150 * kMb) + "\n");
  // 150 - 100 = 50 MB, now less than the slice's 300.
  EXPECT_EQ(GroupRoom(Sources), 50 * kMb);
  // A group over its limit has no room at all.
  Put("cgroup/user.slice/job/task/memory.current", std::to_string(151 * kMb) + "\n");
  // The sizes are unsigned, so 150 - 151 must be held at zero; wrapped around, it would look like
  // almost endless room.
  EXPECT_EQ(GroupRoom(Sources), 0u);
}

TEST_F(ControlGroups, Version1ReadsTheMemoryControllersGroups) {
  // The line is picked by "memory" in its list of controllers, which it may share with others. The
  // systemd line and the version 2 line do not apply.
  Put("self-cgroup", "9:name=systemd:/\n4:cpu,memory:/jobs/42\n0::/\n");
  // The largest multiple of 4096 in a signed 64-bit number, which is how version 1 writes "no
  // limit". The job's 512 - 12 = 500 MB are the least room.
  Put("cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  Put("cgroup/memory/memory.usage_in_bytes", std::to_string(3000 * kMb) + "\n");
  Put("cgroup/memory/jobs/42/memory.limit_in_bytes", std::to_string(512 * kMb) + "\n");
  Put("cgroup/memory/jobs/42/memory.usage_in_bytes", std::to_string(12 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 500 * kMb);
}

TEST_F(ControlGroups, NoLimitAnywhereIsNoRoomToCheck) {
  // An empty result means there is nothing to check against, which is not the same as the zero of
  // a group that is full.
  EXPECT_EQ(GroupRoom(Sources), std::nullopt) << "no file at all";
  Put("self-cgroup", "0::/a\n");
  Put("cgroup/a/memory.max", "max\n");
  Put("cgroup/a/memory.current", "12345\n");
  EXPECT_EQ(GroupRoom(Sources), std::nullopt);
  // A path from another namespace names nothing here: only the root counts.
  Put("self-cgroup", "0::/../../elsewhere\n");
  // The root has no usage file here, and its whole limit counts as room.
  Put("cgroup/memory.max", std::to_string(64 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 64 * kMb);
}

// Every worker holds a world at once, and each one's stack and heap count against the limits
// on address space: eight threads need eight of them, not one.
TEST(MemoryCheck, CountsEveryWorkerThreadAtOnce) {
  const TBatchPlan Plan = ParseArguments({"--agents", "1000000", "--runs", "8"});
  const std::uint64_t World = WorldBytes(1000000, 10, TArea{}, false);
  // A worker needs its world, its thread's share and 64 MB; the other 64 MB are counted once for
  // the process, as the eight-worker sum further down shows.
  const std::uint64_t One = World + ThreadBytes() + 64 * kMb + 64 * kMb;
  TMemoryRoom Room;
  Room.Address = One;
  EXPECT_NO_THROW(CheckMemory(Plan, 1, Room));
  // Room for exactly one worker, so a second must be refused.
  EXPECT_THROW(CheckMemory(Plan, 2, Room), TUsageError);
  Room.Address = 8 * (World + ThreadBytes() + 64 * kMb) + 64 * kMb;
  EXPECT_NO_THROW(CheckMemory(Plan, 8, Room));
  // Sixteen jobs for eight runs need no more than eight workers, so the same room is enough.
  EXPECT_NO_THROW(CheckMemory(Plan, 16, Room)) << "no more workers than runs";
  try {
    // Room for the eight worlds to the byte, but without the 64 MB for the process, so it is
    // refused.
    CheckMemory(Plan, 8, TMemoryRoom{8 * World, std::nullopt, std::nullopt});
    FAIL() << "accepted";
  } catch (const TUsageError& Error) {
    EXPECT_EQ(
        std::string(Error.what())
            .rfind("a world of 1000000 agents on 404x404 pixels at cell size 10 needs about ", 0),
        0u)
        << Error.what();
    // The message also gives the number of worlds held together, which tells the user that fewer
    // jobs would help.
    EXPECT_NE(std::string(Error.what()).find("(8 at once with --jobs: "), std::string::npos);
  }
  // The system's memory counts the worlds alone: stacks and heaps are barely touched.
  EXPECT_NO_THROW(
      CheckMemory(Plan, 8, TMemoryRoom{8 * World + 64 * kMb, std::nullopt, std::nullopt}));
}
