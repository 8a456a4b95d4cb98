#include "BatchOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>

#include "Numeric.h"

namespace enclave::batch {

namespace {

constexpr std::int64_t kMaxRuns = 100'000'000;  // a sweep beyond this is surely a typing slip
constexpr std::int32_t kMaxAreaSide = 10'000;   // pixels; the window's area is 404
constexpr std::int32_t kMinCells = 12;          // the world needs this many cells per side

const char* const kAgentsAccepts =
    "whole numbers 1 to 10000, one (1200), a list (400,1200,2000) or a range (400..2000 or "
    "400..2000:400)";
const char* const kCellSizeAccepts =
    "whole numbers 2 to 20, one (10), a list (5,10) or a range (2..20 or 2..20:2)";
// The option's words for the centre modes, in the order of TCenterMode.
constexpr std::string_view kCenterModes[] = {"none", "one", "ten"};
const char* const kCentersAccepts = "none, one or ten, or a list of them (none,one,ten)";
const char* const kThresholdAccepts =
    "eighths 0 to 8 (3 or 3/8) or a percentage 0% to 100% (37.5%), a list of them (2,3/8,40%) "
    "or a range of eighths (0..8 or 0..8:2)";
const char* const kAreaAccepts =
    "WIDTHxHEIGHT in pixels, each 1 to 10000 (404x404), or a list of them (404x404,808x404)";

[[noreturn]] void Fail(std::string_view Option, std::string_view Problem, std::string_view Got,
                       std::string_view Accepts) {
  throw TUsageError(std::string(Option) + ": " + std::string(Problem) + " \"" + std::string(Got) +
                    "\"; expected " + std::string(Accepts));
}

// The whole of Text as a non-negative decimal integer, or nothing.
std::optional<std::uint64_t> Unsigned(std::string_view Text) {
  if (Text.empty() || Text.front() < '0' || Text.front() > '9') return std::nullopt;
  std::uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Value;
}

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  for (;;) {
    const auto At = Text.find(Separator);
    Parts.push_back(Text.substr(0, At));
    if (At == std::string_view::npos) return Parts;
    Text.remove_prefix(At + 1);
  }
}

// One whole number in Lo .. Hi.
std::int64_t Whole(std::string_view Option, std::string_view Text, std::int64_t Lo, std::int64_t Hi,
                   std::string_view Accepts) {
  const auto Value = Unsigned(Text);
  // Digits too many for 64 bits are out of range, not malformed.
  const bool AllDigits = !Text.empty() && Text.find_first_not_of("0123456789") == Text.npos;
  if (!Value && !AllDigits) Fail(Option, "malformed value", Text, Accepts);
  if (!Value || *Value < static_cast<std::uint64_t>(Lo) ||
      *Value > static_cast<std::uint64_t>(Hi)) {
    Fail(Option, "value out of range", Text, Accepts);
  }
  return static_cast<std::int64_t>(*Value);
}

// A list of items, each a single value or a range A..B with an optional step (A..B:S), the
// range's ends read by Read.
template <class Read>
std::vector<std::int64_t> WholeList(std::string_view Option, std::string_view Text,
                                    std::string_view Accepts, Read&& ReadOne) {
  std::vector<std::int64_t> Values;
  for (const std::string_view Item : Split(Text, ',')) {
    const auto Dots = Item.find("..");
    if (Dots == std::string_view::npos) {
      Values.push_back(ReadOne(Item));
      continue;
    }
    std::string_view Last = Item.substr(Dots + 2);
    std::int64_t Step = 1;
    if (const auto Colon = Last.find(':'); Colon != std::string_view::npos) {
      const auto StepValue = Unsigned(Last.substr(Colon + 1));
      if (!StepValue || *StepValue == 0 || *StepValue > 1'000'000'000) {
        Fail(Option, "malformed range", Item, Accepts);
      }
      Step = static_cast<std::int64_t>(*StepValue);
      Last = Last.substr(0, Colon);
    }
    const std::string_view FirstText = Item.substr(0, Dots);
    if (FirstText.empty() || Last.empty()) Fail(Option, "malformed range", Item, Accepts);
    const std::int64_t First = ReadOne(FirstText);
    const std::int64_t End = ReadOne(Last);
    if (First > End) Fail(Option, "malformed range (start above end)", Item, Accepts);
    for (std::int64_t Value = First; Value <= End; Value += Step) Values.push_back(Value);
  }
  return Values;
}

std::vector<std::int32_t> Int32List(std::string_view Option, std::string_view Text, std::int32_t Lo,
                                    std::int32_t Hi, std::string_view Accepts) {
  std::vector<std::int32_t> Result;
  for (const std::int64_t Value : WholeList(Option, Text, Accepts, [&](std::string_view Item) {
         return Whole(Option, Item, Lo, Hi, Accepts);
       })) {
    Result.push_back(static_cast<std::int32_t>(Value));
  }
  return Result;
}

// Eighths written as "k" or "k/8", k in 0 .. 8.
std::optional<std::int64_t> Eighths(std::string_view Option, std::string_view Text) {
  std::string_view Count = Text;
  if (Text.size() > 2 && Text.substr(Text.size() - 2) == "/8") {
    Count = Text.substr(0, Text.size() - 2);
  }
  if (Count.empty() || Count.find_first_not_of("0123456789") != Count.npos) return std::nullopt;
  return Whole(Option, Count, 0, 8, kThresholdAccepts);
}

// A percentage written as digits with an optional decimal fraction and a final "%".
double Percent(std::string_view Option, std::string_view Text) {
  const std::string_view Number = Text.substr(0, Text.size() - 1);
  const bool Plain = !Number.empty() && Number.find_first_not_of("0123456789.") == Number.npos &&
                     Number.front() != '.' && Number.back() != '.' &&
                     Number.find('.') == Number.rfind('.');
  double Value = 0;
  if (Plain) {
    const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value,
                                              std::chars_format::fixed);
    if (Error != std::errc() || End != Number.data() + Number.size()) {
      Fail(Option, "malformed value", Text, kThresholdAccepts);
    }
  } else {
    Fail(Option, "malformed value", Text, kThresholdAccepts);
  }
  if (Value > 100) Fail(Option, "value out of range", Text, kThresholdAccepts);
  return Value;
}

