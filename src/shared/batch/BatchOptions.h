#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GifAnimation.h"
#include "Indices.h"
#include "Options.h"
#include "RunSettings.h"

namespace enclave::batch {

using options::CenterName;
using options::TUsageError;

inline constexpr std::int64_t kMaxRuns = 100'000'000;  // a sweep beyond this is surely a slip
inline constexpr std::int64_t kMaxShards = 1'000'000;
inline constexpr std::int64_t kStepsDefault = 500;

// The part K of N (from 0) of a sweep that one invocation runs: every N-th run from K.
struct TShard {
  std::int64_t Index = 0;
  std::int64_t Count = 1;
  bool operator==(const TShard&) const = default;
};

// Everything the command line asks for.
struct TBatchPlan {
  TSettingsSweep Settings;  // every value of every setting to run
  std::int64_t Steps = kStepsDefault;
  std::optional<std::uint64_t> Seed;  // none: taken from the clock, and written to every row
  std::int64_t Runs = 1;              // replicates of every combination
  std::int64_t Every = 1;             // write every Every-th step, and always the last
  int Jobs = 0;                       // worker threads; 0 for the number of cores
  std::optional<TShard> Shard;        // none: the whole sweep
  std::optional<std::string> Out;
  std::optional<std::string> Png;
  std::optional<std::string> Gif;  // an animation of the recorded steps of a single run
  int Fps = kGifFpsDefault;        // the animation's frames per second
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  bool Merge = false;  // merge the shard files named by MergeFiles
  std::vector<std::string> MergeFiles;
  bool Summary = false;    // one row per combination of settings and step instead of per run
  bool Summarize = false;  // summarize the CSV files named by SummarizeFiles
  std::vector<std::string> SummarizeFiles;
  std::optional<std::string> Plot;        // draw the summary into this SVG or PNG file
  std::vector<std::string> PlotMeasures;  // the measures drawn
  // The segregation indices added to the CSV (--measures, --block); none by default. Parsing
  // selects them for the CSV's columns (csv::SelectIndices).
  TIndexRequest Indices;

  // Combinations times replicates, the whole sweep's.
  std::int64_t RunCount() const;
  // The rows each run writes: step 0, every Every-th step, and the last.
  std::int64_t RowsPerRun() const { return 1 + Steps / Every + (Steps % Every != 0 ? 1 : 0); }
};

// Reads the arguments after the program's name. Throws TUsageError for an unknown option, a
// missing value, a malformed number, list or range, a value out of range, an area too small
// for a cell size, a sweep of more than kMaxRuns runs, or --png or --gif with more than one
// run.
TBatchPlan ParseArguments(const std::vector<std::string>& Arguments);

// The text --help prints.
std::string HelpText();

// Every option the command line takes, long names in the order --help lists them, each with
// whether it takes a value: what the manual page and the completion must list.
struct TOptionName {
  std::string Name;
  bool TakesValue = false;
};
std::vector<TOptionName> OptionNames();

}  // namespace enclave::batch
