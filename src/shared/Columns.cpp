#include "Columns.h"

#include <array>
#include <charconv>
#include <cmath>

namespace enclave::csv {

namespace {

template <class Number>
void AppendNumber(std::string& Out, Number Value) {
  std::array<char, 24> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

// Shortest text that reads back as the same double, independent of the locale.
void AppendShortest(std::string& Out, double Value) {
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

// A value with four decimals, fixed so that summaries can add the printed values exactly;
// nothing for NaN.
void AppendFixed(std::string& Out, double Value) {
  if (std::isnan(Value)) return;
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                 std::chars_format::fixed, 4)
                       .ptr;
  Out.append(Buffer.data(), End);
}

// A share as a percentage with four decimals; nothing for NaN.
void AppendPercent(std::string& Out, double Share) {
  if (std::isnan(Share)) return;
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Share * 100,
                                 std::chars_format::fixed, 4)
                       .ptr;
  Out.append(Buffer.data(), End);
}

using TRun = TRunSpec;
using TStats = TWorldStatistics;

constexpr std::array<TRunColumn, 9> kRunColumns = {{
    {"run", [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Id); }},
    {"replicate", [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Replicate); }},
    {"seed", [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Seed); }},
    {"agents",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.AgentCount); }},
    {"cell_size",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.CellSize); }},
    {"centers", [](std::string& Out,
                   const TRun& Run) { Out += options::CenterName(Run.Settings.CenterMode); }},
    {"threshold_percent",
     [](std::string& Out, const TRun& Run) { AppendShortest(Out, Run.Settings.ThresholdPercent); }},
    {"area_width",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.Area.Width); }},
    {"area_height",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.Area.Height); }},
}};

constexpr std::array<TStepColumn, 12> kStepColumns = {{
    {"step",
     [](std::string& Out, const std::int64_t& Step, const TStats&) { AppendNumber(Out, Step); }},
    {"agent_count", [](std::string& Out, const std::int64_t&,
                       const TStats& Stats) { AppendNumber(Out, Stats.Agents); }},
    {"occupied_cells", [](std::string& Out, const std::int64_t&,
                          const TStats& Stats) { AppendNumber(Out, Stats.OccupiedCells); }},
    {"shared_cells", [](std::string& Out, const std::int64_t&,
                        const TStats& Stats) { AppendNumber(Out, Stats.SharedCells); }},
    {"content_percent", [](std::string& Out, const std::int64_t&,
                           const TStats& Stats) { AppendPercent(Out, Stats.ContentShare); }},
    {"same_group_percent", [](std::string& Out, const std::int64_t&,
                              const TStats& Stats) { AppendPercent(Out, Stats.SameGroupShare); }},
    {"jumps", [](std::string& Out, const std::int64_t&,
                 const TStats& Stats) { AppendNumber(Out, Stats.Jumps); }},
    {"drifts", [](std::string& Out, const std::int64_t&,
                  const TStats& Stats) { AppendNumber(Out, Stats.Drifts); }},
    {"enclaves", [](std::string& Out, const std::int64_t&,
                    const TStats& Stats) { AppendNumber(Out, Stats.Enclaves.Enclaves); }},
    {"largest_enclave_percent",
     [](std::string& Out, const std::int64_t&, const TStats& Stats) {
       AppendPercent(Out, Stats.Enclaves.LargestEnclaveShare);
     }},
    {"mean_enclave_size",
     [](std::string& Out, const std::int64_t&, const TStats& Stats) {
       AppendFixed(Out, Stats.Enclaves.MeanEnclaveSize);
     }},
    {"unlike_pairs_percent",
     [](std::string& Out, const std::int64_t&, const TStats& Stats) {
       AppendPercent(Out, Stats.Enclaves.UnlikePairShare);
     }},
}};

}  // namespace

std::string CsvHeader() {
  std::string Out;
  for (const TRunColumn& Column : kRunColumns) (Out += Column.Header) += ',';
  for (const TStepColumn& Column : kStepColumns) (Out += Column.Header) += ',';
  Out.back() = '\n';
  return Out;
}

std::string RunFields(const TRunSpec& Run) {
  std::string Out;
  for (const TRunColumn& Column : kRunColumns) {
    Column.Write(Out, Run);
    Out += ',';
  }
  return Out;
}

void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats) {
  for (const TStepColumn& Column : kStepColumns) {
    Column.Write(Out, Step, Stats);
    Out += ',';
  }
  Out.back() = '\n';
}

}  // namespace enclave::csv