std::vector<double> ThresholdList(std::string_view Option, std::string_view Text) {
  std::vector<double> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    if (!Item.empty() && Item.back() == '%') {
      Result.push_back(Percent(Option, Item));
      continue;
    }
    // Every item left is eighths, alone or as a range.
    for (const std::int64_t Value :
         WholeList(Option, Item, kThresholdAccepts, [&](std::string_view One) {
           const auto Value = Eighths(Option, One);
           if (!Value) Fail(Option, "malformed value", One, kThresholdAccepts);
           return *Value;
         })) {
      Result.push_back(static_cast<double>(Value) * 12.5);
    }
  }
  return Result;
}

std::vector<TCenterMode> CenterList(std::string_view Option, std::string_view Text) {
  std::vector<TCenterMode> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    const auto Known = std::find(std::begin(kCenterModes), std::end(kCenterModes), Item);
    if (Known == std::end(kCenterModes)) {
      Fail(Option, "unknown centre mode", Item, kCentersAccepts);
    }
    Result.push_back(static_cast<TCenterMode>(Known - std::begin(kCenterModes)));
  }
  return Result;
}

std::vector<TArea> AreaList(std::string_view Option, std::string_view Text) {
  std::vector<TArea> Result;
  for (const std::string_view Item : Split(Text, ',')) {
    const auto Cross = Item.find('x');
    if (Cross == std::string_view::npos) Fail(Option, "malformed value", Item, kAreaAccepts);
    const auto Side = [&](std::string_view Part) {
      if (Part.empty() || Part.find_first_not_of("0123456789") != Part.npos) {
        Fail(Option, "malformed value", Item, kAreaAccepts);
      }
      const auto Value = Unsigned(Part);
      if (!Value || *Value < 1 || *Value > static_cast<std::uint64_t>(kMaxAreaSide)) {
        Fail(Option, "value out of range", Item, kAreaAccepts);
      }
      return static_cast<std::int32_t>(*Value);
    };
    Result.push_back({Side(Item.substr(0, Cross)), Side(Item.substr(Cross + 1))});
  }
  return Result;
}

}  // namespace

std::int64_t TBatchPlan::RunCount() const {
  std::int64_t Count = Runs;
  for (const std::size_t Size :
       {Agents.size(), CellSizes.size(), Centers.size(), Thresholds.size(), Areas.size()}) {
    if (Count > kMaxRuns) break;
    Count *= static_cast<std::int64_t>(Size);
  }
  return Count;
}

std::string CenterName(TCenterMode Mode) {
  return std::string(kCenterModes[static_cast<std::size_t>(Mode)]);
}

