#pragma once

#include <string>

namespace enclave::batch {

// One message on standard error, a line after the program's name.
void Report(const std::string& Message);

}  // namespace enclave::batch
