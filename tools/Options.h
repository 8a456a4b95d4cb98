#pragma once

// Command-line options from one table: a program lists the options it offers, and parsing,
// "given twice" and the help text all follow from that list. The readers below turn an
// option's text into a setting, with the same checks and messages in every program that offers
// it. Nothing here needs Qt, so that the window and enclave-batch can share it.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Settings.h"

namespace enclave::options {

// A mistake in the command line: the message is one line naming the option and what it accepts.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option a program offers.
struct TOption {
  int Id = 0;                  // the program's key for it; each option of a table has its own
  std::string_view Name;       // "--agents"
  std::string_view Alias;      // "-j", or empty
  std::string_view ValueName;  // "N" for an option with a value; empty for a flag
  std::string_view Help;       // the help line; a '\n' continues it on the next line
  bool operator==(const TOption&) const = default;
};

// An option as the command line gave it.
struct TGiven {
  int Id = 0;
  std::string Spelling;  // as typed, for messages: "-j" or "--jobs"
  std::string Value;     // empty for a flag
};

struct TCommandLine {
  std::vector<TGiven> Options;        // in the order given, each option once
  std::vector<std::string> Operands;  // arguments that are not options, when accepted
};

// Splits Arguments (without the program's name) into the options of Table and, when
// AcceptOperands, the other arguments. A value follows its option as the next argument or after
// "=" ("--steps=5"). Throws TUsageError for an unknown option, a missing value, a value given to
// a flag, an option given twice under any of its names, or an operand not accepted.
TCommandLine SplitCommandLine(std::span<const TOption> Table,
                              const std::vector<std::string>& Arguments, bool AcceptOperands);

// The option lines of a help text: names and value on the left, the help aligned beside them.
std::string OptionHelp(std::span<const TOption> Table);

// Text fit to quote in a one-line message: control characters, backslashes and bytes that
// are not printable ASCII are written as \n, \t, \\ or \xHH, so that no value can break the
// line or send a terminal an escape sequence.
std::string Escaped(std::string_view Text);

// Escaped Text in double quotes: how messages show a value or a file name.
std::string Quoted(std::string_view Text);

// Throws the usual message: `Option: Problem "Got"; expected Accepts`.
[[noreturn]] void Fail(std::string_view Option, std::string_view Problem, std::string_view Got,
                       std::string_view Accepts);

// The values a setting sweeps: single values and arithmetic ranges, kept as ranges so that a
// long range costs no memory until a run asks for its value.
template <class T>
class TSweep {
 public:
  TSweep() = default;
  explicit TSweep(T Value) { Add(Value, T{}, 1); }

  // Count values First, First + Step, ...
  void Add(T First, T Step, std::int64_t Count) {
    if (Count <= 0) return;
    Segments_.push_back({First, Step, Size_});
    Size_ += Count;
  }
  std::int64_t Size() const { return Size_; }
  T operator[](std::int64_t Index) const {
    // The last segment that starts at or before Index.
    std::size_t Lo = 0;
    std::size_t Hi = Segments_.size();
    while (Hi - Lo > 1) {
      const std::size_t Mid = (Lo + Hi) / 2;
      (Segments_[Mid].Start <= Index ? Lo : Hi) = Mid;
    }
    const TSegment& Segment = Segments_[Lo];
    return static_cast<T>(Segment.First + Segment.Step * static_cast<T>(Index - Segment.Start));
  }
  std::vector<T> Values() const {
    std::vector<T> All;
    for (std::int64_t I = 0; I < Size_; ++I) All.push_back((*this)[I]);
    return All;
  }

 private:
  struct TSegment {
    T First;
    T Step;
    std::int64_t Start;  // index of First in the whole sweep
  };
  std::vector<TSegment> Segments_;
  std::int64_t Size_ = 0;
};

// The limits of a whole-number setting, and an example of it for the messages.
struct TWholeLimits {
  std::int64_t Lo = 0;
  std::int64_t Hi = 0;
};

// A whole number Lo to Hi.
std::int64_t ReadWhole(std::string_view Option, std::string_view Text, TWholeLimits Limits);
// A whole number 0 to 2^64 - 1.
std::uint64_t ReadSeed(std::string_view Option, std::string_view Text);

// Whole numbers Lo to Hi: one, or when List also a list (400,1200) and ranges (400..2000,
// 400..2000:400). Example is a typical value for the message.
TSweep<std::int32_t> ReadWholeSweep(std::string_view Option, std::string_view Text,
                                    TWholeLimits Limits, std::int32_t Example, bool List);
// Thresholds in percent from eighths (3 or 3/8) or a percentage (37.5%), which must be a whole
// number of eighths unless AnyPercent; when List also lists, and ranges of eighths (0..8:2).
TSweep<double> ReadThresholdSweep(std::string_view Option, std::string_view Text, bool List,
                                  bool AnyPercent);
// Centre modes: none, one or ten; when List also a list of them.
std::vector<TCenterMode> ReadCenterModes(std::string_view Option, std::string_view Text, bool List);

// The option's word for a centre mode: none, one or ten.
std::string_view CenterName(TCenterMode Mode);

// The options every program with a world offers, and the readers' limits in the window.
namespace common {
inline constexpr TWholeLimits kWindowAgents{settings::kAgentCountMin, settings::kAgentCountMax};
inline constexpr TWholeLimits kCellSizes{settings::kCellSizeMin, settings::kCellSizeMax};
}  // namespace common

}  // namespace enclave::options
