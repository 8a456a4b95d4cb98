#pragma once

// The window's command line. It is read with the option rows and readers enclave-batch uses,
// so that a value means the same and is refused with the same message in both programs.
// Nothing here needs Qt: main reads it before the application object exists, so that --help,
// --version and a bad value work without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RunSettings.h"

namespace enclave {

// What the command line asks the window to start with. A setting not given has its default,
// the form's own, so an empty command line starts the window exactly as without one.
struct TStartSettings {
  TRunSettings Settings;
  std::optional<std::uint64_t> Seed;  // for every setup; none: a clock seed each
  bool Paused = false;                // the timer stopped from the start
  bool Help = false;
  bool Version = false;
  bool operator==(const TStartSettings&) const = default;
};

// Reads the arguments after the program's name. Throws options::TUsageError, with one line
// naming the option, for an unknown option, a missing value, a value given twice, an operand,
// or a value that is malformed or out of range (each setting takes one value; a threshold
// given as a percentage must be a whole number of eighths, since the track bar holds eighths).
TStartSettings ParseWindowArguments(const std::vector<std::string>& Arguments);

// The text --help prints.
std::string WindowHelpText();

}  // namespace enclave
