#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "BatchRunner.h"

namespace enclave::batch {

// Redraws one line on a terminal: bar, runs done and the time left; or, when every run has a
// job of its own (one long run, say), the steps done, which move where the runs do not.
// However often it is asked, it redraws at most every kInterval, and always for the final state.
class TProgressBar {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  // Jobs: the runs that go on at once.
  explicit TProgressBar(std::FILE* Terminal, TClock::time_point Start = TClock::now(), int Jobs = 1)
      : Terminal_(Terminal), Start_(Start), Jobs_(Jobs) {}

  void Show(const TProgress& Progress, bool Final, TClock::time_point Now = TClock::now());
  // Removes the line, if one was drawn.
  void Clear();

  // The line for Progress at Elapsed seconds, without the terminal's control characters.
  static std::string Line(const TProgress& Progress, double Elapsed);
  // The line counting steps, as "run 1/1  step 12,000/100,000  12%  ETA 3 min".
  static std::string StepLine(const TProgress& Progress, double Elapsed);
  // A time left as "45 s", "3 min" or "2 h 05 min".
  static std::string Duration(double Seconds);

 private:
  std::FILE* Terminal_;
  TClock::time_point Start_;
  int Jobs_;
  TClock::time_point LastDrawn_{};
  bool Shown_ = false;
};

}  // namespace enclave::batch
