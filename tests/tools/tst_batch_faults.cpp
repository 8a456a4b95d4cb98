// The real enclave-batch under faults: outputs it cannot write, signals, resource limits.
// Whatever goes wrong, it must say so in one line with a non-zero status and leave no
// temporary file behind.

#include <algorithm>
#include <csignal>
#include <fstream>

#include "BatchProcess.h"
#include "CsvTable.h"

using namespace batch_test;

namespace {

// Placeholders in the arguments: the test's directory.
std::vector<std::string> InDir(const fs::path& Dir, std::vector<std::string> Arguments) {
  for (std::string& Word : Arguments) {
    if (Word.rfind("DIR/", 0) == 0) Word = (Dir / Word.substr(4)).string();
  }
  return Arguments;
}

struct TOutputCase {
  const char* Name;
  std::vector<std::string> Arguments;
  TStdout Stdout;
  int Status;
  const char* MessageStart;  // after "enclave-batch: "
};

void PrintTo(const TOutputCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UnwritableOutput : public BatchProcess, public testing::WithParamInterface<TOutputCase> {};

const std::vector<std::string> kSmall = {"--steps", "3", "--seed", "1", "--quiet"};

std::vector<std::string> Small(std::vector<std::string> More) {
  More.insert(More.begin(), kSmall.begin(), kSmall.end());
  return More;
}

}  // namespace

TEST_P(UnwritableOutput, EndsWithOneLineAndNoFileLeft) {
  const TOutputCase& Case = GetParam();
  EXPECT_EQ(Run(InDir(Dir, Case.Arguments), {Case.Stdout, false, {}, {}, {}}), Case.Status);
  const std::string Message = Errors();
  EXPECT_EQ(Message.rfind(std::string("enclave-batch: ") + Case.MessageStart, 0), 0u) << Message;
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
  EXPECT_TRUE(NoTemporaryFile());
  EXPECT_FALSE(fs::exists(Dir / "w.png")) << "no picture of a failed run";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableOutput,
    testing::Values(
        TOutputCase{"CsvToAFullDevice", Small({"--out", "/dev/full"}), TStdout::File, 1,
                    "writing \"/dev/full\" failed: No space left on device"},
        TOutputCase{"StandardOutputFull", Small({}), TStdout::Full, 1,
                    "writing standard output failed: No space left on device"},
        TOutputCase{"StandardOutputClosed", Small({}), TStdout::Closed, 1,
                    "writing standard output failed: Bad file descriptor"},
        TOutputCase{"StandardOutputClosedWithPng", Small({"--png", "DIR/w.png"}), TStdout::Closed,
                    1, "writing standard output failed: Bad file descriptor"},
        TOutputCase{"PngToAFullDevice", Small({"--out", "DIR/rows.csv", "--png", "/dev/full"}),
                    TStdout::File, 1, "writing \"/dev/full\" failed: No space left on device"},
        TOutputCase{"HelpIntoAFullOutput",
                    {"--help"},
                    TStdout::Full,
                    1,
                    "writing standard output failed: No space left on device"},
        TOutputCase{"HelpIntoAClosedOutput",
                    {"--help"},
                    TStdout::Closed,
                    1,
                    "writing standard output failed: Bad file descriptor"},
        TOutputCase{"VersionIntoAFullOutput",
                    {"--version"},
                    TStdout::Full,
                    1,
                    "writing standard output failed"},
        TOutputCase{"PngAndCsvTheSameFile", Small({"--out", "DIR/w.png", "--png", "DIR/w.png"}),
                    TStdout::File, 2, "--png: names the same file as --out"},
        TOutputCase{"PngToStandardOutputBesideTheRows", Small({"--png", "/dev/stdout"}),
                    TStdout::File, 2, "--png: names standard output"}),
    [](const testing::TestParamInfo<TOutputCase>& Info) { return std::string(Info.param.Name); });

// Pieces of the argument table above that need files made first.
class Outputs : public BatchProcess {};

TEST_F(Outputs, LinkLoopIsAnError) {
  fs::create_symlink("loop2", Dir / "loop");
  fs::create_symlink("loop", Dir / "loop2");
  EXPECT_EQ(Run(Small({"--out", (Dir / "loop").string()})), 2);
  EXPECT_NE(Errors().find("Too many levels of symbolic links"), std::string::npos) << Errors();
}

TEST_F(Outputs, DanglingLinkIsWrittenThroughAndStaysALink) {
  fs::create_symlink("target.csv", Dir / "link.csv");
  ASSERT_EQ(Run(Small({"--out", (Dir / "link.csv").string()})), 0) << Errors();
  EXPECT_TRUE(fs::is_symlink(Dir / "link.csv"));
  ExpectWholeRows(Read(Dir / "target.csv"));
}

// Two names for one file, spelled differently and none of them existing yet: refused before
// anything runs, so that no output takes another's place. "REL/" is the test's directory as a
// relative name.
TEST_F(Outputs, TwoNamesForOneFileAreRefusedBeforeAnythingRuns) {
  fs::create_directory(Dir / "sub");
  fs::create_symlink("target.svg", Dir / "dangling.svg");
  const std::string Relative = fs::relative(Dir).string();
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {Small({"--out", "DIR/./x.png", "--png", "DIR/x.png"}),
       "--png: names the same file as --out"},
      {Small({"--out", "DIR/y.gif", "--gif", "DIR/./y.gif"}),
       "--gif: names the same file as --out"},
      {Small({"--summary", "--out", "DIR/s.svg", "--plot", "REL/s.svg"}),
       "--plot: names the same file as --out"},
      {Small({"--out", "DIR/z.svg", "--plot", "DIR/sub/../z.svg"}),
       "--plot: names the same file as --out"},
      {Small({"--out", "DIR/target.svg", "--plot", "DIR/dangling.svg"}),
       "--plot: names the same file as --out"},
      {Small({"--out", "DIR/w.csv", "--png", "DIR/p.png", "--plot", "DIR/sub/../p.png"}),
       "--plot: names the same file as --png"},
      {{"--merge", "--out", "DIR/sub/../a.csv", "DIR/a.csv"}, "is the shard file"},
      {{"--summarize", "--out", "REL/a.csv", "DIR/a.csv"}, "which the summary reads"},
      {{"--summarize", "--out", "DIR/sub/../s.svg", "--plot", "DIR/s.svg", "DIR/a.csv"},
       "--plot: names the same file as --out"},
  };
  for (TCase Case : Cases) {
    std::ofstream(Dir / "a.csv") << "an input that must be kept\n";
    for (std::string& Word : Case.Arguments) {
      if (Word.rfind("REL/", 0) == 0) Word = Relative + "/" + Word.substr(4);
    }
    const std::vector<std::string> Arguments = InDir(Dir, Case.Arguments);
    EXPECT_EQ(Run(Arguments), 2) << Arguments[Arguments.size() - 1];
    const std::string Message = Errors();
    EXPECT_EQ(Message.rfind("enclave-batch: ", 0), 0u) << Message;
    EXPECT_NE(Message.find(Case.Message), std::string::npos) << Message;
    EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
    EXPECT_EQ(Read(Dir / "a.csv"), "an input that must be kept\n");
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"a.csv", "dangling.svg", "stderr", "stdout", "sub"}));
    // What a case wrongly wrote must not hide the next one's.
    for (const std::string& Name : Files()) {
      if (Name != "a.csv" && Name != "dangling.svg" && Name != "sub" && Name.rfind("std", 0) != 0)
        fs::remove(Dir / Name);
    }
  }
}

