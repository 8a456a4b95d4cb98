/*
 * Turns the text given to an option into checked values and builds option entries whose handlers
 * store them. The readers that take a list share one path: describe what is accepted, refuse a
 * list where one value is wanted, split at commas, parse the items, then refuse a value given
 * twice. A bad value leaves as a TUsageError, so a caller gets either a complete result or none.
 * Thresholds come out as percentages however they were typed, and equal shares come out as an
 * empty vector. Nothing is kept between calls.
 */
#include "Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <system_error>

namespace enclave::options {

namespace {

// The option's words for the centre modes, in the order of TCenterMode.
constexpr std::string_view kCenterModes[] = {"none", "one", "ten"};
// The option's words for the move modes, in the order of TMoveMode.
constexpr std::string_view kMoveModes[] = {"nearby", "anywhere"};
// The word for equal group shares.
constexpr std::string_view kEqualShares = "equal";

// The value being read, for messages: the option, its whole value, and what it accepts.
struct TReading {
  std::string_view Option;
  std::string_view Whole;
  // All three fields are views, so the text they point at must outlive the reading. That is why
  // the readers build this description as a named local string before the TReading that refers to
  // it.
  std::string_view Accepts;
};

// The usual message about Got, a part of the value being read or all of it.
[[noreturn]] void Refuse(const TReading& Reading, std::string_view Problem, std::string_view Got) {
  // Passing Whole along lets Fail add the full value after the bad item. For 1,x,3 the message
  // quotes "x" in "1,x,3"; when Got is the whole value it is quoted once.
  Fail(Reading.Option, Problem, Got, Reading.Accepts, Reading.Whole);
}

// The whole of Text as a non-negative decimal integer; nothing when it is not all digits, and
// UINT64_MAX + 1 is not representable, so Overflow tells digits too many for 64 bits apart.
std::optional<std::uint64_t> Unsigned(std::string_view Text, bool* Overflow = nullptr) {
  if (Overflow) *Overflow = false;
  // from_chars stops quietly at the first character it can't use, so 12ab would parse as 12.
  // Checking for digits first rules that out, along with signs, blanks and the empty text. Leading
  // zeros are accepted.
  if (Text.empty() || Text.find_first_not_of("0123456789") != Text.npos) return std::nullopt;
  std::uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // A null result has two causes, and this flag is the only way to tell them apart:
  // 18446744073709551616 sets it, x1 does not. Callers choose between "out of range" and
  // "malformed" by it.
  if (Error == std::errc::result_out_of_range && Overflow) *Overflow = true;
  if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Value;
}

// Keeps empty parts: "1,,2" gives "1", "" and "2", and an empty text gives one empty part. A stray
// comma therefore reaches the item's parser and is refused there rather than skipped. The parts
// are views into Text.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  for (;;) {
    const auto At = Text.find(Separator);
    Parts.push_back(Text.substr(0, At));
    // With no separator left, the substr above has already taken the whole remainder, since its
    // length was npos.
    if (At == std::string_view::npos) return Parts;
    Text.remove_prefix(At + 1);
  }
}

std::string WholeAccepts(TWholeLimits Limits, std::int32_t Example, bool List) {
  const std::string Lo = std::to_string(Limits.Lo);
  const std::string Hi = std::to_string(Limits.Hi);
  const std::string One = std::to_string(Example);
  if (!List) return "a whole number " + Lo + " to " + Hi + " (" + One + ")";
  // The step shown in the example is at least 2: a step of 0 is refused, and 1 is what a range
  // uses without any step. Limits starting at 0 or 1 both show a step of 2.
  const std::string Step = std::to_string(std::max<std::int64_t>(Limits.Lo, 2));
  return "whole numbers " + Lo + " to " + Hi + ": one (" + One + "), a list (" + Lo + "," + One +
         ") or a range (" + Lo + ".." + One + " or " + Lo + ".." + One + ":" + Step + ")";
}

