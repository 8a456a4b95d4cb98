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
void AppendPercent(std::string& Out, double Share) { AppendFixed(Out, Share * 100); }

using TStats = TWorldStatistics;

// A column of the step: what it is and how a row gets its field.
struct TStepColumn {
  std::string_view Name;
  TFormat Format;
  std::string_view Meaning;
  std::string_view Title;
  void (*Write)(std::string& Out, std::int64_t Step, const TStats& Stats);
};

// A group's shares; nothing for a group the world does not have.
template <std::size_t Group>
void AppendGroupContent(std::string& Out, std::int64_t, const TStats& Stats) {
  if (static_cast<std::int32_t>(Group) < Stats.Groups)
    AppendPercent(Out, Stats.GroupContentShare[Group]);
}
template <std::size_t Group>
void AppendGroupSame(std::string& Out, std::int64_t, const TStats& Stats) {
  if (static_cast<std::int32_t>(Group) < Stats.Groups)
    AppendPercent(Out, Stats.GroupSameGroupShare[Group]);
}

constexpr std::array<std::string_view, 3> kRunColumns = {"run", "replicate", "seed"};
constexpr std::array<std::string_view, 3> kRunMeanings = {
    "the run's place in the whole sweep, from 0",
    "which of its combination's replicates the run is, from 0",
    "the seed the run's world was built from",
};

constexpr std::array<TStepColumn, 12> kStepColumns = {{
    {"step", TFormat::Step, "the time step; 0 is the world as set up", "step",
     [](std::string& Out, std::int64_t Step, const TStats&) { AppendNumber(Out, Step); }},
    {"agent_count", TFormat::Count, "agents in the world", "agents",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendNumber(Out, S.Agents); }},
    {"occupied_cells", TFormat::Count, "cells with an agent on them", "occupied cells",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendNumber(Out, S.OccupiedCells); }},
    {"shared_cells", TFormat::Count, "cells with more than one agent on them", "shared cells",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendNumber(Out, S.SharedCells); }},
    {"content_percent", TFormat::Percent, "share of the agents content with their neighbours",
     "content agents (%)",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendPercent(Out, S.ContentShare); }},
    {"same_group_percent", TFormat::PercentOrEmpty,
     "mean own-group share of an agent's occupied neighbour cells", "same-group neighbours (%)",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendPercent(Out, S.SameGroupShare); }},
    {"jumps", TFormat::Count, "moves of discontented agents in the step", "jumps per step",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendNumber(Out, S.Jumps); }},
    {"drifts", TFormat::Count, "moves of content agents towards a centre in the step",
     "drifts per step",
     [](std::string& Out, std::int64_t, const TStats& S) { AppendNumber(Out, S.Drifts); }},
    {"enclaves", TFormat::Count, "patches of occupied cells of one group", "enclaves",
     [](std::string& Out, std::int64_t, const TStats& S) {
       AppendNumber(Out, S.Enclaves.Enclaves);
     }},
    {"largest_enclave_percent", TFormat::PercentOrEmpty,
     "the largest enclave's share of the occupied cells", "largest enclave (%)",
     [](std::string& Out, std::int64_t, const TStats& S) {
       AppendPercent(Out, S.Enclaves.LargestEnclaveShare);
     }},
    {"mean_enclave_size", TFormat::DecimalOrEmpty, "occupied cells per enclave",
     "mean enclave size",
     [](std::string& Out, std::int64_t, const TStats& S) {
       AppendFixed(Out, S.Enclaves.MeanEnclaveSize);
     }},
    {"unlike_pairs_percent", TFormat::PercentOrEmpty,
     "share of neighbouring occupied cell pairs whose groups differ", "unlike pairs (%)",
     [](std::string& Out, std::int64_t, const TStats& S) {
       AppendPercent(Out, S.Enclaves.UnlikePairShare);
     }},
}};

static_assert(settings::kGroupsMax == 5);
constexpr std::array<TStepColumn, 10> kGroupColumns = {{
    {"content_percent_g0", TFormat::PercentOrEmpty, "content_percent of group 0's agents alone",
     "content percent g0", AppendGroupContent<0>},
    {"content_percent_g1", TFormat::PercentOrEmpty, "the same for group 1", "content percent g1",
     AppendGroupContent<1>},
    {"content_percent_g2", TFormat::PercentOrEmpty, "the same for group 2", "content percent g2",
     AppendGroupContent<2>},
    {"content_percent_g3", TFormat::PercentOrEmpty, "the same for group 3", "content percent g3",
     AppendGroupContent<3>},
    {"content_percent_g4", TFormat::PercentOrEmpty, "the same for group 4", "content percent g4",
     AppendGroupContent<4>},
    {"same_group_percent_g0", TFormat::PercentOrEmpty,
     "same_group_percent of group 0's agents alone", "same group percent g0", AppendGroupSame<0>},
    {"same_group_percent_g1", TFormat::PercentOrEmpty, "the same for group 1",
     "same group percent g1", AppendGroupSame<1>},
    {"same_group_percent_g2", TFormat::PercentOrEmpty, "the same for group 2",
     "same group percent g2", AppendGroupSame<2>},
    {"same_group_percent_g3", TFormat::PercentOrEmpty, "the same for group 3",
     "same group percent g3", AppendGroupSame<3>},
    {"same_group_percent_g4", TFormat::PercentOrEmpty, "the same for group 4",
     "same group percent g4", AppendGroupSame<4>},
}};

