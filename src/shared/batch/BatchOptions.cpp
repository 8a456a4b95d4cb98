/*
 * Turns the batch program's command line into a TBatchPlan and throws TUsageError where a value is
 * wrong or options cannot go together. OptionTable ties the options to the plan fields they fill,
 * so parsing stores values as it reads them, and the Check functions judge combinations once the
 * whole line is known. ParseArguments runs these steps in a fixed order, since later checks rely
 * on resolved settings and a bounded run count; help, merging and summarizing return before the
 * sweep's own checks. The same table, built over a throwaway plan, also feeds the help text and
 * the list of option names, which keeps the three in step.
 */
#include "BatchOptions.h"

#include <algorithm>
#include <string_view>

#include "Columns.h"
#include "PlotData.h"
#include "SettingRows.h"
#include "Summary.h"

namespace enclave::batch {

namespace {

using options::TWholeLimits;

// Zero steps is a valid run: it writes one row, the world as set up.
constexpr TWholeLimits kSteps{0, 1'000'000'000};
constexpr TWholeLimits kRuns{1, 1'000'000};
// The lower bound of 1 matters because TBatchPlan::RowsPerRun divides by Every. With 500 steps and
// --every 150 it counts 1 + 3 + 1 = 5 rows: steps 0, 150, 300, 450 and the last, 500.
constexpr TWholeLimits kEvery{1, 1'000'000'000};
// Starts at 1, so the plan's 0, which stands for the number of cores, cannot be typed and means
// that --jobs was not given.
constexpr TWholeLimits kJobs{1, 256};
constexpr TWholeLimits kShards{1, kMaxShards};
constexpr TWholeLimits kFps{kGifFpsMin, kGifFpsMax};
constexpr TWholeLimits kBlocks{1, kBlockMax};

// Reads K/N as people count, from 1, and stores the index from 0: "2/4" becomes {1, 4}. Both
// numbers must lie in kShards and K must not exceed N, so a returned shard has 0 <= Index < Count.
TShard ReadShard(std::string_view Option, std::string_view Text) {
  const std::string Accepts = "K/N with 1 <= K <= N <= " + std::to_string(kMaxShards) + " (2/4)";
  const auto Slash = Text.find('/');
  if (Slash == std::string_view::npos) options::Fail(Option, "malformed value", Text, Accepts);
  // The last argument hands over the whole K/N text beside the half being read, so a complaint can
  // refer to what the user typed and not just to one number of it.
  const std::int64_t K = options::ReadWhole(Option, Text.substr(0, Slash), kShards, Accepts, Text);
  const std::int64_t N = options::ReadWhole(Option, Text.substr(Slash + 1), kShards, Accepts, Text);
  if (K > N) options::Fail(Option, "value out of range", Text, Accepts);
  return {K - 1, N};
}

// Checks the name while the line is being parsed, so an ending that gives no picture format is
// refused before any world is run. The empty name is tested first to get a message of its own.
std::string ReadPlotFile(std::string_view Option, std::string_view Text) {
  if (Text.empty()) throw TUsageError(std::string(Option) + ": needs a file name");
  if (!PlotFormatFor(Text)) {
    options::Fail(Option, "not an SVG or PNG file name", Text, "a name ending in .svg or .png");
  }
  return std::string(Text);
}

// Builds the bit set of the indices named in the list. The names offered in an error come from
// csv::IndexNames(), so a new index there is accepted and listed here without a change.
std::uint32_t ReadIndices(std::string_view Option, std::string_view Text) {
  const std::vector<csv::TIndexName>& Known = csv::IndexNames();
  std::string Accepts = "all, or indices, comma-separated, of ";
  for (const csv::TIndexName& Index : Known)
    Accepts.append(&Index == &Known.front() ? "" : ",").append(Index.Name);
  // "all" counts only as the entire value; inside a list it is looked up like any other name.
  if (Text == "all") return ixAll;
  std::uint32_t Which = 0;
  // Walks the list comma by comma. For "entropy,cluster" the first comma is at 7, so the name is
  // the 7 characters from 0 and the next search starts at 8; finding no further comma, it takes
  // the rest and returns. A trailing comma leaves an empty last name, which is looked up too.
  for (std::size_t Start = 0;;) {
    const auto Comma = Text.find(',', Start);
    const std::string_view Name =
        Text.substr(Start, Comma == Text.npos ? Text.npos : Comma - Start);
    const auto Found =
        std::find_if(Known.begin(), Known.end(),
                     [Name](const csv::TIndexName& Index) { return Index.Name == Name; });
    // Fail has to throw here, since the next line dereferences Found.
    if (Found == Known.end()) options::Fail(Option, "unknown index", Name, Accepts);
    // The bits gathered so far double as the record of what was named, so a repeated name is
    // reported instead of being merged silently.
    if ((Which & Found->Index) != 0) options::Fail(Option, "index given twice", Name, Accepts);
    Which |= Found->Index;
    if (Comma == Text.npos) return Which;
    Start = Comma + 1;
  }
}

// With AnyIndex (for --summarize, whose files' header gives the indices later) every index
// column is known too.
std::vector<std::string> ReadMeasures(std::string_view Option, std::string_view Text,
                                      bool AnyIndex) {
  // The starting list depends on the indices selected for the CSV, so csv::SelectIndices must have
  // run before this function is called.
  std::vector<std::string> Known = SummaryMeasures();
  for (const csv::TColumnInfo& Column : csv::Columns()) {
    // Adds just the index columns, those with a nonzero Index, and skips names already known so
    // that the error text does not list one twice.
    if (AnyIndex && Column.Index != 0 &&
        std::find(Known.begin(), Known.end(), Column.Name) == Known.end())
      Known.push_back(Column.Name);
  }
  std::string Accepts = "measures, comma-separated, of ";
  for (const std::string& Name : Known) Accepts += (&Name == &Known.front() ? "" : ",") + Name;
  // Keeps the names in the order given. A successful return holds at least one name, which lets
  // ParseArguments take an empty PlotMeasures to mean that the option was absent.
  std::vector<std::string> Measures;
  for (std::size_t Start = 0;;) {
    const auto Comma = Text.find(',', Start);
    const std::string Name(Text.substr(Start, Comma == Text.npos ? Text.npos : Comma - Start));
    if (std::find(Known.begin(), Known.end(), Name) == Known.end()) {
      options::Fail(Option, "unknown measure", Name, Accepts);
    }
    if (std::find(Measures.begin(), Measures.end(), Name) != Measures.end()) {
      options::Fail(Option, "measure given twice", Name, Accepts);
    }
    Measures.push_back(Name);
    if (Comma == Text.npos) return Measures;
    Start = Comma + 1;
  }
}

// The options, in the order --help lists them: the world's settings first, as the window
// has them.
// --plot-measures is kept in PlotMeasures and read once the whole line is, since the measures
// it may name depend on --measures.
options::TOptionTable OptionTable(TBatchPlan& Plan, std::optional<options::TGiven>& PlotMeasures) {
  // The table's readers hold references into Plan and PlotMeasures, so both must outlive any
  // parsing done with it. The settings come from the shared rows under the batch rules, which
  // allow lists and ranges.
  options::TOptionTable Table = options::SettingOptions(Plan.Settings, options::kBatchRules);
  Table.push_back(options::WholeOption(
      "--steps", "", "N", options::RangeHelp("time steps per run", kSteps, kStepsDefault), kSteps,
      Plan.Steps));
  Table.push_back(options::SeedRow(Plan.Seed));
  Table.push_back(options::WholeOption(
      "--runs", "", "R",
      options::RangeHelp("replicates of every combination", kRuns, TBatchPlan{}.Runs), kRuns,
      Plan.Runs));
  Table.push_back(options::WholeOption(
      "--jobs", "-j", "J",
      "worker threads, " + std::to_string(kJobs.Lo) + " to " + std::to_string(kJobs.Hi) +
          " (default: the number of cores); the output does\nnot depend on it",
      kJobs, Plan.Jobs));
  // Only the form of K/N is checked here; that a seed goes with it is checked in ParseArguments,
  // because --seed may come later on the line.
  Table.push_back({"--shard", "", "K/N",
                   "run only part K of N (1 <= K <= N) of the sweep: every N-th run from\n"
                   "the K-th, with the numbers, seeds and rows the whole sweep gives them;\n"
                   "needs --seed; the output starts with a '#' line that --merge reads",
                   [&Plan](const options::TGiven& Given) {
                     Plan.Shard = ReadShard(Given.Spelling, Given.Value);
                   }});
  Table.push_back(
      options::FileOption("--out", "-o",
                          "write the CSV to FILE instead of standard output; FILE appears only\n"
                          "when the runner finishes or is interrupted, never half-written",
                          Plan.Out));
  Table.push_back(options::WholeOption(
      "--every", "", "N",
      "write every N-th step (from step 0, the world as set up); the last step\n"
      "is always written (default " +
          std::to_string(TBatchPlan{}.Every) + ")",
      kEvery, Plan.Every));
  Table.push_back(options::FileOption(
      "--png", "", "save the final world of a single run as the window draws it", Plan.Png));
  Table.push_back(options::FileOption(
      "--gif", "",
      "save a single run as an animated GIF, the world as the window draws it,\n"
      "a frame for every step the CSV records (see --every)",
      Plan.Gif));
  Table.push_back(options::WholeOption(
      "--fps", "", "N",
      options::RangeHelp("frames per second of --gif", kFps, kGifFpsDefault) +
          "; a GIF's delays\nare whole hundredths of a second, so a rate that does not divide 100\n"
          "alternates delays to keep its pace",
      kFps, Plan.Fps));
  Table.push_back(
      options::FlagOption("--merge", "",
                          "merge the shard files named after the options into the CSV the whole\n"
                          "sweep would have written (with --out or to standard output)",
                          Plan.Merge));
  Table.push_back(options::FlagOption(
      "--summary", "",
      "write one row per combination of settings and recorded step instead of\n"
      "one per run and step: the runs, then every measure's mean over the runs,\n"
      "its sample standard deviation (_sd) and the half-width of its 95 %\n"
      "confidence interval (_ci95); a measure empty in some runs is summarized\n"
      "over the runs that have it",
      Plan.Summary));
  Table.push_back(
      options::FlagOption("--summarize", "",
                          "summarize, as --summary does, the CSV files named after the options\n"
                          "(whole sweeps or merged shards of this version); rows of the same\n"
                          "settings in several files are pooled (with --out or to standard output)",
                          Plan.Summarize));
  Table.push_back({"--plot", "", "FILE",
                   "draw the summary into FILE, SVG or PNG (300 dpi) by its name, 7 in wide:\n"
                   "every measure's mean at the last step with its 95 % interval against\n"
                   "the swept setting (a line per value of a second one), or against the\n"
                   "step when none is swept",
                   [&Plan](const options::TGiven& Given) {
                     Plan.Plot = ReadPlotFile(Given.Spelling, Given.Value);
                   }});
  // Keeps the option whole, spelling and value, so that an error found after parsing can still
  // name the option as it was given.
  Table.push_back({"--plot-measures", "", "LIST",
                   "the measures --plot draws, comma-separated: measure columns or\n"
                   "last_move_step (default same_group_percent,content_percent)",
                   [&PlotMeasures](const options::TGiven& Given) { PlotMeasures = Given; }});
  // Sets only Which, while --block sets only Block, so the two options may come in either order.
  Table.push_back({"--measures", "", "LIST",
                   "add segregation indices to the CSV after its other columns: all, or\n"
                   "some of dissimilarity,entropy,isolation,morans_i,cluster (isolation\n"
                   "brings the exposures); each is defined in docs/measures.md",
                   [&Plan](const options::TGiven& Given) {
                     Plan.Indices.Which = ReadIndices(Given.Spelling, Given.Value);
                   }});
  Table.push_back(options::WholeOption(
      "--block", "", "N",
      options::RangeHelp("side in cells of the squares the dissimilarity, entropy,\n"
                         "isolation and exposure indices compare",
                         kBlocks, kBlockDefault),
      kBlocks, Plan.Indices.Block));
  Table.push_back(
      options::FlagOption("--quiet", "-q",
                          "no progress bar (it shows only when standard error is a terminal\n"
                          "and the rows do not go to that terminal too)",
                          Plan.Quiet));
  Table.push_back(options::FlagOption("--help", "-h", "show this text", Plan.Help));
  Table.push_back(options::FlagOption("--version", "", "show the version", Plan.Version));
  return Table;
}

// The sweep's size, checked as each swept setting multiplies it, so that the message names the
// setting that makes it too large.
void CheckRunCount(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  // Finds the text to blame in the message. A setting that is not on the command line has no
  // spelling, so --runs is named in its place.
  const auto Spelling = [&](std::string_view Name) {
    const options::TGiven* One = Given.Find(Name);
    return One ? One->Spelling : std::string("--runs");
  };
  // The replicates come first and are at most 1,000,000, below kMaxRuns, so a sweep is refused at
  // a setting and not at --runs itself.
  std::vector<std::pair<std::string_view, std::int64_t>> Factors = {{"--runs", Plan.Runs}};
  const std::vector<options::TSettingRow>& Rows = options::SettingRows();
  for (std::size_t Place = 0; Place < Rows.size(); ++Place) {
    Factors.emplace_back(Rows[Place].Option, Plan.Settings[Place].Size);
  }
  std::int64_t Count = 1;
  for (const auto& [Name, Size] : Factors) {
    // Dividing instead of multiplying keeps the test from overflowing. With Count at 1,000,000, a
    // setting of 100 values passes, as 100,000,000 / 100 is 1,000,000 and Count is not above it;
    // 101 values give 990,099 and are refused. Size must be at least 1, or the division fails.
    if (Size > kMaxRuns || Count > kMaxRuns / Size) {
      throw TUsageError(Spelling(Name) + ": the sweep would have more than " +
                        std::to_string(kMaxRuns) + " runs");
    }
    Count *= Size;
  }
}

// A sweep is a cross product, so every cell size meets every area and a single bad pair rejects
// the whole sweep. Calling this after CheckRunCount matters: the number of pairs is then bounded
// by kMaxRuns, where two huge ranges could otherwise keep these loops busy.
void CheckAreas(const TBatchPlan& Plan) {
  const std::size_t CellSizes = options::RowOf("--cell-size");
  const std::size_t Areas = options::RowOf("--area");
  for (std::int64_t I = 0; I < Plan.Settings[CellSizes].Size; ++I) {
    const std::int32_t CellSize = Plan.Settings.With(CellSizes, I).CellSize;
    for (std::int64_t J = 0; J < Plan.Settings[Areas].Size; ++J) {
      const TArea Area = Plan.Settings.With(Areas, J).Area;
      // Width and height are tested separately, so a long, narrow area fails on its short side.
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

// Uses a list of allowed options, not of forbidden ones, so an option added to the table later is
// refused with --merge until it is named here. Options are checked before files, and MergeFiles
// must already hold the operands.
void CheckMerge(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  for (const options::TGiven& One : Given.Options) {
    if (One.Name != "--merge" && One.Name != "--out" && One.Name != "--quiet") {
      throw TUsageError("--merge: takes only --out and --quiet besides the files (got " +
                        One.Spelling + ")");
    }
  }
  if (Plan.MergeFiles.empty()) throw TUsageError("--merge: needs the shard files to merge");
}

// Works as CheckMerge does, but lets the plot options through for CheckPlot to judge next. Setting
// options are refused, because the settings are those of the files' rows.
void CheckSummarize(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  for (const options::TGiven& One : Given.Options) {
    if (One.Name != "--summarize" && One.Name != "--out" && One.Name != "--quiet" &&
        One.Name != "--plot" && One.Name != "--plot-measures") {
      throw TUsageError(
          "--summarize: takes only --out, --plot, --plot-measures and --quiet besides the files "
          "(got " +
          One.Spelling + ")");
    }
  }
  if (Plan.SummarizeFiles.empty()) {
    throw TUsageError("--summarize: needs the CSV files to summarize");
  }
}

// A plot shows a swept setting along its axis and a second one as its lines.
void CheckPlot(const TBatchPlan& Plan, const options::TCommandLine& Given) {
  // This comes before the early return below, since --plot-measures without --plot would otherwise
  // be ignored silently.
  if (const options::TGiven* Measures = Given.Find("--plot-measures"); Measures && !Plan.Plot) {
    throw TUsageError(Measures->Spelling + ": needs --plot");
  }
  if (!Plan.Plot) return;
  // Find cannot come back empty here: Plan.Plot is filled only by the reader of --plot.
  const std::string& Spelling = Given.Find("--plot")->Spelling;
  // A shard of 1/1 holds the whole sweep and passes; any larger count would draw part of it.
  if (Plan.Shard && Plan.Shard->Count > 1) {
    throw TUsageError(Spelling + ": draws a whole sweep; plot the merged shards with --summarize");
  }
  // Counts the settings with more than one value. Replicates are left out, as --runs feeds the
  // mean and interval of a point and needs neither an axis nor a line.
  std::int64_t Swept = 0;
  for (std::size_t Place = 0; Place < Plan.Settings.RowCount(); ++Place) {
    if (Plan.Settings[Place].Size > 1) ++Swept;
  }
  if (Swept > 2) {
    throw TUsageError(Spelling + ": shows at most two swept settings; this sweep sweeps " +
                      std::to_string(Swept));
  }
}

// The CSV's columns with what each holds, from the column table, so that --help, the manual
// page and the completion name every column.
std::string ColumnList() {
  constexpr std::size_t kMeaningColumn = 28;
  std::string Out = "Columns:\n";
  for (const csv::TColumnInfo& Column : csv::Columns()) {
    std::string Line = "  " + Column.Name;
    // Pads the name so that the meanings line up at column 28, yet leaves at least two blanks
    // after a long one. A 10-character name makes a 12-character line, padded to 28; a
    // 30-character name makes 32 and is padded to 34.
    Line.resize(std::max(Line.size() + 2, kMeaningColumn), ' ');
    Out += Line + Column.Meaning + "\n";
  }
  return Out;
}

}  // namespace

// Multiplies without an overflow test; for a plan that runs a sweep, CheckRunCount has already
// shown that the product stays within kMaxRuns.
std::int64_t TBatchPlan::RunCount() const { return Runs * Settings.Combinations(); }

TBatchPlan ParseArguments(const std::vector<std::string>& Arguments) {
  // Operands are shard files to merge; whether they are allowed shows once --merge is seen.
  TBatchPlan Plan;
  std::optional<options::TGiven> PlotMeasures;
  // Parsing fills Plan through the table's references, while Given keeps what was on the line,
  // which the checks need to tell an option that was given from a default. The table is a
  // temporary, so nothing refers to Plan once this statement ends.
  const options::TCommandLine Given =
      options::ParseCommandLine(OptionTable(Plan, PlotMeasures), Arguments, true);
  // Must come before ReadMeasures, whose known names follow the selected indices.
  csv::SelectIndices(Plan.Indices);
  // The block size matters to the dissimilarity, entropy and isolation indices alone, so --block
  // with just morans_i or cluster is refused rather than left without effect. The test looks at
  // Given because Plan.Indices.Block has a default either way.
  if (const options::TGiven* Block = Given.Find("--block");
      Block && (Plan.Indices.Which & (ixDissimilarity | ixEntropy | ixIsolation)) == 0) {
    throw TUsageError(Block->Spelling +
                      ": needs --measures with dissimilarity, entropy or isolation");
  }
  // Read only now, when both --measures and --summarize are known wherever they stood on the line.
  if (PlotMeasures)
    Plan.PlotMeasures = ReadMeasures(PlotMeasures->Spelling, PlotMeasures->Value, Plan.Summarize);
  // Leaves before the checks on operands and companion options, so --help beside an incomplete
  // --merge still works. A malformed value has already thrown during parsing.
  if (Plan.Help || Plan.Version) return Plan;
  // Tested before --summarize, so giving both ends in CheckMerge, which refuses --summarize as an
  // option it does not take.
  if (Plan.Merge) {
    Plan.MergeFiles = Given.Operands;
    CheckMerge(Plan, Given);
    return Plan;
  }
  if (Plan.PlotMeasures.empty()) Plan.PlotMeasures = DefaultPlotMeasures();
  if (Plan.Summarize) {
    Plan.SummarizeFiles = Given.Operands;
    // Runs before CheckPlot so that shards and swept settings are already ruled out there, leaving
    // only the pairing of --plot-measures with --plot to matter.
    CheckSummarize(Plan, Given);
    CheckPlot(Plan, Given);
    return Plan;
  }
  // Operands are accepted by the parser and refused only here, since by now neither --merge nor
  // --summarize claims them as files.
  if (!Given.Operands.empty()) {
    throw TUsageError(std::string("unexpected argument ")
                          .append(options::QuotedValue(Given.Operands.front()))
                          .append("; every setting is an option (see --help)"));
  }
  // Comes first among the sweep's checks, because the number of groups may follow from the shares
  // or thresholds given, and the counts below must see the final settings.
  options::ResolveSettings(Plan.Settings, Given);
  CheckRunCount(Plan, Given);
  CheckAreas(Plan);
  // Without --seed the seed is taken from the clock, so shards started separately would get
  // different ones and their rows would not belong to one sweep.
  if (Plan.Shard && !Plan.Seed) {
    throw TUsageError("--shard: needs --seed, so that every shard runs the same sweep");
  }
  // A shard's file is for --merge, which takes rows; even the only shard of a sweep.
  if (Plan.Summary && Plan.Shard) {
    throw TUsageError(
        "--summary: a shard holds only part of the sweep; merge the shards, then summarize "
        "them with --summarize");
  }
  CheckPlot(Plan, Given);
  // Both pictures show one world, so both need a sweep of exactly one run. RunCount covers the
  // whole sweep, so a shard that happens to hold one run of many is still refused. A shard count
  // above 1 is refused even for a single run, since 2/2 of it would have no world to draw.
  for (const auto& [Name, Picture] :
       {std::pair{"--png", &Plan.Png}, std::pair{"--gif", &Plan.Gif}}) {
    if (*Picture && (Plan.RunCount() != 1 || (Plan.Shard && Plan.Shard->Count > 1))) {
      throw TUsageError(std::string(Name) +
                        ": needs a single run, one value per setting, --runs 1 and no shards "
                        "(got " +
                        std::to_string(Plan.RunCount()) + " runs)");
    }
  }
  // Asks Given whether --fps was typed, as Plan.Fps holds a default in any case.
  if (const options::TGiven* Fps = Given.Find("--fps"); Fps && !Plan.Gif) {
    throw TUsageError(Fps->Spelling + ": needs --gif");
  }
  return Plan;
}

// Builds the real option table just to read its names, so the list cannot drift from what is
// parsed. The plan is a throwaway that nothing is read into, and an option counts as taking a
// value when its ValueName is not empty.
std::vector<TOptionName> OptionNames() {
  TBatchPlan Plan;
  std::vector<TOptionName> Names;
  std::optional<options::TGiven> PlotMeasures;
  for (const options::TOption& Option : OptionTable(Plan, PlotMeasures))
    Names.push_back({std::string(Option.Name), !Option.ValueName.empty()});
  return Names;
}

// Takes the option list and the columns from the tables the program works with, while the
// paragraphs after them are fixed text that must be kept in agreement by hand when a variant, a
// statistic or an exit status changes.
std::string HelpText() {
  TBatchPlan Plan;
  std::optional<options::TGiven> PlotMeasures;
  // "or:" lines, which the manual page's synopsis takes as usages of their own.
  return "Usage: enclave-batch [OPTION]...\n"
         "  or:  enclave-batch --merge [--out FILE] SHARD-FILE...\n"
         "  or:  enclave-batch --summarize [--out FILE] [--plot FILE] CSV-FILE...\n"
         "Runs segregation worlds without a window and writes their statistics as CSV.\n"
         "\n"
         "A list such as 400,1200 or a range such as 0..8 or 400..2000:400 runs each value;\n"
         "several swept settings run their cross product.\n"
         "\n" +
         options::OptionHelp(OptionTable(Plan, PlotMeasures)) + "\n" + ColumnList() +
         "threshold_percent is one number, or one per group separated by ':'; groups,\n"
         "group_shares (equal, or one weight per group separated by ':'), radius, move,\n"
         "activation, min_alike, edges, neighborhood, density and upper_threshold_percent are\n"
         "the model's variants. The _gK columns, K from 0 to 4, are the content and same-group\n"
         "shares of group K's agents alone, empty for a group the world does not have.\n"
         "The index columns from dissimilarity on are written only as --measures asks, after\n"
         "all the others; they count each occupied cell once, for its recorded group.\n"
         "\n"
         "same_group_percent is the mean, over agents with any occupied neighbour cell, of the\n"
         "share of those cells held by the agent's own group. It counts the agents standing on\n"
         "each neighbour cell and splits a shared cell between the groups by head count (one\n"
         "agent of each group adds half to each), so in crowded worlds it differs from reading\n"
         "one group per cell as the agents themselves do; it is empty when no agent has an\n"
         "occupied neighbour.\n"
         "\n"
         "An enclave is a maximal patch of occupied cells of one group joined through their\n"
         "eight neighbours on the torus, a cell's group being the one it records (the agents'\n"
         "own view): enclaves counts them, largest_enclave_percent is the largest one's share\n"
         "of the occupied cells and mean_enclave_size the occupied cells per enclave;\n"
         "unlike_pairs_percent is the share of neighbouring occupied cells whose groups differ.\n"
         "\n"
         "A summary (--summary, --summarize) has the settings columns, step and runs, then\n"
         "for every measure column, and for last_move_step (each run's last recorded step at\n"
         "which any agent moved, 0 if none), its _mean, _sd and _ci95 over the runs: the sd\n"
         "divides by n - 1 and the interval is t(0.975, n - 1) sd / sqrt(n), where n is the\n"
         "number of runs with a value (an empty cell is left out); both are empty when n is 1.\n"
         "Sums are exact, so the summary is the same whatever --jobs, shards or file order.\n"
         "\n"
         "Exit status: 0 done, 1 failure while running or writing, 2 bad command line or a\n"
         "world too large for the memory available, 128 + the signal's number when stopped by\n"
         "SIGHUP (129), SIGINT (130) or SIGTERM (143); the rows completed so far are kept.\n";
}

}  // namespace enclave::batch