// AnyPercent changes only which percentages are offered: with it 30% is fine, without it just
// multiples of an eighth such as 37.5%. Ranges are offered in eighths, never in percent.
std::string ThresholdAccepts(bool List, bool AnyPercent) {
  const std::string Percent = AnyPercent ? "a percentage 0% to 100% (37.5%)"
                                         : "a percentage that is a whole number of eighths (37.5%)";
  if (!List) return "eighths 0 to 8 (3 or 3/8) or " + Percent;
  return "eighths 0 to 8 (3 or 3/8) or " + Percent +
         ", a list of them (2,3/8,50%) or a range of eighths (0..8 or 0..8:2)";
}

// No range is offered here, because ':' already separates the groups and could not also introduce
// a step.
std::string GroupThresholdAccepts(bool List, bool AnyPercent) {
  const std::string One =
      std::string("one threshold per group, 2 to ") + std::to_string(settings::kGroupsMax) +
      ", separated by ':', each eighths 0 to 8 or " +
      (AnyPercent ? "a percentage" : "a percentage that is a whole number of eighths") +
      " (3/8:5/8 or 30%:50%)";
  return List ? One + ", or a list of them (3/8:5/8,4/8:4/8)" : One;
}

std::string SharesAccepts(bool List) {
  const std::string One = "one positive number per group, 2 to " +
                          std::to_string(settings::kGroupsMax) +
                          ", separated by ':' (70:30 or 1:2:1), or equal";
  return List ? One + ", or a list of them (equal,70:30)" : One;
}

std::string CenterAccepts(bool List) {
  return List ? "none, one or ten, or a list of them (none,one,ten)" : "none, one or ten";
}

// A one-value option given a list or a range.
void RefuseList(const TReading& Reading, bool List) {
  // Runs before the splitting, so that a list gets this message and not one about a malformed
  // item. Once it passes with List false there is no comma and no "..", so the readers' loops see
  // exactly one item and need no further check of List.
  const std::string_view Text = Reading.Whole;
  if (!List && (Text.find(',') != Text.npos || Text.find("..") != Text.npos)) {
    Refuse(Reading, "takes one value, got", Text);
  }
}

// A value within Limits, or the message quoting Quote (Text when empty): the item the value
// was written as.
std::int64_t WholeIn(const TReading& Reading, std::string_view Text, TWholeLimits Limits,
                     std::string_view Quote = {}) {
  // Quote lets the message show more than the digits that were parsed: for 9/8 only "9" is read,
  // but "9/8" is quoted.
  if (Quote.empty()) Quote = Text;
  bool Overflow = false;
  const auto Value = Unsigned(Text, &Overflow);
  if (!Value && !Overflow) Refuse(Reading, "malformed value", Quote);
  // The order matters: on overflow Value is empty, and testing Overflow first keeps it from being
  // dereferenced. The comparison is unsigned, so Limits must not be negative; a negative Lo would
  // turn into a huge number and refuse everything below it.
  if (Overflow || *Value < static_cast<std::uint64_t>(Limits.Lo) ||
      *Value > static_cast<std::uint64_t>(Limits.Hi)) {
    Refuse(Reading, "value out of range", Quote);
  }
  return static_cast<std::int64_t>(*Value);
}

