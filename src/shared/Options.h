#pragma once

// Command-line options from one table: a program lists the options it offers, and parsing,
// "given twice" and the help text all follow from that list. The readers below turn an
// option's text into a setting, with the same checks and messages in every program that offers
// it. Nothing here needs Qt, so that the window and enclave-batch can share it.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "RunSettings.h"

namespace enclave::options {

// A mistake in the command line: the message is one line naming the option and what it accepts.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An option as the command line gave it.
struct TGiven {
  std::string_view Name;  // the option's own name ("--jobs"), whatever it was given as
  std::string Spelling;   // as typed, for messages: "-j" or "--jobs"
  std::string Value;      // empty for a flag
};

// One option a program offers: how it is written, its help line, and what its value does.
// Apply reads the value (throwing TUsageError for a bad one) and stores it where it goes, so
// a program's parsing is one loop over its rows, and a new option is one row.
struct TOption {
  std::string_view Name;       // "--agents"
  std::string_view Alias;      // "-j", or empty
  std::string_view ValueName;  // "N" for an option with a value; empty for a flag
  std::string Help;            // the help line; a '\n' continues it on the next line
  std::function<void(const TGiven&)> Apply;
};
using TOptionTable = std::vector<TOption>;

struct TCommandLine {
  std::vector<TGiven> Options;        // in the order given, each option once
  std::vector<std::string> Operands;  // arguments that are not options, when accepted

  // The option as given, or nullptr when it was not.
  const TGiven* Find(std::string_view Name) const;
};

// Splits Arguments (without the program's name) into the options of Table and, when
// AcceptOperands, the other arguments, then applies every option's value in the order given.
// A value follows its option as the next argument or after "=" ("--steps=5"). Throws
// TUsageError for an unknown option, a missing value, a value given to a flag, an option given
// twice under any of its names, an operand not accepted, or a value its row refuses.
TCommandLine ParseCommandLine(const TOptionTable& Table, const std::vector<std::string>& Arguments,
                              bool AcceptOperands);

// The option lines of a help text: names and value on the left, the help aligned beside them.
std::string OptionHelp(const TOptionTable& Table);

// Text fit to quote in a one-line message: control characters, backslashes and bytes that
// are not printable ASCII are written as \n, \t, \\ or \xHH, so that no value can break the
// line or send a terminal an escape sequence.
std::string Escaped(std::string_view Text);

// Escaped Text in double quotes: how messages show a value or a file name.
std::string Quoted(std::string_view Text);

// Quoted, cut after Keep bytes (64 when 0) with the length given instead of the rest
// ("abc"…(131072 bytes)): how messages echo a value, which may be of any length.
std::string QuotedValue(std::string_view Text, std::size_t Keep = 0);

// Throws the usual message: `Option: Problem "Got"; expected Accepts`, Got cut as QuotedValue
// cuts it.
[[noreturn]] void Fail(std::string_view Option, std::string_view Problem, std::string_view Got,
                       std::string_view Accepts);

// The limits of a whole-number setting.
struct TWholeLimits {
  std::int64_t Lo = 0;
  std::int64_t Hi = 0;
};

// Every integer of every option is read by these two, with one rule: decimal digits only
// (leading zeros allowed), at most 2^64 - 1, within the limits.
// A whole number Lo to Hi.
std::int64_t ReadWhole(std::string_view Option, std::string_view Text, TWholeLimits Limits);
// The same with the message's own Accepts, quoting Whole, the option's whole value that Text
// is part of (a side of 404x404), or Text itself when Whole is empty.
std::int64_t ReadWhole(std::string_view Option, std::string_view Text, TWholeLimits Limits,
                       std::string_view Accepts, std::string_view Whole = {});
// A whole number 0 to 2^64 - 1.
std::uint64_t ReadSeed(std::string_view Option, std::string_view Text);

// Every reader of lists below refuses a list that names one value twice, in any spelling
// (3,37.5%; 400,200..600:200): its runs would repeat others with the same seeds.
// Whole numbers Lo to Hi: one, or when List also a list (400,1200) and ranges (400..2000,
// 400..2000:400). Example is a typical value for the message.
TSweep<std::int32_t> ReadWholeSweep(std::string_view Option, std::string_view Text,
                                    TWholeLimits Limits, std::int32_t Example, bool List);
// Thresholds in percent from eighths (3 or 3/8) or a percentage (37.5%), which must be a whole
// number of eighths unless AnyPercent; when List also lists, and ranges of eighths (0..8:2).
TSweep<double> ReadThresholdSweep(std::string_view Option, std::string_view Text, bool List,
                                  bool AnyPercent);
// Thresholds with one per group, each part eighths or a percentage as ReadThresholdSweep
// reads them, separated by ':' (3/8:5/8 or 30%:50%:40%); when List also a list of them.
std::vector<std::vector<double>> ReadGroupThresholdSweep(std::string_view Option,
                                                         std::string_view Text, bool List,
                                                         bool AnyPercent);
// Centre modes: none, one or ten; when List also a list of them.
std::vector<TCenterMode> ReadCenterModes(std::string_view Option, std::string_view Text, bool List);
// Move modes: nearby or anywhere; when List also a list of them.
std::vector<TMoveMode> ReadMoveModes(std::string_view Option, std::string_view Text, bool List);
// Group shares: positive numbers separated by ':', one per group (70:30, 1:2:1), or equal;
// when List also a list of them (equal,70:30). Equal is an empty list; shares given are kept
// as given, all the same or not, since their number tells the groups. Shares whose sum is not
// a finite number, or that only differ by a factor (70:30,7:3), are refused.
std::vector<std::vector<double>> ReadGroupShares(std::string_view Option, std::string_view Text,
                                                 bool List);

// Shares that are all the same as an empty list, equal shares: the same world.
void EqualSharesAsEqual(std::vector<double>& Shares);

// The option's word for a centre mode: none, one or ten.
std::string_view CenterName(TCenterMode Mode);
// The option's word for a move mode: nearby or anywhere.
std::string_view MoveName(TMoveMode Mode);
// Numbers as the shortest text that reads back as the same double, separated by ':' (37.5:50),
// as the CSV writes per-group thresholds and shares.
std::string JoinedNumbers(const std::vector<double>& Values);
// Group shares as the CSV writes them: equal, or the weights as JoinedNumbers writes them.
std::string SharesText(const std::vector<double>& Shares);

// "What, Lo to Hi (default D)": a help line whose numbers come from the settings.
std::string RangeHelp(std::string_view What, TWholeLimits Limits, std::int64_t Default);

// Rows for the usual kinds of option.
TOption FlagOption(std::string_view Name, std::string_view Alias, std::string Help, bool& Into);
TOption SeedOption(std::string_view Name, std::string Help, std::optional<std::uint64_t>& Into);
// A file name, which must not be empty.
TOption FileOption(std::string_view Name, std::string_view Alias, std::string Help,
                   std::optional<std::string>& Into);
template <class T>
TOption WholeOption(std::string_view Name, std::string_view Alias, std::string_view ValueName,
                    std::string Help, TWholeLimits Limits, T& Into) {
  return {Name, Alias, ValueName, std::move(Help), [&Into, Limits](const TGiven& Given) {
            Into = static_cast<T>(ReadWhole(Given.Spelling, Given.Value, Limits));
          }};
}

}  // namespace enclave::options
