/*
 * Writes to stderr, which keeps messages out of standard output.
 */
#include "Report.h"

#include <cstdio>

namespace enclave::batch {

void Report(const std::string& Message) {
  std::fprintf(stderr, "enclave-batch: %s\n", Message.c_str());
}

}  // namespace enclave::batch
