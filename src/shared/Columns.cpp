#include "Columns.h"

#include <algorithm>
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

// The threshold of every group, or the thresholds of each group separated by ':'.
void AppendThreshold(std::string& Out, const TRunSettings& Settings) {
  if (Settings.GroupThresholdPercents.empty())
    AppendShortest(Out, Settings.ThresholdPercent);
  else
    Out += options::JoinedNumbers(Settings.GroupThresholdPercents);
}

// A group's shares; nothing for a group the world does not have.
template <std::size_t Group>
void AppendGroupContent(std::string& Out, const std::int64_t&, const TStats& Stats) {
  if (static_cast<std::int32_t>(Group) < Stats.Groups)
    AppendPercent(Out, Stats.GroupContentShare[Group]);
}
template <std::size_t Group>
void AppendGroupSame(std::string& Out, const std::int64_t&, const TStats& Stats) {
  if (static_cast<std::int32_t>(Group) < Stats.Groups)
    AppendPercent(Out, Stats.GroupSameGroupShare[Group]);
}

// Every row starts with the run's fields, written once per run; the model's settings, which
// came later, follow the measures (kModelColumns).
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
     [](std::string& Out, const TRun& Run) { AppendThreshold(Out, Run.Settings); }},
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

// The model's variants and the shares of each group come after the columns above, which keep
// the places they had before there were variants: the variants' settings first, then the
// shares, a group the world does not have leaving its columns empty.
constexpr std::array<TRunColumn, 4> kModelColumns = {{
    {"groups",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.Model.Groups); }},
    {"group_shares",
     [](std::string& Out, const TRun& Run) {
       Out += options::SharesText(Run.Settings.Model.GroupShares);
     }},
    {"radius",
     [](std::string& Out, const TRun& Run) { AppendNumber(Out, Run.Settings.Model.Radius); }},
    {"move",
     [](std::string& Out, const TRun& Run) { Out += options::MoveName(Run.Settings.Model.Move); }},
}};

static_assert(settings::kGroupsMax == 5);
constexpr std::array<TStepColumn, 10> kGroupColumns = {{
    {"content_percent_g0", AppendGroupContent<0>},
    {"content_percent_g1", AppendGroupContent<1>},
    {"content_percent_g2", AppendGroupContent<2>},
    {"content_percent_g3", AppendGroupContent<3>},
    {"content_percent_g4", AppendGroupContent<4>},
    {"same_group_percent_g0", AppendGroupSame<0>},
    {"same_group_percent_g1", AppendGroupSame<1>},
    {"same_group_percent_g2", AppendGroupSame<2>},
    {"same_group_percent_g3", AppendGroupSame<3>},
    {"same_group_percent_g4", AppendGroupSame<4>},
}};

}  // namespace

std::string CsvHeader() {
  std::string Out;
  for (const TRunColumn& Column : kRunColumns) (Out += Column.Header) += ',';
  for (const TStepColumn& Column : kStepColumns) (Out += Column.Header) += ',';
  for (const TRunColumn& Column : kModelColumns) (Out += Column.Header) += ',';
  for (const TStepColumn& Column : kGroupColumns) (Out += Column.Header) += ',';
  Out.back() = '\n';
  return Out;
}

bool IsModelColumn(std::string_view Header) {
  return std::any_of(kModelColumns.begin(), kModelColumns.end(),
                     [Header](const TRunColumn& Column) { return Column.Header == Header; });
}

std::string RunFields(const TRunSpec& Run) {
  std::string Out;
  for (const TRunColumn& Column : kRunColumns) {
    Column.Write(Out, Run);
    Out += ',';
  }
  return Out;
}

std::string ModelFields(const TRunSpec& Run) {
  std::string Out;
  for (const TRunColumn& Column : kModelColumns) {
    Out += ',';
    Column.Write(Out, Run);
  }
  return Out;
}

void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model) {
  for (const TStepColumn& Column : kStepColumns) {
    Column.Write(Out, Step, Stats);
    Out += ',';
  }
  Out.pop_back();
  Out += Model;
  for (const TStepColumn& Column : kGroupColumns) {
    Out += ',';
    Column.Write(Out, Step, Stats);
  }
  Out += '\n';
}

}  // namespace enclave::csv
