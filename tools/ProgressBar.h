#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "BatchRunner.h"

namespace enclave::batch {

// Redraws one line on a terminal: bar, runs done and the time left. However often it is asked,
// it redraws at most every kInterval, and always for the final state.
class TProgressBar {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit TProgressBar(std::FILE* Terminal, TClock::time_point Start = TClock::now())
      : Terminal_(Terminal), Start_(Start) {}

  void Show(const TProgress& Progress, bool Final, TClock::time_point Now = TClock::now());
  // Removes the line, if one was drawn.
  void Clear();

  // The line for Progress at Elapsed seconds, without the terminal's control characters.
  static std::string Line(const TProgress& Progress, double Elapsed);

 private:
  std::FILE* Terminal_;
  TClock::time_point Start_;
  TClock::time_point LastDrawn_{};
  bool Shown_ = false;
};

}  // namespace enclave::batch