TEST_F(Outputs, LongestNameTheSystemAllowsWorks) {
  const std::string Name(255, 'x');
  ASSERT_EQ(Run(Small({"--out", (Dir / Name).string()})), 0) << Errors();
  ExpectWholeRows(Read(Dir / Name));
  EXPECT_TRUE(NoTemporaryFile());
}

TEST_F(Outputs, PngNameThatIsNotUtf8IsTheFileWritten) {
  const std::string Name = "w\xff\xfe.png";
  ASSERT_EQ(Run(Small({"--out", (Dir / "rows.csv").string(), "--png", (Dir / Name).string()})), 0)
      << Errors();
  EXPECT_EQ(Files(), (std::vector<std::string>{"rows.csv", "stderr", "stdout", Name}));
}

TEST_F(Outputs, ClosedPipeStopsTheSweepAtOnce) {
  // With SIGPIPE ignored the program sees the broken pipe as a failed write and must stop
  // there, long before the hundred million steps it was asked for.
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Pipe[1], 1);
    close(Pipe[0]);
    signal(SIGPIPE, SIG_IGN);
    const int Err = open((Dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Err, 2);
    execl(ENCLAVE_BATCH_BINARY, ENCLAVE_BATCH_BINARY, "--steps", "100000000", "--seed", "1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(Pipe[1]);
  char Line[256];
  ASSERT_GT(read(Pipe[0], Line, sizeof Line), 0);
  close(Pipe[0]);
  EXPECT_EQ(Wait(Child).Status, 1);
  EXPECT_EQ(Errors(), "enclave-batch: writing standard output failed: Broken pipe\n");
}

// Signals: the rows so far are kept whole, no temporary file stays, and the status says which.
struct TSignalCase {
  const char* Name;
  int Signal;
  bool Twice;
  int Status;
};

void PrintTo(const TSignalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Signals : public BatchProcess, public testing::WithParamInterface<TSignalCase> {};

TEST_P(Signals, KeepTheCompleteRowsAndNoTemporaryFile) {
  const TSignalCase& Case = GetParam();
  const fs::path Out = Dir / "long.csv";
  const pid_t Child =
      Start({"--steps", "100000000", "--seed", "3", "--quiet", "--out", Out.string()});
  ASSERT_TRUE(WaitForRows("long.csv"));
  kill(Child, Case.Signal);
  if (Case.Twice) kill(Child, Case.Signal == SIGINT ? SIGTERM : SIGINT);
  // Two signals close together may reach the program in either order; the first decides.
  const int Status = Wait(Child).Status;
  if (Case.Twice) {
    EXPECT_TRUE(Status == 130 || Status == 143) << Status;
  } else {
    EXPECT_EQ(Status, Case.Status);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.csv", "stderr", "stdout"}));
  ExpectWholeRows(Read(Out));
}

INSTANTIATE_TEST_SUITE_P(Table, Signals,
                         testing::Values(TSignalCase{"Interrupt", SIGINT, false, 130},
                                         TSignalCase{"Terminate", SIGTERM, false, 143},
                                         TSignalCase{"HangUp", SIGHUP, false, 129},
                                         TSignalCase{"InterruptTwice", SIGINT, true, 130},
                                         TSignalCase{"TerminateThenInterrupt", SIGTERM, true, 143}),
                         [](const testing::TestParamInfo<TSignalCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// A world of half a million agents takes a long while to set up and to step (a second or
// more in a debug build): an interrupt must end the program in either, and keep the rows of the
// steps already done. That the setup or step is cut short rather than waited for is
// StopFlag's test, which counts what the world draws after the request instead of timing it.
struct TLargeInterruptCase {
  const char* Name;
  const char* Progress;    // what the progress bar shows when the signal comes
  std::size_t FewestRows;  // the rows of the steps done by then
};

void PrintTo(const TLargeInterruptCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LargeWorldInterrupt : public BatchProcess,
                            public testing::WithParamInterface<TLargeInterruptCase> {};

TEST_P(LargeWorldInterrupt, EndsWithTheCompleteRows) {
  const fs::path Out = Dir / "large.csv";
  const pid_t Child =
      StartOnTerminal({"--agents", "500000", "--cell-size", "2", "--area", "1400x1400", "--steps",
                       "1000", "--every", "1", "--seed", "3", "--out", Out.string()});
  EXPECT_TRUE(TerminalShows(GetParam().Progress)) << ReadTerminal();
  kill(Child, SIGINT);
  EXPECT_EQ(Wait(Child).Status, 130);
  EXPECT_TRUE(NoTemporaryFile());
  const std::string Rows = Read(Out);
  ExpectWholeRows(Rows);
  // The rows are steps 0, 1, 2, ... with none missing and none half-made.
  const csv_test::TCsvTable Table(Rows);
  EXPECT_GE(Table.Rows.size(), GetParam().FewestRows);
  for (std::size_t Row = 0; Row < Table.Rows.size(); ++Row)
    EXPECT_EQ(Table.At(Row, "step"), std::to_string(Row)) << csv_test::JoinFields(Table.Rows[Row]);
}

INSTANTIATE_TEST_SUITE_P(Table, LargeWorldInterrupt,
                         testing::Values(TLargeInterruptCase{"DuringSetup", "step 0/", 0},
                                         TLargeInterruptCase{"WhileStepping", "step [1-9]", 2}),
                         [](const testing::TestParamInfo<TLargeInterruptCase>& Info) {
                           return std::string(Info.param.Name);
                         });

TEST_F(Outputs, InterruptIgnoredAtStartStaysIgnored) {
  const pid_t Child =
      Start({"--steps", "2000", "--seed", "3", "--quiet", "--out", (Dir / "rows.csv").string()},
            {TStdout::File, true, {}, {}, {}});
  ASSERT_TRUE(WaitForRows("rows.csv"));
  kill(Child, SIGINT);
  EXPECT_EQ(Wait(Child).Status, 0);
  const std::string Rows = Read(Dir / "rows.csv");
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), '\n'), 1 + 2001);
}

// Resource limits: the program must refuse or fail cleanly, never abort.
class Limits : public BatchProcess {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "sanitizer builds reserve terabytes of address space";
    BatchProcess::SetUp();
  }
};

TEST_F(Limits, WorldTooLargeForTheMemoryIsRefusedBeforeItIsBuilt) {
  const TExit Exit = Wait(Start({"--agents", "10000000", "--area", "40000x40000", "--cell-size",
                                 "2", "--steps", "1", "--out", (Dir / "rows.csv").string()},
                                {TStdout::File, false, rlim_t{1} << 30, {}, {}}));
  EXPECT_EQ(Exit.Status, 2);
  EXPECT_EQ(Errors().rfind("enclave-batch: a world of 10000000 agents on 40000x40000 pixels", 0),
            0u)
      << Errors();
  EXPECT_EQ(Files(), (std::vector<std::string>{"stderr", "stdout"}));
}

TEST_F(Limits, ThreadThatCannotStartEndsWithStatusOne) {
  // A thread's stack is taken from RLIMIT_STACK; a stack larger than the address space left
  // makes every new thread fail.
  const TExit Exit = Wait(Start(Small({"--out", (Dir / "rows.csv").string()}),
                                {TStdout::File, false, rlim_t{1} << 30, rlim_t{2} << 30, {}}));
  EXPECT_EQ(Exit.Status, 1);
  const std::string Message = Errors();
  EXPECT_EQ(Message.rfind("enclave-batch: cannot start", 0), 0u) << Message;
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1);
  EXPECT_TRUE(NoTemporaryFile());
}

TEST_F(Limits, MemoryStaysFlatOverManyRuns) {
  const auto Peak = [&](const char* Runs) {
    const TExit Exit =
        Wait(Start({"--agents", "50", "--area", "120x120", "--runs", Runs, "--steps", "40",
                    "--seed", "1", "--jobs", "2", "--out", (Dir / "rows.csv").string()}));
    EXPECT_EQ(Exit.Status, 0) << Errors();
    return Exit.PeakKbytes;
  };
  const long Short = Peak("20");
  const long Long = Peak("4000");  // 200 times the rows
  EXPECT_LT(Long, Short + 8 * 1024)
      << "peak " << Short << " kB for 20 runs, " << Long << " kB for 4000";
}

// A second signal while a slow world steps ends the program at once, yet keeps every row
// completed so far: here all of the fast first run, and the slow one's rows up to its step.
// The first signal now cuts the step short within milliseconds too, so the second follows it
// at once to meet the program still stopping; should the first have ended it already, its
// own message stands and the rows must be the same.
TEST_F(Outputs, SecondSignalDuringASlowStepKeepsEveryCompletedRow) {
  const fs::path Out = Dir / "rows.csv";
  // Run 0 is quick, and writes several times what the output buffers; run 1, of 400,000 agents
  // beside it, takes seconds to set up and to step. The progress bar on the terminal says when
  // run 0 is done, its last rows still in the program's buffers.
  const pid_t Child = StartOnTerminal({"--agents", "50,400000", "--steps", "4000", "--jobs", "2",
                                       "--seed", "1", "--out", Out.string()});
  if (!TerminalShows("runs 1/2"))
    FAIL() << "the progress never showed run 0 done: " << ReadTerminal();
  kill(Child, SIGINT);
  kill(Child, SIGINT);
  EXPECT_EQ(Wait(Child).Status, 130);
  // The terminal ends a line in "\r\n".
  const std::string Shown = ReadTerminal();
  EXPECT_TRUE(
      Shown.ends_with("enclave-batch: stopped; the rows completed so far are written\r\n") ||
      Shown.ends_with("enclave-batch: interrupted; the rows completed so far are written\r\n"))
      << Shown;
  EXPECT_EQ(std::count(Shown.begin(), Shown.end(), '\n'), 1) << Shown;
  EXPECT_EQ(Files(), (std::vector<std::string>{"rows.csv", "stdout"}));
  const std::string Text = Read(Out);
  ExpectWholeRows(Text);
  std::istringstream Lines(Text);
  std::string Line;
  std::getline(Lines, Line);
  long Row = 0;
  while (std::getline(Lines, Line)) {
    const long Run = Row <= 4000 ? 0 : 1;
    const long Step = Run == 0 ? Row : Row - 4001;
    const std::string Start = Run == 0 ? "0,0,1,50," : "1,0,1,400000,";
    EXPECT_EQ(Line.rfind(Start, 0), 0u) << Line;
    EXPECT_EQ(Line.rfind(Start + "10,none,37.5,404,404," + std::to_string(Step) + ",", 0), 0u)
        << Line;
    ++Row;
  }
  EXPECT_GE(Row, 4001) << "every row of the first run";
}
