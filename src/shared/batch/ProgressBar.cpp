/*
 * Draws a progress line over itself on a terminal. Show decides whether a redraw is due and which
 * text fits: StepLine when there are no more runs than jobs, else Line. Both estimate the time
 * left from the share done and the seconds elapsed, and take no terminal, so they can be called
 * without one. Shown_ records whether a line stands there for Clear to remove.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace enclave::batch {

std::string TProgressBar::Line(const TProgress& Progress, double Elapsed) {
  // Steps are the finer measure, runs the fallback; with neither there is nothing to do and the
  // bar is full, which also avoids a division by zero.
  const double Fraction =
      Progress.Steps > 0
          ? static_cast<double>(Progress.StepsDone) / static_cast<double>(Progress.Steps)
          : (Progress.Runs > 0
                 ? static_cast<double>(Progress.RunsDone) / static_cast<double>(Progress.Runs)
                 : 1.0);
  constexpr int kWidth = 30;
  // Half done gives 15 marks, and resize fills the other 15 places with dots.
  std::string Bar(static_cast<std::size_t>(Fraction * kWidth), '#');
  Bar.resize(kWidth, '.');
  std::string Left = "--:--";
  // Too little is done for an estimate before this, and a share of zero would divide by zero.
  if (Fraction > 0.001) {
    // Elapsed / Fraction is the expected total: 30 s at a quarter done makes 120 s, so 90 s are
    // left, shown as "1:30".
    const long Seconds = std::lround(Elapsed / Fraction - Elapsed);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%ld:%02ld", Seconds / 60, Seconds % 60);
    Left = Text;
  }
  char Text[160];
  std::snprintf(Text, sizeof Text, "[%s] %lld/%lld runs %3d%%  ETA %s", Bar.c_str(),
                static_cast<long long>(Progress.RunsDone), static_cast<long long>(Progress.Runs),
                static_cast<int>(Fraction * 100), Left.c_str());
  return Text;
}

namespace {

// A count, 1234567, as "1,234,567".
std::string Grouped(std::int64_t Count) {
  const std::string Digits = std::to_string(Count);
  std::string Text;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    // A comma goes where a multiple of three digits remains: in 1234567, before the 2 and the 5.
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += ',';
    Text += Digits[I];
  }
  return Text;
}

}  // namespace

std::string TProgressBar::Duration(double Seconds) {
  const long Whole = std::lround(std::max(Seconds, 0.0));
  if (Whole < 60) return std::to_string(Whole) + " s";
  // Rounded before the unit is chosen, so 3,599 s becomes 60 minutes and reads "1 h 00 min", never
  // "60 min".
  const long Minutes = std::lround(static_cast<double>(Whole) / 60);
  if (Minutes < 60) return std::to_string(Minutes) + " min";
  char Text[48];
  std::snprintf(Text, sizeof Text, "%ld h %02ld min", Minutes / 60, Minutes % 60);
  return Text;
}

std::string TProgressBar::StepLine(const TProgress& Progress, double Elapsed) {
  const double Fraction = Progress.Steps > 0 ? static_cast<double>(Progress.StepsDone) /
                                                   static_cast<double>(Progress.Steps)
                                             : 1.0;
  std::string Text;
  if (Progress.Runs == 1) {
    Text = "run 1/1";
  } else {
    Text = "runs " + std::to_string(Progress.RunsDone) + "/" + std::to_string(Progress.Runs);
  }
  Text += (Progress.Runs == 1 ? "  step " : "  steps ") + Grouped(Progress.StepsDone) + "/" +
          Grouped(Progress.Steps) + "  " +
          std::to_string(Progress.Steps > 0 ? Progress.StepsDone * 100 / Progress.Steps : 100) +
          "%  ETA ";
  // The steps so far, setup included, at the pace they went.
  Text += Progress.StepsDone > 0 && Progress.Steps > 0 ? Duration(Elapsed / Fraction - Elapsed)
                                                       : std::string("--");
  return Text;
}

void TProgressBar::Show(const TProgress& Progress, bool Final, TClock::time_point Now) {
  if (Shown_ && !Final && Now - LastDrawn_ < kInterval) return;
  LastDrawn_ = Now;
  const double Elapsed = std::chrono::duration<double>(Now - Start_).count();
  // Nothing to do when the terminal is gone: the bar is only a courtesy.
  const bool ByStep = Progress.Runs > 0 && Progress.Runs <= Jobs_;
  // The return goes back to the line's start, and the escape erases what a longer earlier line
  // left behind.
  std::fprintf(Terminal_, "\r%s \033[K",
               (ByStep ? StepLine(Progress, Elapsed) : Line(Progress, Elapsed)).c_str());
  std::fflush(Terminal_);
  Shown_ = true;
}

void TProgressBar::Clear() {
  if (Shown_) std::fputs("\r\033[K", Terminal_);
  std::fflush(Terminal_);
  Shown_ = false;
}

}  // namespace enclave::batch