// One item of a list that may be a range A..B or A..B:S, each end read by ReadEnd (which
// throws for a bad end); adds its values to Sweep with Scale applied.
template <class T, class ReadEnd>
void AddRangeItem(const TReading& Reading, std::string_view Item, TWholeLimits Limits, T Scale,
                  TSweep<T>& Sweep, ReadEnd&& Read) {
  // Splits at the first "..", so for 2..8:3 the first end is "2" and the rest is "8:3". Extra
  // dots, as in 1...5, stay in the second end, and its reader refuses them.
  const auto Dots = Item.find("..");
  if (Dots == std::string_view::npos) {
    Sweep.Add(static_cast<T>(static_cast<T>(Read(Item)) * Scale), T{}, 1);
    return;
  }
  std::string_view Last = Item.substr(Dots + 2);
  std::int64_t Step = 1;
  if (const auto Colon = Last.find(':'); Colon != std::string_view::npos) {
    // Everything after the first colon is the step, so 1..5:2:3 has the step "2:3" and is refused
    // as malformed.
    const std::string_view StepText = Last.substr(Colon + 1);
    bool Overflow = false;
    const auto StepValue = Unsigned(StepText, &Overflow);
    if (!StepValue && !Overflow) Refuse(Reading, "malformed range step", Item);
    // A step of 0 would never advance, and the count below divides by it. The upper bound is the
    // width of the limits, 8 for limits 0 to 8; max keeps a step of 1 valid when the limits hold a
    // single value.
    if (Overflow || *StepValue == 0 ||
        *StepValue > static_cast<std::uint64_t>(std::max<std::int64_t>(1, Limits.Hi - Limits.Lo))) {
      Refuse(Reading, "range step out of range", Item);
    }
    Step = static_cast<std::int64_t>(*StepValue);
    Last = Last.substr(0, Colon);
  }
  const std::string_view FirstText = Item.substr(0, Dots);
  if (FirstText.empty() || Last.empty()) Refuse(Reading, "malformed range", Item);
  const std::int64_t First = Read(FirstText);
  const std::int64_t End = Read(Last);
  // Must come before the count: with the start above the end the difference would be negative.
  // Equal ends are fine and give one value.
  if (First > End) Refuse(Reading, "malformed range (start above end)", Item);
  // The division rounds down, so the end is included only when the step lands on it: 2..8:3 counts
  // 6 / 3 + 1 = 3 values (2, 5, 8), while 0..8:3 counts 8 / 3 + 1 = 3 values (0, 3, 6). First and
  // step are both scaled, so for thresholds 0..8:2 becomes 0% in steps of 25%.
  Sweep.Add(static_cast<T>(static_cast<T>(First) * Scale),
            static_cast<T>(static_cast<T>(Step) * Scale), (End - First) / Step + 1);
}

// A percentage written as digits with an optional decimal fraction and a final "%".
double Percent(const TReading& Reading, std::string_view Text, bool AnyPercent) {
  // Text must end in "%", which both callers check before calling; the last character is dropped
  // unseen, and an empty Text would make the length wrap around.
  const std::string_view Number = Text.substr(0, Text.size() - 1);
  // from_chars would also take a minus sign, inf, nan, "5." and ".5". Only digits with at most one
  // point between them get past this test.
  const bool Plain = !Number.empty() && Number.find_first_not_of("0123456789.") == Number.npos &&
                     Number.front() != '.' && Number.back() != '.' &&
                     Number.find('.') == Number.rfind('.');
  if (!Plain) Refuse(Reading, "malformed value", Text);
  double Value = 0;
  const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value,
                                            std::chars_format::fixed);
  if (Error == std::errc::result_out_of_range || (Error == std::errc() && Value > 100)) {
    Refuse(Reading, "value out of range", Text);
  }
  if (Error != std::errc() || End != Number.data() + Number.size()) {
    Refuse(Reading, "malformed value", Text);
  }
  const double Eighths = Value / settings::kPercentPerEighth;
  // Exact comparison works because an eighth is 12.5 percent, which a double holds exactly: 37.5
  // gives 3 and passes, 30 gives 2.4, which truncates to 2 and is refused. The check against 100
  // above keeps the cast in range.
  if (!AnyPercent && Eighths != static_cast<double>(static_cast<std::int32_t>(Eighths))) {
    Refuse(Reading, "not a whole number of eighths", Text);
  }
  return Value;
}

