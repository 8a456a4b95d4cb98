// The progress bar on the terminal: how often it redraws, at the clock it is given, and the
// lines it shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "BatchRunner.h"
#include "ProgressBar.h"

using namespace enclave;
using namespace enclave::batch;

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

// One long run, or a few on as many jobs: the runs done stand still for hours, so the line
// counts the steps, with their share and the time left at their pace.
TEST(ProgressBar, StepLineCountsStepsWithTheirShareAndTimeLeft) {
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
  const std::pair<double, const char*> Cases[] = {
      {0, "0 s"},           {-3, "0 s"},          {59.4, "59 s"},
      {60, "1 min"},        {150, "3 min"},       {3569, "59 min"},
      {3600, "1 h 00 min"}, {7500, "2 h 05 min"}, {90000, "25 h 00 min"}};
  for (const auto& [Seconds, Text] : Cases) EXPECT_EQ(TProgressBar::Duration(Seconds), Text);
}

// Which line the terminal gets: steps while every run has a job, runs once they queue.
TEST(ProgressBar, CountsStepsOnlyWhileNoRunWaitsForAJob) {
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
    Bar.Show(Case.Progress, true, Start + std::chrono::seconds(1));
    std::rewind(Terminal);
    char Text[200] = {};
    const std::size_t Read = std::fread(Text, 1, sizeof Text - 1, Terminal);
    std::fclose(Terminal);
    EXPECT_EQ(std::string(Text, Read).rfind(std::string("\r") + Case.Starts, 0), 0u)
        << Case.Jobs << " jobs: " << std::string(Text, Read);
  }
}