// A segregation index's column: its name and how its value is read off TIndices.
struct TIndexColumn {
  std::string Name;
  std::uint32_t Index;
  std::string Meaning;
  std::string Title;
  std::size_t G = 0;
  std::size_t H = 0;
  double (*Value)(const TIndices& Indices, std::size_t G, std::size_t H);
};

std::vector<TIndexColumn> MakeIndexColumns() {
  std::vector<TIndexColumn> Out;
  Out.push_back({"dissimilarity", ixDissimilarity,
                 "dissimilarity D over --block squares (Duncan & Duncan 1955)", "dissimilarity D",
                 0, 0,
                 [](const TIndices& I, std::size_t, std::size_t) { return I.Dissimilarity; }});
  Out.push_back({"entropy_index", ixEntropy,
                 "Theil's entropy index H over the squares (Theil 1971)", "entropy index H", 0, 0,
                 [](const TIndices& I, std::size_t, std::size_t) { return I.EntropyIndex; }});
  const auto Group = [](std::size_t G) { return std::string("g") + std::to_string(G); };
  for (std::size_t G = 0; G < settings::kGroupsMax; ++G) {
    Out.push_back({std::string("isolation_") + Group(G), ixIsolation,
                   G == 0 ? "group 0's own share in its cells' squares (Massey & Denton 1988)"
                          : std::string("the same for group ") + std::to_string(G),
                   std::string("isolation ") + Group(G), G, G,
                   [](const TIndices& I, std::size_t A, std::size_t) { return I.Isolation[A]; }});
  }
  for (std::size_t G = 0; G < settings::kGroupsMax; ++G) {
    for (std::size_t H = 0; H < settings::kGroupsMax; ++H) {
      if (G == H) continue;
      Out.push_back(
          {std::string("exposure_") + Group(G) + std::string("_") + Group(H), ixIsolation,
           G == 0 && H == 1 ? "group 1's share in the squares of group 0's cells"
                            : std::string("the same for group ") + std::to_string(G) +
                                  std::string(" to group ") + std::to_string(H),
           std::string("exposure ") + Group(G) + std::string(" to ") + Group(H), G, H,
           [](const TIndices& I, std::size_t A, std::size_t B) { return I.Exposure[A][B]; }});
    }
  }
  Out.push_back({"morans_i", ixMoran,
                 "Moran's I of group membership, neighbourhood weights (Moran 1950)", "Moran's I",
                 0, 0, [](const TIndices& I, std::size_t, std::size_t) { return I.MoransI; }});
  Out.push_back({"cluster_coefficient", ixCluster,
                 "segregation coefficient of enclave sizes (Gauvin et al. 2009)",
                 "cluster coefficient", 0, 0,
                 [](const TIndices& I, std::size_t, std::size_t) { return I.ClusterCoefficient; }});
  return Out;
}

const std::vector<TIndexColumn>& IndexColumns() {
  static const std::vector<TIndexColumn> All = MakeIndexColumns();
  return All;
}

TIndexRequest Selected;

std::string HeaderOf(std::uint32_t Which);

void AddStepColumns(std::vector<TColumnInfo>& Out, const auto& Table) {
  for (const TStepColumn& Column : Table) {
    Out.push_back({std::string(Column.Name), Column.Format, std::string(Column.Meaning),
                   std::string(Column.Title), nullptr});
  }
}

// The setting columns of the rows that are (or are not) variants.
void AddSettingColumns(std::vector<TColumnInfo>& Out, bool Variants) {
  for (const options::TSettingRow& Row : options::SettingRows()) {
    if (Row.Variant != Variants) continue;
    std::string_view Rest = Row.Columns;
    for (;;) {
      const auto Comma = Rest.find(',');
      Out.push_back({std::string(Rest.substr(0, Comma)), TFormat::Setting,
                     "the setting of " + std::string(Row.Option), std::string(Row.Title), &Row});
      if (Comma == std::string_view::npos) break;
      Rest.remove_prefix(Comma + 1);
    }
  }
}

