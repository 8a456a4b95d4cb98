#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace enclave::batch {

// What a second signal does, on the signal thread, while the main thread may be anywhere: it
// is given whatever the program has registered, and ends the program.
class TEnding {
 public:
  using TEnd = std::function<void(int Signal)>;

  // For the signal thread: runs the registered end, or ends plainly, and never returns.
  [[noreturn]] void End(int Signal);
  // For the main thread: what End does from now on (nothing when empty).
  void Register(TEnd End);

 private:
  std::mutex Lock_;
  TEnd End_;
};

// Registers an end for as long as it lives.
class TEndingScope {
 public:
  TEndingScope(TEnding& Ending, TEnding::TEnd End) : Ending_(Ending) {
    Ending_.Register(std::move(End));
  }
  TEndingScope(const TEndingScope&) = delete;
  TEndingScope& operator=(const TEndingScope&) = delete;
  ~TEndingScope() { Ending_.Register({}); }

 private:
  TEnding& Ending_;
};

}  // namespace enclave::batch
