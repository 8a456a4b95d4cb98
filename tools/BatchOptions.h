#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "World.h"

namespace enclave::batch {

// A mistake in the command line: the message is one line naming the option and what it accepts.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TArea {
  std::int32_t Width = 404;   // pixels
  std::int32_t Height = 404;  // pixels
  bool operator==(const TArea&) const = default;
};

// Everything the command line asks for. The sweepable settings hold every value to run.
struct TBatchPlan {
  std::vector<std::int32_t> Agents{1200};
  std::vector<std::int32_t> CellSizes{10};
  std::vector<TCenterMode> Centers{cmNoCenter};
  std::vector<double> Thresholds{37.5};  // percent
  std::vector<TArea> Areas{TArea{}};
  std::int64_t Steps = 500;
  std::optional<std::uint64_t> Seed;  // none: taken from the clock, and written to every row
  std::int64_t Runs = 1;              // replicates of every combination
  std::int64_t Every = 1;             // write every Every-th step, and always the last
  int Jobs = 0;                       // worker threads; 0 for the number of cores
  std::optional<std::string> Out;
  std::optional<std::string> Png;
  bool Quiet = false;
  bool Help = false;

  // Combinations times replicates.
  std::int64_t RunCount() const;
};

// Reads the arguments after the program's name. Throws TUsageError for an unknown option, a
// missing value, a malformed number, list or range, a value out of range, an area too small
// for a cell size, or --png with more than one run.
TBatchPlan ParseArguments(const std::vector<std::string>& Arguments);

// The text --help prints.
std::string HelpText();

// The option's word for a centre mode: none, one or ten.
std::string CenterName(TCenterMode Mode);

}  // namespace enclave::batch
