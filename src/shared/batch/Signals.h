#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace enclave::batch {

// Turns SIGINT, SIGTERM and SIGHUP into a request to stop: they are blocked in every thread
// and a thread of its own waits for them. The first sets Stop; a second of any of them calls
// Hurry on that thread, which must end the program. A signal that was ignored when the
// program started (SIGINT for a background job of a script) stays ignored. Hurry is given
// the first signal, which decides the exit status.
// Construct it before starting any other thread, so that they all inherit the blocked set.
class TSignalWatch {
 public:
  // Throws std::system_error when the thread cannot start.
  TSignalWatch(std::atomic<bool>& Stop, std::function<void(int Signal)> Hurry);
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;
  ~TSignalWatch();

  // The first signal received, or 0.
  int Received() const { return Received_.load(); }

 private:
  void Watch();

  std::atomic<bool>& Stop_;
  std::function<void(int)> Hurry_;
  std::atomic<int> Received_{0};
  std::atomic<bool> Quit_{false};
  std::thread Thread_;
};

// The exit status for a run stopped by Signal: 128 + its number.
int StatusForSignal(int Signal);

}  // namespace enclave::batch
