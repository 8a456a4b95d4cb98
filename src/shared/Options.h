#pragma once

// The values of options: readers that turn an option's text into a setting, with the same
// checks and messages in every program that offers it, the words and numbers that write a
// setting back as option text, and rows of the option table for the usual kinds of option.
// Nothing here needs Qt, so that the window and enclave-batch can share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "OptionMessages.h"
#include "RunSettings.h"

namespace enclave::options {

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
