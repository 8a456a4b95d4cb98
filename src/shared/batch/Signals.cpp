/*
 * Blocks the stop signals and takes them one at a time with sigwait on a separate thread, so that
 * the response is ordinary code and not a signal handler.
 */
#include "Signals.h"

#include <pthread.h>

#include <csignal>

namespace enclave::batch {

namespace {

// Wakes the watching thread when the watch ends; never sent by anyone else.
constexpr int kQuitSignal = SIGUSR2;

sigset_t WatchedSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction Current {};
    sigaction(Signal, nullptr, &Current);
    if (Current.sa_handler != SIG_IGN) sigaddset(&Set, Signal);
  }
  sigaddset(&Set, kQuitSignal);
  return Set;
}

}  // namespace

int StatusForSignal(int Signal) { return 128 + Signal; }

TSignalWatch::TSignalWatch(std::atomic<bool>& Stop, std::function<void(int)> Hurry)
    : Stop_(Stop), Hurry_(std::move(Hurry)) {
  const sigset_t Set = WatchedSignals();
  // Blocked before the thread starts, because the thread inherits the mask and sigwait needs its
  // signals blocked.
  pthread_sigmask(SIG_BLOCK, &Set, nullptr);
  Thread_ = std::thread([this] { Watch(); });
}

TSignalWatch::~TSignalWatch() {
  // Set before the signal is sent, so that Watch finds it true when it wakes.
  Quit_ = true;
  pthread_kill(Thread_.native_handle(), kQuitSignal);
  Thread_.join();
}

void TSignalWatch::Watch() {
  const sigset_t Set = WatchedSignals();
  for (;;) {
    int Signal = 0;
    if (sigwait(&Set, &Signal) != 0) continue;
    if (Quit_.load()) return;
    if (Signal == kQuitSignal) continue;
    int None = 0;
    // Succeeds only while Received_ is 0, so later signals leave the first in place.
    if (Received_.compare_exchange_strong(None, Signal)) {
      Stop_ = true;
    } else if (Hurry_) {
      Hurry_(Received_.load());
    }
  }
}

}  // namespace enclave::batch