TBatchPlan ParseArguments(const std::vector<std::string>& Arguments) {
  TBatchPlan Plan;
  std::map<std::string, bool> Seen;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    std::string Option = Arguments[I];
    std::optional<std::string> Inline;
    if (const auto Equals = Option.find('='); Option.rfind("--", 0) == 0 && Equals != Option.npos) {
      Inline = Option.substr(Equals + 1);
      Option.resize(Equals);
    }
    if (Option.rfind("-", 0) != 0) {
      throw TUsageError("unexpected argument \"" + Option +
                        "\"; every setting is an option (see --help)");
    }
    if (Seen[Option]) throw TUsageError(Option + ": given twice");

    const auto Flag = [&] {
      if (Inline) throw TUsageError(Option + ": takes no value");
    };
    const auto Value = [&]() -> std::string {
      if (Inline) return *Inline;
      if (I + 1 >= Arguments.size()) throw TUsageError(Option + ": needs a value (see --help)");
      return Arguments[++I];
    };
    const auto Single = [&](std::int64_t Lo, std::int64_t Hi, const std::string& Accepts) {
      return Whole(Option, Value(), Lo, Hi, Accepts);
    };

    if (Option == "--help" || Option == "-h") {
      Flag();
      Plan.Help = true;
    } else if (Option == "--quiet" || Option == "-q") {
      Flag();
      Plan.Quiet = true;
    } else if (Option == "--agents") {
      Plan.Agents = Int32List(Option, Value(), 1, 10000, kAgentsAccepts);
    } else if (Option == "--cell-size") {
      Plan.CellSizes = Int32List(Option, Value(), 2, 20, kCellSizeAccepts);
    } else if (Option == "--centers") {
      Plan.Centers = CenterList(Option, Value());
    } else if (Option == "--threshold") {
      Plan.Thresholds = ThresholdList(Option, Value());
    } else if (Option == "--area") {
      Plan.Areas = AreaList(Option, Value());
    } else if (Option == "--steps") {
      Plan.Steps = Single(0, 1'000'000'000, "a whole number 0 to 1000000000");
    } else if (Option == "--seed") {
      const std::string Text = Value();
      const auto Seed = Unsigned(Text);
      if (!Seed) Fail(Option, "malformed value", Text, "a whole number 0 to 18446744073709551615");
      Plan.Seed = *Seed;
    } else if (Option == "--runs") {
      Plan.Runs = Single(1, 1'000'000, "a whole number 1 to 1000000");
    } else if (Option == "--every") {
      Plan.Every = Single(1, 1'000'000'000, "a whole number 1 to 1000000000");
    } else if (Option == "--jobs" || Option == "-j") {
      Plan.Jobs = static_cast<int>(Single(1, 256, "a whole number 1 to 256"));
    } else if (Option == "--out" || Option == "-o") {
      Plan.Out = Value();
      if (Plan.Out->empty()) throw TUsageError(Option + ": needs a file name");
    } else if (Option == "--png") {
      Plan.Png = Value();
      if (Plan.Png->empty()) throw TUsageError(Option + ": needs a file name");
    } else {
      throw TUsageError("unknown option " + Option + " (see --help)");
    }
    Seen[Option] = true;
  }
  if (Plan.Help) return Plan;

  for (const std::int32_t CellSize : Plan.CellSizes) {
    for (const TArea& Area : Plan.Areas) {
      // The world rounds the area to whole cells and needs kMinCells on each side.
      if (Round(static_cast<double>(Area.Width) / CellSize) < kMinCells ||
          Round(static_cast<double>(Area.Height) / CellSize) < kMinCells) {
        throw TUsageError("--area: " + std::to_string(Area.Width) + "x" +
                          std::to_string(Area.Height) + " is too small for cell size " +
                          std::to_string(CellSize) + "; each side needs at least " +
                          std::to_string((23 * CellSize + 1) / 2) + " pixels (12 cells)");
      }
    }
  }
  if (Plan.RunCount() > kMaxRuns) {
    throw TUsageError("--runs: the sweep asks for more than " + std::to_string(kMaxRuns) + " runs");
  }
  if (Plan.Png && Plan.RunCount() != 1) {
    throw TUsageError("--png: needs a single run, one value per setting and --runs 1 (got " +
                      std::to_string(Plan.RunCount()) + " runs)");
  }
  return Plan;
}

std::string HelpText() {
  return R"(Usage: enclave-batch [OPTION]...
Runs segregation worlds without a window and writes their statistics as CSV.

Settings (a list such as 400,1200 or a range such as 0..8 or 400..2000:400 runs each value;
several swept settings run their cross product):
  --agents N          agents, 1 to 10000 (default 1200)
  --cell-size N       cell side in pixels, 2 to 20 (default 10)
  --centers MODE      none, one or ten (default none)
  --threshold T       share of the own group an agent needs among its occupied neighbours:
                      eighths as 3 or 3/8 (0 to 8), or a percentage as 37.5% (default 3/8);
                      ranges are in eighths: 0..8
  --area WxH          drawing area in pixels, 1 to 10000 each (default 404x404)
  --steps N           time steps per run, 0 to 1000000000 (default 500)

Runs:
  --seed S            base seed, 0 to 2^64-1; replicate k of every combination uses S + k
                      (default: taken from the clock and written to every row)
  --runs R            replicates of every combination, 1 to 1000000 (default 1)
  --jobs J            worker threads, 1 to 256 (default: the number of cores); the output does
                      not depend on it

Output:
  --out FILE          write the CSV to FILE instead of standard output; FILE appears only
                      when the runner finishes or is interrupted, never half-written
  --every N           write every N-th step (from step 0, the world as set up); the last step
                      is always written (default 1)
  --png FILE          save the final world of a single run as the window draws it
  --quiet             no progress bar (it shows only when standard error is a terminal
                      and the rows do not go to that terminal too)
  --help              show this text

Columns: run, replicate, seed, agents, cell_size, centers, threshold_percent, area_width,
area_height, step, agent_count, occupied_cells, shared_cells, content_percent,
same_group_percent (empty when no agent has an occupied neighbour), jumps, drifts.

Exit status: 0 done, 1 failure while running, 2 bad command line, 130 interrupted (the rows
completed so far are kept).
)";
}

}  // namespace enclave::batch
