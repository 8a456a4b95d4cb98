#include "Ending.h"

#include <unistd.h>

#include "Signals.h"

namespace enclave::batch {

void TEnding::End(int Signal) {
  Lock_.lock();  // never unlocked: whoever registers next waits for the end
  if (End_) End_(Signal);
  _exit(StatusForSignal(Signal));
}

void TEnding::Register(TEnd End) {
  const std::lock_guard Guard(Lock_);
  End_ = std::move(End);
}

}  // namespace enclave::batch
