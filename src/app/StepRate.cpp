#include "StepRate.h"

namespace enclave {

void TStepRate::Add(qint64 Now) {
  Times_.push_back(Now);
  // The two newest stay whatever their age, so that a slow pace still has a span.
  while (Times_.size() > 2 && Now - Times_.front() > kWindow) Times_.pop_front();
}

std::optional<double> TStepRate::PerSecond() const {
  if (Times_.size() < 2) return std::nullopt;
  const qint64 Span = Times_.back() - Times_.front();
  // Several steps in one millisecond: at least that many per millisecond.
  const double Steps = double(Times_.size() - 1);
  return Steps * 1000.0 / double(qMax<qint64>(Span, 1));
}

}  // namespace enclave