// Eighths written as "k" or "k/8", k in 0 .. 8.
std::int64_t Eighths(const TReading& Reading, std::string_view Text) {
  std::string_view Count = Text;
  // The length test keeps a bare "/8" from becoming an empty count; it stays whole and is refused
  // for its slash.
  if (Text.size() > 2 && Text.substr(Text.size() - 2) == "/8")
    Count = Text.substr(0, Text.size() - 2);
  if (Count.empty() || Count.find_first_not_of("0123456789") != Count.npos) {
    Refuse(Reading, "malformed value", Text);
  }
  // The count is checked against the limits but Text is quoted, so the message shows the "/8" if
  // it was typed.
  return WholeIn(Reading, Count, {settings::kThresholdEighthsMin, settings::kThresholdEighthsMax},
                 Text);
}

// Refuses a list whose values repeat, quoting the value as Text writes it. Values are compared
// as Key gives them.
template <class Value, class KeyOf, class TextOf>
void RefuseRepeats(const TReading& Reading, const std::vector<Value>& Values, KeyOf&& Key,
                   TextOf&& Text) {
  using TKey = decltype(Key(Values.front()));
  // Sorted, so that a list as long as a command line takes is checked at once.
  std::vector<std::pair<TKey, std::size_t>> Keys;
  Keys.reserve(Values.size());
  // Pairing each key with its position makes equal keys sort in the order they were given, so the
  // second of two equal neighbours is the later one in the list. If several values repeat, the one
  // with the smallest key is reported, not the first in the text.
  for (std::size_t I = 0; I < Values.size(); ++I) Keys.emplace_back(Key(Values[I]), I);
  std::sort(Keys.begin(), Keys.end());
  const auto Repeat = std::adjacent_find(
      Keys.begin(), Keys.end(), [](const auto& A, const auto& B) { return A.first == B.first; });
  // The later of the two, as the reader meets it.
  if (Repeat != Keys.end()) {
    Refuse(Reading, "value given twice", Text(Values[std::next(Repeat)->second]));
  }
}

std::string NumberText(double Value) {
  std::array<char, 32> Buffer;
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters, so the buffer can't run out and the error code is not looked
  // at.
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  return std::string(Buffer.data(), End);
}

}  // namespace

std::int64_t ReadWhole(std::string_view Option, std::string_view Text, TWholeLimits Limits) {
  const std::string Accepts =
      "a whole number " + std::to_string(Limits.Lo) + " to " + std::to_string(Limits.Hi);
  return WholeIn({Option, Text, Accepts}, Text, Limits);
}

std::int64_t ReadWhole(std::string_view Option, std::string_view Text, TWholeLimits Limits,
                       std::string_view Accepts, std::string_view Whole) {
  if (Whole.empty()) Whole = Text;
  // Whole is also passed as the quote, so a message shows the complete value the caller names and
  // not just the part being parsed.
  return WholeIn({Option, Whole, Accepts}, Text, Limits, Whole);
}

std::uint64_t ReadSeed(std::string_view Option, std::string_view Text) {
  // The range is all of 64 bits, so there are no limits to compare with: any text of digits that
  // fits is a seed.
  const TReading Reading{Option, Text, "a whole number 0 to 18446744073709551615"};
  bool Overflow = false;
  const auto Seed = Unsigned(Text, &Overflow);
  // Tested before the empty result, since an overflow leaves Seed empty too and would otherwise be
  // called malformed.
  if (Overflow) Refuse(Reading, "value out of range", Text);
  if (!Seed) Refuse(Reading, "malformed value", Text);
  return *Seed;
}

