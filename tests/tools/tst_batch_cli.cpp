// Drives the built enclave-batch: exit status, files left behind, interruption.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BatchProcess.h"

namespace fs = std::filesystem;

namespace {

// The program in a fresh directory of its own.
class BatchCli : public batch_test::BatchProcess {};

}  // namespace

TEST_F(BatchCli, BadInputExitsWithStatusTwoAndLeavesNoFile) {
  const std::string Out = (Dir / "out.csv").string();
  EXPECT_EQ(Run({"--agents", "0", "--out", Out}), 2);
  EXPECT_EQ(Run({"--out", Out, "--agents", "400..", "--quiet"}), 2);
  EXPECT_EQ(Run({"--out", Out, "--bogus"}), 2);
  EXPECT_EQ(Run({"--out", (Dir / "missing" / "out.csv").string()}), 2);
  EXPECT_EQ(Run({"--out", Dir.string()}), 2) << "a directory is not a file to write";
  const std::string Message = Read(Dir / "stderr");
  EXPECT_EQ(Message.rfind("enclave-batch: --out: cannot write", 0), 0u) << Message;
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"stderr", "stdout"}));
  EXPECT_EQ(Read(Dir / "stdout"), "");
}

TEST_F(BatchCli, FileOutputMatchesStandardOutputWhateverTheJobs) {
  const std::vector<std::string> Sweep = {"--threshold", "2..3",   "--runs", "2",      "--steps",
                                          "12",          "--seed", "7",      "--quiet"};
  auto With = [&Sweep](std::vector<std::string> More) {
    More.insert(More.begin(), Sweep.begin(), Sweep.end());
    return More;
  };
  ASSERT_EQ(Run(With({"--jobs", "1", "--out", (Dir / "one.csv").string()})), 0);
  ASSERT_EQ(Run(With({"--jobs", "2", "--out", (Dir / "two.csv").string()})), 0);
  ASSERT_EQ(Run(With({"--jobs", "2"})), 0);
  const std::string One = Read(Dir / "one.csv");
  EXPECT_EQ(std::count(One.begin(), One.end(), '\n'), 1 + 4 * 13);
  EXPECT_EQ(Read(Dir / "two.csv"), One);
  EXPECT_EQ(Read(Dir / "stdout"), One);
  EXPECT_EQ(Read(Dir / "stderr"), "") << "no progress bar when standard error is a file";
  EXPECT_EQ(Files(), (std::vector<std::string>{"one.csv", "stderr", "stdout", "two.csv"}));
}

TEST_F(BatchCli, OutputThroughALinkOrIntoAPipeKeepsThem) {
  // A link still leads to the file, which now holds the rows, readable as a new file would be.
  fs::path Real = Dir / "real.csv";
  std::ofstream(Real) << "old\n";
  fs::create_symlink("real.csv", Dir / "link.csv");
  ASSERT_EQ(Run({"--steps", "3", "--seed", "1", "--out", (Dir / "link.csv").string()}), 0);
  EXPECT_TRUE(fs::is_symlink(Dir / "link.csv"));
  const std::string Rows = Read(Real);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), '\n'), 1 + 4);
  EXPECT_TRUE((fs::status(Real).permissions() & fs::perms::owner_read) != fs::perms::none)
      << "the owner may not read it";

  // A pipe (like a device) is written in place, never replaced by a file.
  const fs::path Pipe = Dir / "pipe";
  ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
  std::string Received;
  std::thread Reader([&] { Received = Read(Pipe); });
  const int Status = Run({"--steps", "3", "--seed", "1", "--out", Pipe.string()});
  // A program that never opened the pipe leaves the reader waiting for a writer: one that
  // comes and goes at once ends its wait, so that the test fails instead of hanging.
  const int Writer = open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (Writer >= 0) close(Writer);
  Reader.join();
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Received, Rows);
  EXPECT_TRUE(fs::is_fifo(Pipe)) << "the pipe was replaced";
}

TEST_F(BatchCli, PngHoldsTheWholeDrawingArea) {
  ASSERT_EQ(
      Run({"--steps", "5", "--seed", "1", "--area", "300x200", "--png", (Dir / "w.png").string()}),
      0);
  const std::string Png = Read(Dir / "w.png");
  ASSERT_GE(Png.size(), 24u);
  EXPECT_EQ(Png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The header chunk gives the width and height, big-endian.
  const auto Word = [&Png](std::size_t At) {
    return (static_cast<unsigned char>(Png[At]) << 24) |
           (static_cast<unsigned char>(Png[At + 1]) << 16) |
           (static_cast<unsigned char>(Png[At + 2]) << 8) | static_cast<unsigned char>(Png[At + 3]);
  };
  EXPECT_EQ(Word(16), 300u);
  EXPECT_EQ(Word(20), 200u);
}

TEST_F(BatchCli, InterruptKeepsTheCompleteRowsWrittenSoFar) {
  const fs::path Out = Dir / "long.csv";
  const pid_t Child =
      Start({"--steps", "100000000", "--seed", "3", "--quiet", "--out", Out.string()});
  ASSERT_TRUE(WaitForRows("long.csv")) << "no rows reached the temporary file";
  kill(Child, SIGINT);
  EXPECT_EQ(Wait(Child).Status, 130);
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.csv", "stderr", "stdout"}))
      << "no temporary file left";
  const std::string Text = Read(Out);
  // Every line is whole and the steps follow one another from 0.
  batch_test::ExpectWholeRows(Text);
  const csv_test::TCsvTable Table(Text);
  ASSERT_FALSE(Table.Rows.empty());
  for (std::size_t Row = 0; Row < Table.Rows.size(); ++Row) {
    const std::string Line = csv_test::JoinFields(Table.Rows[Row]);
    EXPECT_EQ(Line.rfind("0,0,3,1200,10,none,37.5,404,404," + std::to_string(Row) + ",", 0), 0u)
        << Line;
  }
}