std::vector<TColumnInfo> MakeColumns() {
  std::vector<TColumnInfo> Out;
  for (std::size_t K = 0; K < kRunColumns.size(); ++K) {
    Out.push_back({std::string(kRunColumns[K]), TFormat::Run, std::string(kRunMeanings[K]),
                   std::string(kRunColumns[K]), nullptr});
  }
  AddSettingColumns(Out, false);
  AddStepColumns(Out, kStepColumns);
  AddSettingColumns(Out, true);
  AddStepColumns(Out, kGroupColumns);
  for (const TIndexColumn& Column : IndexColumns()) {
    Out.push_back({Column.Name,
                   Column.Index == ixMoran ? TFormat::SignedOrEmpty : TFormat::DecimalOrEmpty,
                   Column.Meaning, Column.Title, nullptr, Column.Index});
  }
  return Out;
}

// The fields of the settings that are (or are not) variants, each after a comma.
void AppendSettings(std::string& Out, const TRunSettings& Settings, bool Variants) {
  for (const options::TSettingRow& Row : options::SettingRows()) {
    if (Row.Variant != Variants) continue;
    Out += ',';
    Row.Write(Out, Settings);
  }
}

std::string HeaderOf(std::uint32_t Which) {
  std::string Out;
  for (const TColumnInfo& Column : Columns()) {
    if (Column.Index != 0 && (Column.Index & Which) == 0) continue;
    (Out += Column.Name) += ',';
  }
  Out.back() = '\n';
  return Out;
}

}  // namespace

const std::vector<TColumnInfo>& Columns() {
  static const std::vector<TColumnInfo> All = MakeColumns();
  return All;
}

const TColumnInfo* FindColumn(std::string_view Name) {
  const std::vector<TColumnInfo>& All = Columns();
  const auto Found = std::find_if(
      All.begin(), All.end(), [Name](const TColumnInfo& Column) { return Column.Name == Name; });
  return Found == All.end() ? nullptr : &*Found;
}

void SelectIndices(const TIndexRequest& Request) { Selected = Request; }

const TIndexRequest& SelectedIndices() { return Selected; }

const std::vector<TIndexName>& IndexNames() {
  static const std::vector<TIndexName> Names = {{"dissimilarity", ixDissimilarity},
                                                {"entropy", ixEntropy},
                                                {"isolation", ixIsolation},
                                                {"morans_i", ixMoran},
                                                {"cluster", ixCluster}};
  return Names;
}

std::optional<std::uint32_t> IndicesOfHeader(std::string_view Header) {
  if (Header.ends_with('\n')) Header.remove_suffix(1);
  for (std::uint32_t Which = 0; Which <= ixAll; ++Which) {
    const std::string Ours = HeaderOf(Which);
    if (std::string_view(Ours).substr(0, Ours.size() - 1) == Header) return Which;
  }
  return std::nullopt;
}

double IndexValue(const TColumnInfo& Column, const TIndices& Indices, std::int32_t Groups) {
  if (Column.Index == 0) return TIndices::kNaN;
  for (const TIndexColumn& Index : IndexColumns()) {
    if (Index.Name != Column.Name) continue;
    const auto Have = static_cast<std::size_t>(std::max(Groups, 0));
    if (Index.G >= Have || Index.H >= Have) return TIndices::kNaN;
    return Index.Value(Indices, Index.G, Index.H);
  }
  return TIndices::kNaN;
}

std::string CsvHeader() { return HeaderOf(Selected.Which); }

bool IsModelColumn(std::string_view Header) {
  const TColumnInfo* Column = FindColumn(Header);
  return Column != nullptr && Column->Setting != nullptr && Column->Setting->Variant;
}

std::string RunFields(const TRunSpec& Run) {
  std::string Out;
  AppendNumber(Out, Run.Id);
  Out += ',';
  AppendNumber(Out, Run.Replicate);
  Out += ',';
  AppendNumber(Out, Run.Seed);
  AppendSettings(Out, Run.Settings, false);
  Out += ',';
  return Out;
}

std::string ModelFields(const TRunSpec& Run) {
  std::string Out;
  AppendSettings(Out, Run.Settings, true);
  return Out;
}

void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model, const TIndices* Indices) {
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
  if (Indices != nullptr && Selected.Which != 0) {
    // Only the groups the world has: the others' columns stay empty, as the shares' do.
    const auto Groups = static_cast<std::size_t>(Stats.Groups);
    for (const TIndexColumn& Column : IndexColumns()) {
      if ((Column.Index & Selected.Which) == 0) continue;
      Out += ',';
      if (Column.G >= Groups || Column.H >= Groups) continue;
      const double Value = Column.Value(*Indices, Column.G, Column.H);
      // A rounding residue below the last decimal prints as 0.0000, not -0.0000.
      AppendFixed(Out, std::abs(Value) < 0.00005 ? 0.0 : Value);
    }
  }
  Out += '\n';
}

}  // namespace enclave::csv