TSweep<std::int32_t> ReadWholeSweep(std::string_view Option, std::string_view Text,
                                    TWholeLimits Limits, std::int32_t Example, bool List) {
  const std::string Accepts = WholeAccepts(Limits, Example, List);
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  TSweep<std::int32_t> Sweep;
  for (const std::string_view Item : Split(Text, ',')) {
    // Both ends of a range pass through WholeIn, so each is held to Limits on its own, and a range
    // never steps past its end.
    AddRangeItem<std::int32_t>(Reading, Item, Limits, 1, Sweep,
                               [&](std::string_view One) { return WholeIn(Reading, One, Limits); });
  }
  // A mark per value the limits allow: no more values than that can be told apart, so the
  // search ends at the first repeat, however long the ranges.
  if (Sweep.Size() > 1) {
    std::vector<bool> Seen(static_cast<std::size_t>(Limits.Hi - Limits.Lo + 1));
    for (std::int64_t I = 0; I < Sweep.Size(); ++I) {
      // Every value in Sweep lies within Limits, so subtracting Lo gives a valid index. For 1..5,3
      // with Lo 1 the last 3 maps to mark 2, which the range has already set.
      const auto Mark = static_cast<std::size_t>(Sweep[I] - Limits.Lo);
      if (Seen[Mark]) Refuse(Reading, "value given twice", std::to_string(Sweep[I]));
      Seen[Mark] = true;
    }
  }
  return Sweep;
}

TSweep<double> ReadThresholdSweep(std::string_view Option, std::string_view Text, bool List,
                                  bool AnyPercent) {
  const std::string Accepts = ThresholdAccepts(List, AnyPercent);
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  TSweep<double> Sweep;
  for (const std::string_view Item : Split(Text, ',')) {
    // Tested before looking for a range, so 0%..50% and 0..50% both go to Percent, which refuses
    // them as malformed.
    if (!Item.empty() && Item.back() == '%') {
      Sweep.Add(Percent(Reading, Item, AnyPercent), 0, 1);
      continue;
    }
    // Every item left is eighths, alone or as a range.
    AddRangeItem<double>(Reading, Item,
                         {settings::kThresholdEighthsMin, settings::kThresholdEighthsMax},
                         settings::kPercentPerEighth, Sweep,
                         [&](std::string_view One) { return Eighths(Reading, One); });
  }
  // Ranges of eighths hold nine values at most, so the list is short enough to compare whole.
  const std::vector<double> Values = Sweep.Values();
  // Comparing percentages catches one threshold written in different ways: 3, 3/8 and 37.5% are
  // all exactly 37.5. The message shows the percentage, whichever form was typed.
  RefuseRepeats(
      Reading, Values, [](double Value) { return Value; },
      [](double Value) {
        std::string Out = NumberText(Value);
        Out += '%';
        return Out;
      });
  return Sweep;
}

std::vector<std::vector<double>> ReadGroupThresholdSweep(std::string_view Option,
                                                         std::string_view Text, bool List,
                                                         bool AnyPercent) {
  const std::string Accepts = GroupThresholdAccepts(List, AnyPercent);
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  std::vector<std::vector<double>> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    const std::vector<std::string_view> Parts = Split(Item, ':');
    // Only 2 to kGroupsMax entries are required here; whether their number fits the groups of a
    // world is not checked.
    if (Parts.size() < 2) Refuse(Reading, "not one threshold per group", Item);
    if (Parts.size() > static_cast<std::size_t>(settings::kGroupsMax)) {
      Refuse(Reading, "more thresholds than groups can be", Item);
    }
    std::vector<double> Thresholds;
    for (const std::string_view Part : Parts) {
      if (!Part.empty() && Part.back() == '%') {
        Thresholds.push_back(Percent(Reading, Part, AnyPercent));
      } else {
        Thresholds.push_back(static_cast<double>(Eighths(Reading, Part)) *
                             settings::kPercentPerEighth);
      }
    }
    Result.push_back(std::move(Thresholds));
  }
  // The key is the whole vector, so order counts: 3/8:5/8 and 5/8:3/8 are two different values,
  // while 3/8:5/8 and 37.5%:62.5% are a repeat.
  RefuseRepeats(
      Reading, Result, [](const std::vector<double>& Each) { return Each; },
      [](const std::vector<double>& Each) {
        std::string Out;
        for (const double Value : Each) {
          if (!Out.empty()) Out += ':';
          Out += NumberText(Value);
          Out += '%';
        }
        return Out;
      });
  return Result;
}

