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
#include "Settings.h"

namespace enclave::options {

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
// when List also a list of them (equal,70:30). Shares that are all the same are equal shares
// and read as an empty list.
std::vector<std::vector<double>> ReadGroupShares(std::string_view Option, std::string_view Text,
                                                 bool List);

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
