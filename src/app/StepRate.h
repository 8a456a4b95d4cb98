#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

namespace enclave {

// The steps per second a run reaches, from the times of its recent steps. Counting the steps
// of each short refresh instead reads 0 or 4 at two steps a second, as a step falls in one
// refresh or the next; the span between the first and the last of the recent steps does not.
class TStepRate {
 public:
  // How far back the steps count, in milliseconds: long enough that the slowest pace, a step
  // a second, still has two steps in it.
  static constexpr qint64 kWindow = 2500;

  // Forgets every step: the rate counts from the next one, as after a pause.
  void Restart() { Times_.clear(); }
  // A step ran at Now, in milliseconds of any steady clock.
  void Add(qint64 Now);
  // The steps per second over the recent steps; none until two steps are known.
  std::optional<double> PerSecond() const;

 private:
  std::deque<qint64> Times_;  // of the recent steps, oldest first
};

}  // namespace enclave