std::vector<std::vector<double>> ReadGroupShares(std::string_view Option, std::string_view Text,
                                                 bool List) {
  const std::string Accepts = SharesAccepts(List);
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  std::vector<std::vector<double>> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    if (Item == kEqualShares) {
      // The empty vector stands for equal shares, whatever the number of groups; SharesText turns
      // it back into the word.
      Result.emplace_back();
      continue;
    }
    const std::vector<std::string_view> Parts = Split(Item, ':');
    if (Parts.size() < 2) Refuse(Reading, "not one share per group", Item);
    if (Parts.size() > static_cast<std::size_t>(settings::kGroupsMax)) {
      Refuse(Reading, "more shares than groups can be", Item);
    }
    std::vector<double> Shares;
    for (const std::string_view Part : Parts) {
      const bool Plain = !Part.empty() && Part.find_first_not_of("0123456789.") == Part.npos &&
                         Part.front() != '.' && Part.back() != '.' &&
                         Part.find('.') == Part.rfind('.');
      if (!Plain) Refuse(Reading, "malformed value", Item);
      double Value = 0;
      const auto [End, Error] =
          std::from_chars(Part.data(), Part.data() + Part.size(), Value, std::chars_format::fixed);
      if (Error == std::errc::result_out_of_range) Refuse(Reading, "value out of range", Item);
      if (Error != std::errc() || End != Part.data() + Part.size()) {
        Refuse(Reading, "malformed value", Item);
      }
      // Signs were refused above, so this catches zero in its spellings, such as 0 and 0.0.
      if (Value <= 0) Refuse(Reading, "a share must be above 0", Item);
      Shares.push_back(Value);
    }
    // The world divides by the sum: one too large for a double would give it no shares.
    double Sum = 0;
    for (const double Share : Shares) Sum += Share;
    if (!std::isfinite(Sum)) Refuse(Reading, "shares too large to add up", Item);
    Result.push_back(std::move(Shares));
  }
  // Shares are weights: 70:30 and 7:3 build the same worlds, and so do 1:1 and equal.
  RefuseRepeats(
      Reading, Result,
      [](const std::vector<double>& Shares) {
        // Works on a copy, so Result keeps the shares as typed and only the comparison sees
        // fractions: 70:30 and 7:3 both become 0.7 and 0.3. Equal shares become an empty vector
        // first, which matches the word equal; its sum is 0, but with no elements nothing is
        // divided by it.
        std::vector<double> Fractions = Shares;
        EqualSharesAsEqual(Fractions);
        double Sum = 0;
        for (const double Share : Fractions) Sum += Share;
        for (double& Share : Fractions) Share /= Sum;
        return Fractions;
      },
      [](const std::vector<double>& Shares) { return SharesText(Shares); });
  return Result;
}

void EqualSharesAsEqual(std::vector<double>& Shares) {
  // Looks for two neighbours that differ; finding none means all are equal. So 30:30:30 is cleared
  // and 1:2:1 is left alone. The comparison is exact, and a vector of one element is cleared too.
  if (std::adjacent_find(Shares.begin(), Shares.end(), std::not_equal_to<>()) == Shares.end()) {
    Shares.clear();
  }
}

std::vector<TCenterMode> ReadCenterModes(std::string_view Option, std::string_view Text,
                                         bool List) {
  const std::string Accepts = CenterAccepts(List);
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  std::vector<TCenterMode> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    const auto Known = std::find(std::begin(kCenterModes), std::end(kCenterModes), Item);
    if (Known == std::end(kCenterModes)) Refuse(Reading, "unknown centre mode", Item);
    // The word's position becomes the enum value, so "ten" gives 2. Reordering either the table or
    // TCenterMode without the other would silently select the wrong mode. Words must match
    // exactly, including case.
    Result.push_back(static_cast<TCenterMode>(Known - std::begin(kCenterModes)));
  }
  RefuseRepeats(
      Reading, Result, [](TCenterMode Mode) { return Mode; },
      [](TCenterMode Mode) { return std::string(CenterName(Mode)); });
  return Result;
}

