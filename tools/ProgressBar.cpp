/*
 * Draws progress by writing over the same terminal line. Show drops calls that come too soon after
 * the last drawing, gets the text from Line and sets Shown_, which Clear reads to decide whether
 * there is a line to erase.
 */
#include "ProgressBar.h"

#include <cmath>

namespace enclave::batch {

std::string TProgressBar::Line(const TProgress& Progress, double Elapsed) {
  const double Fraction =
      Progress.Steps > 0
          ? static_cast<double>(Progress.StepsDone) / static_cast<double>(Progress.Steps)
          : (Progress.Runs > 0
                 ? static_cast<double>(Progress.RunsDone) / static_cast<double>(Progress.Runs)
                 : 1.0);
  constexpr int kWidth = 30;
  std::string Bar(static_cast<std::size_t>(Fraction * kWidth), '#');
  Bar.resize(kWidth, '.');
  std::string Left = "--:--";
  // Near the start the fraction is too small to divide by, so the time left stays unknown. After
  // that a steady pace is assumed: 30 s at a quarter done gives 30 / 0.25 - 30 = 90 s, shown as
  // 1:30.
  if (Fraction > 0.001) {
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

void TProgressBar::Show(const TProgress& Progress, bool Final, TClock::time_point Now) {
  if (Shown_ && !Final && Now - LastDrawn_ < kInterval) return;
  LastDrawn_ = Now;
  const double Elapsed = std::chrono::duration<double>(Now - Start_).count();
  // Nothing to do when the terminal is gone: the bar is only a courtesy.
  std::fprintf(Terminal_, "\r%s \033[K", Line(Progress, Elapsed).c_str());
  std::fflush(Terminal_);
  Shown_ = true;
}

void TProgressBar::Clear() {
  if (Shown_) std::fputs("\r\033[K", Terminal_);
  std::fflush(Terminal_);
  Shown_ = false;
}

}  // namespace enclave::batch
