/*
 * Turns the command line into a TBatchPlan and builds the --help text, both from one option table.
 * ParseArguments splits the arguments against that table, has Apply store the values in the plan,
 * and then checks the combinations that no single value can show. The order matters: --help and
 * --version return before those checks, --merge leaves by a path of its own, and the size of the
 * sweep is bounded before other code loops over it or multiplies it out. Bad input is reported by
 * throwing TUsageError or through options::Fail.
 */
#include "BatchOptions.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace enclave::batch {

namespace {

using options::TOption;
using options::TWholeLimits;

// The ids tie a table entry in kOptions to its case in Apply; a new option needs an id, an entry
// and a case. CheckRunCount and CheckMerge also compare them with the ids of the options given.
enum TOptionId {
  oAgents,
  oCellSize,
  oCenters,
  oThreshold,
  oArea,
  oSteps,
  oSeed,
  oRuns,
  oJobs,
  oShard,
  oOut,
  oEvery,
  oPng,
  oMerge,
  oQuiet,
  oHelp,
  oVersion,
};

// The help texts in kOptions spell these limits and the defaults out by hand, so a change here
// needs the same change there.
constexpr TWholeLimits kAgents{settings::kAgentCountMin, kMaxAgents};
constexpr TWholeLimits kSteps{0, 1'000'000'000};
constexpr TWholeLimits kRuns{1, 1'000'000};
constexpr TWholeLimits kEvery{1, 1'000'000'000};
// RunBatch clamps its thread count to the same 256, so raising this limit alone would not start
// more threads.
constexpr TWholeLimits kJobs{1, 256};

// The options, in the order --help lists them.
constexpr std::array kOptions = {
    TOption{oAgents, "--agents", "", "N", "agents, 1 to 10000000 (default 1200)"},
    TOption{oCellSize, "--cell-size", "", "N", "cell side in pixels, 2 to 20 (default 10)"},
    TOption{oCenters, "--centers", "", "MODE", "none, one or ten (default none)"},
    TOption{oThreshold, "--threshold", "", "T",
            "share of the own group an agent needs among its occupied neighbours:\n"
            "eighths as 3 or 3/8 (0 to 8), or a percentage as 37.5% (default 3/8);\n"
            "ranges are in eighths: 0..8"},
    TOption{oArea, "--area", "", "WxH",
            "drawing area in pixels, 1 to 100000 each (default 404x404)"},
    TOption{oSteps, "--steps", "", "N", "time steps per run, 0 to 1000000000 (default 500)"},
    TOption{oSeed, "--seed", "", "S",
            "base seed, 0 to 2^64-1; replicate k of every combination uses S + k\n"
            "(default: taken from the clock and written to every row)"},
    TOption{oRuns, "--runs", "", "R", "replicates of every combination, 1 to 1000000 (default 1)"},
    TOption{oJobs, "--jobs", "-j", "J",
            "worker threads, 1 to 256 (default: the number of cores); the output does\n"
            "not depend on it"},
    TOption{oShard, "--shard", "", "K/N",
            "run only part K of N (1 <= K <= N) of the sweep: every N-th run from\n"
            "the K-th, with the numbers, seeds and rows the whole sweep gives them;\n"
            "needs --seed; the output starts with a '#' line that --merge reads"},
    TOption{oOut, "--out", "-o", "FILE",
            "write the CSV to FILE instead of standard output; FILE appears only\n"
            "when the runner finishes or is interrupted, never half-written"},
    TOption{oEvery, "--every", "", "N",
            "write every N-th step (from step 0, the world as set up); the last step\n"
            "is always written (default 1)"},
    TOption{oPng, "--png", "", "FILE",
            "save the final world of a single run as the window draws it"},
    TOption{oMerge, "--merge", "", "",
            "merge the shard files named after the options into the CSV the whole\n"
            "sweep would have written (with --out or to standard output)"},
    TOption{oQuiet, "--quiet", "-q", "",
            "no progress bar (it shows only when standard error is a terminal\n"
            "and the rows do not go to that terminal too)"},
    TOption{oHelp, "--help", "-h", "", "show this text"},
    TOption{oVersion, "--version", "", "", "show the version"},
};

// Splits the text at commas and each item at its first 'x', so "404x404,808x404" gives two areas.
// The result is never empty: an empty text, or the empty item after a trailing comma, has no 'x'
// and is malformed.
std::vector<TArea> ReadAreas(std::string_view Option, std::string_view Text) {
  constexpr std::string_view kAccepts =
      "WIDTHxHEIGHT in pixels, each 1 to 100000 (404x404), or a list of them (404x404,808x404)";
  std::vector<TArea> Result;
  std::string_view Rest = Text;
  for (;;) {
    const auto Comma = Rest.find(',');
    // With no comma left, Comma is npos and substr takes the whole rest as the last item.
    const std::string_view Item = Rest.substr(0, Comma);
    const auto Cross = Item.find('x');
    // The code below relies on Fail not returning, since Cross is used as a position from here on.
    if (Cross == std::string_view::npos) options::Fail(Option, "malformed value", Item, kAccepts);
    const auto Side = [&](std::string_view Part) {
      // Only digits may reach stoi, which by itself would accept a sign, leading blanks or
      // trailing text. This also catches a second 'x': "4x5x6" leaves "5x6" as the height. The
      // length test that follows comes before stoi too, because six digits always fit an int while
      // a longer text could make stoi throw its own exception instead of the message here.
      if (Part.empty() || Part.find_first_not_of("0123456789") != Part.npos) {
        options::Fail(Option, "malformed value", Item, kAccepts);
      }
      // Digits too many for the limit are out of range, however many there are.
      if (Part.size() > 6 || std::stoi(std::string(Part)) < 1 ||
          std::stoi(std::string(Part)) > kMaxAreaSide) {
        options::Fail(Option, "value out of range", Item, kAccepts);
      }
      return static_cast<std::int32_t>(std::stoi(std::string(Part)));
    };
    Result.push_back({Side(Item.substr(0, Cross)), Side(Item.substr(Cross + 1))});
    if (Comma == std::string_view::npos) return Result;
    // Drops the item and its comma. After "404x404," the rest is empty, and the next turn rejects
    // it.
    Rest.remove_prefix(Comma + 1);
  }
}

// Reads K/N as the user counts, from 1, and returns K counted from 0: "2/4" becomes {1, 4}.
// Messages quote the whole text, not just the half that is wrong.
TShard ReadShard(std::string_view Option, std::string_view Text) {
  constexpr std::string_view kAccepts = "K/N with 1 <= K <= N <= 1000000 (2/4)";
  const auto Slash = Text.find('/');
  if (Slash == std::string_view::npos) options::Fail(Option, "malformed value", Text, kAccepts);
  // Like Side in ReadAreas, it checks for digits and then for length before converting. Seven
  // digits leave room for 1000000 itself, and the exact limit is compared after that.
  const auto Number = [&](std::string_view Part) {
    if (Part.empty() || Part.find_first_not_of("0123456789") != Part.npos) {
      options::Fail(Option, "malformed value", Text, kAccepts);
    }
    if (Part.size() > 7 || std::stoll(std::string(Part)) > kMaxShards) {
      options::Fail(Option, "value out of range", Text, kAccepts);
    }
    return std::stoll(std::string(Part));
  };
  const std::int64_t K = Number(Text.substr(0, Slash));
  const std::int64_t N = Number(Text.substr(Slash + 1));
  // Number sets no lower bound, so zero is caught here: "0/4" and "1/0" are out of range, as is
  // "5/4".
  if (K < 1 || N < 1 || K > N) options::Fail(Option, "value out of range", Text, kAccepts);
  return {K - 1, N};
}

// Sets the plan's field for one option given on the command line.
void Apply(TBatchPlan& Plan, const options::TGiven& Given) {
  const std::string& Option = Given.Spelling;
  const std::string& Value = Given.Value;
  // Each case touches only its own field, so the order of the options does not matter here; rules
  // that involve two options wait until ParseArguments has applied them all. Fields whose option
  // is not given keep the defaults of TBatchPlan.
  switch (static_cast<TOptionId>(Given.Id)) {
    case oAgents:
      Plan.Agents = options::ReadWholeSweep(Option, Value, kAgents, 1200, true);
      break;
    case oCellSize:
      Plan.CellSizes = options::ReadWholeSweep(Option, Value, options::common::kCellSizes,
                                               settings::kCellSizeDefault, true);
      break;
    case oCenters:
      Plan.Centers = options::ReadCenterModes(Option, Value, true);
      break;
    case oThreshold:
      Plan.Thresholds = options::ReadThresholdSweep(Option, Value, true, true);
      break;
    case oArea:
      Plan.Areas = ReadAreas(Option, Value);
      break;
    case oSteps:
      Plan.Steps = options::ReadWhole(Option, Value, kSteps);
      break;
    case oSeed:
      Plan.Seed = options::ReadSeed(Option, Value);
      break;
    case oRuns:
      Plan.Runs = options::ReadWhole(Option, Value, kRuns);
      break;
    case oJobs:
      // The cast cannot lose anything, as kJobs ends at 256.
      Plan.Jobs = static_cast<int>(options::ReadWhole(Option, Value, kJobs));
      break;
    case oShard:
      Plan.Shard = ReadShard(Option, Value);
      break;
    case oEvery:
      Plan.Every = options::ReadWhole(Option, Value, kEvery);
      break;
    case oOut:
      // An empty name is refused here because Out being set at all is what marks the option as
      // given.
      if (Value.empty()) throw TUsageError(Option + ": needs a file name");
      Plan.Out = Value;
      break;
    case oPng:
      if (Value.empty()) throw TUsageError(Option + ": needs a file name");
      Plan.Png = Value;
      break;
    case oMerge:
      Plan.Merge = true;
      break;
    case oQuiet:
      Plan.Quiet = true;
      break;
    case oHelp:
      Plan.Help = true;
      break;
    case oVersion:
      Plan.Version = true;
      break;
  }
}

// The sweep's size, checked as each swept setting multiplies it, so that the message names the
// setting that makes it too large.
void CheckRunCount(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  // Finds the option as the user typed it, so the message repeats the user's own form. The default
  // stands in when the option was not given.
  const auto Spelling = [&](TOptionId Id, const char* Default) {
    for (const options::TGiven& One : Given.Options) {
      if (One.Id == Id) return One.Spelling;
    }
    return std::string(Default);
  };
  // The replicates come first, so they are blamed only when they exceed the limit by themselves;
  // after that, the setting whose factor crosses the limit is named. These must be the same
  // factors that RunCount multiplies.
  const std::pair<TOptionId, std::int64_t> Factors[] = {
      {oRuns, Plan.Runs},
      {oAgents, Plan.Agents.Size()},
      {oCellSize, Plan.CellSizes.Size()},
      {oCenters, static_cast<std::int64_t>(Plan.Centers.size())},
      {oThreshold, Plan.Thresholds.Size()},
      {oArea, static_cast<std::int64_t>(Plan.Areas.size())},
  };
  std::int64_t Count = 1;
  for (const auto& [Id, Size] : Factors) {
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
    // Were the limit 1000, with 100 replicates and 20 agent counts, 100 > 1000 / 20 = 50 would
    // name --agents. Size is a divisor, so no setting may be empty.
    if (Size > kMaxRuns || Count > kMaxRuns / Size) {
      throw TUsageError(Spelling(Id, "--runs") + ": the sweep would have more than " +
                        std::to_string(kMaxRuns) + " runs");
    }
    Count *= Size;
  }
}

// Tests every area with every cell size, because the sweep runs their full cross product: one pair
// that does not fit rejects the whole command line before any run starts. CheckRunCount has to
// come first, as it also bounds the number of pairs tried here.
void CheckAreas(const TBatchPlan& Plan) {
  for (std::int64_t I = 0; I < Plan.CellSizes.Size(); ++I) {
    const std::int32_t CellSize = Plan.CellSizes[I];
    for (const TArea& Area : Plan.Areas) {
      if (settings::CellsPerSide(Area.Width, CellSize) < settings::kMinCellsPerSide ||
          settings::CellsPerSide(Area.Height, CellSize) < settings::kMinCellsPerSide) {
        throw TUsageError("--area: " + std::to_string(Area.Width) + "x" +
                          std::to_string(Area.Height) + " is too small for cell size " +
                          std::to_string(CellSize) + "; each side needs at least " +
                          std::to_string(settings::LeastAreaSide(CellSize)) + " pixels (" +
                          std::to_string(settings::kMinCellsPerSide) + " cells)");
      }
    }
  }
}

// Looks at the options given rather than at the plan, since a plan field holding its default does
// not tell whether the user set it. Thus --merge with --runs 1 is refused even though 1 is the
// default.
void CheckMerge(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  for (const options::TGiven& One : Given.Options) {
    if (One.Id != oMerge && One.Id != oOut && One.Id != oQuiet) {
      throw TUsageError("--merge: takes only --out and --quiet besides the files (got " +
                        One.Spelling + ")");
    }
  }
  if (Plan.MergeFiles.empty()) throw TUsageError("--merge: needs the shard files to merge");
}

}  // namespace

// Multiplies without an overflow check and counts the whole sweep, not one shard's part. For a
// parsed plan CheckRunCount has already kept the product within kMaxRuns; a plan filled in by
// other code needs the same bound.
std::int64_t TBatchPlan::RunCount() const {
  return Runs * Agents.Size() * CellSizes.Size() * static_cast<std::int64_t>(Centers.size()) *
         Thresholds.Size() * static_cast<std::int64_t>(Areas.size());
}

TBatchPlan ParseArguments(const std::vector<std::string>& Arguments) {
  // Operands are shard files to merge; whether they are allowed shows once --merge is seen.
  const options::TCommandLine Given = options::SplitCommandLine(kOptions, Arguments, true);
  TBatchPlan Plan;
  for (const options::TGiven& One : Given.Options) Apply(Plan, One);
  // Comes after the loop, so the values of the other options have been read by now and a malformed
  // one still fails: --help --area 5 reports the area. The checks on combinations are skipped.
  if (Plan.Help || Plan.Version) return Plan;
  if (Plan.Merge) {
    // CheckMerge reads MergeFiles, so the operands must be stored before it is called.
    Plan.MergeFiles = Given.Operands;
    CheckMerge(Plan, Given);
    return Plan;
  }
  // Without --merge no operand has a meaning, so a stray word is an error instead of being
  // ignored. Only the first is quoted.
  if (!Given.Operands.empty()) {
    throw TUsageError(std::string("unexpected argument ")
                          .append(options::Quoted(Given.Operands.front()))
                          .append("; every setting is an option (see --help)"));
  }
  // Must stay ahead of CheckAreas and of the RunCount calls below, which rely on the limit it
  // enforces.
  CheckRunCount(Plan, Given);
  CheckAreas(Plan);
  // Without --seed the base seed comes from the clock, so shards started separately would each
  // take a different one and their rows would not belong to one sweep.
  if (Plan.Shard && !Plan.Seed) {
    throw TUsageError("--shard: needs --seed, so that every shard runs the same sweep");
  }
  // RunCount covers the whole sweep, so a shard that happens to hold one run of many is refused as
  // well. A shard of 1/1 is the whole sweep and passes.
  if (Plan.Png && (Plan.RunCount() != 1 || (Plan.Shard && Plan.Shard->Count > 1))) {
    throw TUsageError(
        "--png: needs a single run, one value per setting, --runs 1 and no shards "
        "(got " +
        std::to_string(Plan.RunCount()) + " runs)");
  }
  return Plan;
}

// The option list is generated from kOptions, but the column list is written by hand and has to
// follow CsvHeader in names and order.
std::string HelpText() {
  return "Usage: enclave-batch [OPTION]...\n"
         "       enclave-batch --merge [--out FILE] SHARD-FILE...\n"
         "Runs segregation worlds without a window and writes their statistics as CSV.\n"
         "\n"
         "A list such as 400,1200 or a range such as 0..8 or 400..2000:400 runs each value;\n"
         "several swept settings run their cross product.\n"
         "\n" +
         options::OptionHelp(kOptions) +
         "\n"
         "Columns: run, replicate, seed, agents, cell_size, centers, threshold_percent,\n"
         "area_width, area_height, step, agent_count, occupied_cells, shared_cells,\n"
         "content_percent, same_group_percent, jumps, drifts.\n"
         "same_group_percent is the mean, over agents with any occupied neighbour cell, of the\n"
         "share of those cells held by the agent's own group. It counts the agents standing on\n"
         "each neighbour cell and splits a shared cell between the groups by head count (one\n"
         "agent of each group adds half to each), so in crowded worlds it differs from reading\n"
         "one group per cell as the agents themselves do; it is empty when no agent has an\n"
         "occupied neighbour.\n"
         "\n"
         "Exit status: 0 done, 1 failure while running or writing, 2 bad command line or a\n"
         "world too large for the memory available, 128 + the signal's number when stopped by\n"
         "SIGHUP (129), SIGINT (130) or SIGTERM (143); the rows completed so far are kept.\n";
}

}  // namespace enclave::batch