std::vector<TMoveMode> ReadMoveModes(std::string_view Option, std::string_view Text, bool List) {
  const std::string Accepts =
      List ? "nearby or anywhere, or a list of them (nearby,anywhere)" : "nearby or anywhere";
  const TReading Reading{Option, Text, Accepts};
  RefuseList(Reading, List);
  std::vector<TMoveMode> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    const auto Known = std::find(std::begin(kMoveModes), std::end(kMoveModes), Item);
    if (Known == std::end(kMoveModes)) Refuse(Reading, "unknown move mode", Item);
    // Relies on kMoveModes and TMoveMode having the same order, as the centre modes do on theirs.
    Result.push_back(static_cast<TMoveMode>(Known - std::begin(kMoveModes)));
  }
  RefuseRepeats(
      Reading, Result, [](TMoveMode Mode) { return Mode; },
      [](TMoveMode Mode) { return std::string(MoveName(Mode)); });
  return Result;
}

std::string_view CenterName(TCenterMode Mode) {
  // The reverse lookup, with no bounds check: a value added to TCenterMode needs its word in the
  // table before it is passed here.
  return kCenterModes[static_cast<std::size_t>(Mode)];
}

std::string_view MoveName(TMoveMode Mode) { return kMoveModes[static_cast<std::size_t>(Mode)]; }

// Writes the form the group options are typed in: 70 and 30 give "70:30", 0.5 and 1 give "0.5:1".
// An empty vector gives an empty string, which is why SharesText handles that case itself.
std::string JoinedNumbers(const std::vector<double>& Values) {
  std::string Out;
  for (const double Value : Values) {
    if (!Out.empty()) Out += ':';
    std::array<char, 32> Buffer;
    const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
    Out.append(Buffer.data(), End);
  }
  return Out;
}

std::string SharesText(const std::vector<double>& Shares) {
  return Shares.empty() ? std::string(kEqualShares) : JoinedNumbers(Shares);
}

// Default is printed as given and not compared with Limits, so the caller must keep the two in
// step.
std::string RangeHelp(std::string_view What, TWholeLimits Limits, std::int64_t Default) {
  return std::string(What) + ", " + std::to_string(Limits.Lo) + " to " + std::to_string(Limits.Hi) +
         " (default " + std::to_string(Default) + ")";
}

// The handler holds a reference to Into, so that variable must outlive the returned option. It
// only ever sets true; the caller supplies the false that means the flag was not given.
TOption FlagOption(std::string_view Name, std::string_view Alias, std::string Help, bool& Into) {
  return {Name, Alias, "", std::move(Help), [&Into](const TGiven&) { Into = true; }};
}

TOption SeedOption(std::string_view Name, std::string Help, std::optional<std::uint64_t>& Into) {
  // Into stays empty until the handler runs, which lets a caller tell no seed from seed 0. Errors
  // name the option by Given.Spelling. Into is captured by reference and must outlive the option.
  return {Name, "", "S", std::move(Help),
          [&Into](const TGiven& Given) { Into = ReadSeed(Given.Spelling, Given.Value); }};
}

TOption FileOption(std::string_view Name, std::string_view Alias, std::string Help,
                   std::optional<std::string>& Into) {
  return {Name, Alias, "FILE", std::move(Help), [&Into](const TGiven& Given) {
            // Only an empty name is refused here; the file is not opened or looked for, so a name
            // that can't be used shows up later, where it is opened. If the handler runs again,
            // the later name replaces the earlier one.
            if (Given.Value.empty()) throw TUsageError(Given.Spelling + ": needs a file name");
            Into = Given.Value;
          }};
}

}  // namespace enclave::options
