/*
 * Defines the columns of the CSV and writes each row against them, either as text or as raw 8-byte
 * words. The step, group and index tables are merged with the setting rows into one list, built on
 * first use, and the header, the text row and the word row must all keep its order. A text row is
 * RunFields followed by AppendStepFields, which places ModelFields between the step and the group
 * columns. The index columns depend on a bit mask: callers either pass their own or rely on the
 * process-wide selection that SelectIndices stores, which then has to stay the same from header to
 * last row.
 */
#include "Columns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace enclave::csv {

namespace {

// The longest 64-bit integer takes 20 characters with its sign, so the buffer is large enough and
// the conversion's error code is not looked at.
template <class Number>
void AppendNumber(std::string& Out, Number Value) {
  std::array<char, 24> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  Out.append(Buffer.data(), End);
}

// A value with four decimals, fixed so that summaries can add the printed values exactly;
// nothing for NaN.
void AppendFixed(std::string& Out, double Value) {
  // to_chars would spell out a NaN as a word. The commas come from the callers, so returning here
  // leaves an empty field and the later columns keep their places.
  if (std::isnan(Value)) return;
  // Room for a sign, 26 digits, the point and four decimals: magnitudes have to stay below 10^26.
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                 std::chars_format::fixed, 4)
                       .ptr;
  Out.append(Buffer.data(), End);
}

// A share as a percentage with four decimals; nothing for NaN.
void AppendPercent(std::string& Out, double Share) { AppendFixed(Out, Share * 100); }

using TStats = TWorldStatistics;

// A column of the step: what it is and the number its field shows, a whole one for a step or a
// count, else a real one (a share for a percentage; NaN for an empty field).
struct TStepColumn {
  std::string_view Name;
  TFormat Format;
  std::string_view Meaning;
  std::string_view Title;
  // Each entry fills one of the two. The writers test Whole first and otherwise call Real without
  // a null check.
  std::int64_t (*Whole)(std::int64_t Step, const TStats& Stats) = nullptr;
  double (*Real)(const TStats& Stats) = nullptr;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A group's shares; none for a group the world does not have.
template <std::size_t Group>
double GroupContent(const TStats& Stats) {
  // With Stats.Groups at 3, group 2 gives its share while groups 3 and 4 give NaN, which becomes
  // an empty field in text.
  return static_cast<std::int32_t>(Group) < Stats.Groups ? Stats.GroupContentShare[Group] : kNaN;
}
template <std::size_t Group>
double GroupSame(const TStats& Stats) {
  return static_cast<std::int32_t>(Group) < Stats.Groups ? Stats.GroupSameGroupShare[Group] : kNaN;
}

bool IsPercent(TFormat Format) {
  return Format == TFormat::Percent || Format == TFormat::PercentOrEmpty;
}

void AppendField(std::string& Out, const TStepColumn& Column, std::int64_t Step,
                 const TStats& Stats) {
  // Percentage columns hold shares from 0 to 1 until this point: 0.256 is printed as 25.6000.
  // Other real columns are printed as they are.
  if (Column.Whole != nullptr) {
    AppendNumber(Out, Column.Whole(Step, Stats));
  } else if (IsPercent(Column.Format)) {
    AppendPercent(Out, Column.Real(Stats));
  } else {
    AppendFixed(Out, Column.Real(Stats));
  }
}

// RunFields writes Id, Replicate and Seed in this order, and the meanings below are matched to the
// names by position.
constexpr std::array<std::string_view, 3> kRunColumns = {"run", "replicate", "seed"};
constexpr std::array<std::string_view, 3> kRunMeanings = {
    "the run's place in the whole sweep, from 0",
    "which of its combination's replicates the run is, from 0",
    "the seed the run's world was built from",
};

// The order here is the order of the fields and of the words in a row. The array size must equal
// the number of entries: a spare slot would have neither function set, and the writers would call
// a null pointer.
constexpr std::array<TStepColumn, 12> kStepColumns = {{
    {"step", TFormat::Step, "the time step; 0 is the world as set up", "step",
     [](std::int64_t Step, const TStats&) { return Step; }},
    {"agent_count", TFormat::Count, "agents in the world", "agents",
     [](std::int64_t, const TStats& S) { return S.Agents; }},
    {"occupied_cells", TFormat::Count, "cells with an agent on them", "occupied cells",
     [](std::int64_t, const TStats& S) { return S.OccupiedCells; }},
    {"shared_cells", TFormat::Count, "cells with more than one agent on them", "shared cells",
     [](std::int64_t, const TStats& S) { return S.SharedCells; }},
    {"content_percent", TFormat::Percent, "share of the agents content with their neighbours",
     "content agents (%)", nullptr, [](const TStats& S) { return S.ContentShare; }},
    {"same_group_percent", TFormat::PercentOrEmpty,
     "mean own-group share of an agent's occupied neighbour cells", "same-group neighbours (%)",
     nullptr, [](const TStats& S) { return S.SameGroupShare; }},
    {"jumps", TFormat::Count, "moves of discontented agents in the step", "jumps per step",
     [](std::int64_t, const TStats& S) { return S.Jumps; }},
    {"drifts", TFormat::Count, "moves of content agents towards a centre in the step",
     "drifts per step", [](std::int64_t, const TStats& S) { return S.Drifts; }},
    {"enclaves", TFormat::Count, "patches of occupied cells of one group", "enclaves",
     [](std::int64_t, const TStats& S) { return S.Enclaves.Enclaves; }},
    {"largest_enclave_percent", TFormat::PercentOrEmpty,
     "the largest enclave's share of the occupied cells", "largest enclave (%)", nullptr,
     [](const TStats& S) { return S.Enclaves.LargestEnclaveShare; }},
    {"mean_enclave_size", TFormat::DecimalOrEmpty, "occupied cells per enclave",
     "mean enclave size", nullptr, [](const TStats& S) { return S.Enclaves.MeanEnclaveSize; }},
    {"unlike_pairs_percent", TFormat::PercentOrEmpty,
     "share of neighbouring occupied cell pairs whose groups differ", "unlike pairs (%)", nullptr,
     [](const TStats& S) { return S.Enclaves.UnlikePairShare; }},
}};

// The group table is written out by hand, two columns for each of five groups. A different maximum
// stops the build here until the entries are brought into line.
static_assert(settings::kGroupsMax == 5);
constexpr std::array<TStepColumn, 10> kGroupColumns = {{
    {"content_percent_g0", TFormat::PercentOrEmpty, "content_percent of group 0's agents alone",
     "content percent g0", nullptr, GroupContent<0>},
    {"content_percent_g1", TFormat::PercentOrEmpty, "the same for group 1", "content percent g1",
     nullptr, GroupContent<1>},
    {"content_percent_g2", TFormat::PercentOrEmpty, "the same for group 2", "content percent g2",
     nullptr, GroupContent<2>},
    {"content_percent_g3", TFormat::PercentOrEmpty, "the same for group 3", "content percent g3",
     nullptr, GroupContent<3>},
    {"content_percent_g4", TFormat::PercentOrEmpty, "the same for group 4", "content percent g4",
     nullptr, GroupContent<4>},
    {"same_group_percent_g0", TFormat::PercentOrEmpty,
     "same_group_percent of group 0's agents alone", "same group percent g0", nullptr,
     GroupSame<0>},
    {"same_group_percent_g1", TFormat::PercentOrEmpty, "the same for group 1",
     "same group percent g1", nullptr, GroupSame<1>},
    {"same_group_percent_g2", TFormat::PercentOrEmpty, "the same for group 2",
     "same group percent g2", nullptr, GroupSame<2>},
    {"same_group_percent_g3", TFormat::PercentOrEmpty, "the same for group 3",
     "same group percent g3", nullptr, GroupSame<3>},
    {"same_group_percent_g4", TFormat::PercentOrEmpty, "the same for group 4",
     "same group percent g4", nullptr, GroupSame<4>},
}};

// A segregation index's column: its name and how its value is read off TIndices.
struct TIndexColumn {
  std::string Name;
  std::uint32_t Index;
  std::string Meaning;
  std::string Title;
  // The groups handed to Value. Columns that concern no particular group use 0 and 0, so they pass
  // IndexValue's group check in any world with at least one group.
  std::size_t G = 0;
  std::size_t H = 0;
  double (*Value)(const TIndices& Indices, std::size_t G, std::size_t H);
};

// With five groups this makes 29 columns: two general ones, 5 isolation, 20 exposure and two more
// general ones. Their order here is their order in the CSV.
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
      // A group's exposure to itself is left out, as the isolation columns cover it. Both kinds
      // carry the ixIsolation bit, so selecting it brings in all 25 columns.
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

// The value an index's field shows: only for the groups the world has (the others' fields
// stay empty, as the shares' do), and a rounding residue below the last decimal as 0.0000, not
// -0.0000.
double IndexValue(const TIndexColumn& Column, const TIndices& Indices, const TStats& Stats) {
  const auto Groups = static_cast<std::size_t>(Stats.Groups);
  // In a world of two groups, exposure_g0_g2 has H = 2 and is left empty, though its column stays
  // in the header.
  if (Column.G >= Groups || Column.H >= Groups) return kNaN;
  const double Value = Column.Value(Indices, Column.G, Column.H);
  // 0.00005 is half of the last printed decimal, so -0.00003 becomes plain 0. A NaN fails the
  // comparison and passes through unchanged.
  return std::abs(Value) < 0.00005 ? 0.0 : Value;
}

// Shared by the whole process and not locked, so it must not be set while another thread reads it.
// Functions given an explicit Which do not consult it.
TIndexRequest Selected;

std::string HeaderOf(std::uint32_t Which);

// Table may be either of the step arrays, whatever its length. Only the descriptions are copied;
// the functions that fetch the values stay in the private tables.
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
    // One setting may own several columns, named in a comma-separated list: "a,b" yields columns a
    // and b with the same title and row. Row.Write has to produce as many fields, or the rest of
    // the line shifts against the header.
    std::string_view Rest = Row.Columns;
    for (;;) {
      const auto Comma = Rest.find(',');
      Out.push_back({std::string(Rest.substr(0, Comma)), TFormat::Setting,
                     "the setting of " + std::string(Row.Option), std::string(Row.Title), &Row});
      // Without a comma, substr has already taken the whole remainder, so the last name is stored
      // before the loop ends.
      if (Comma == std::string_view::npos) break;
      Rest.remove_prefix(Comma + 1);
    }
  }
}

// This sequence must match the text row: run fields and plain settings from RunFields, step
// columns, variant settings from ModelFields, then group and index columns. Moving a block here
// means moving it in the writers too.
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
    // Index 0 marks a column that is in every header; the others need their bit in Which.
    // StepValueColumns applies the same test, so both agree on the columns.
    if (Column.Index != 0 && (Column.Index & Which) == 0) continue;
    (Out += Column.Name) += ',';
  }
  // Turns the comma after the last name into the line end. The run columns are unconditional, so
  // the string is not empty here.
  Out.back() = '\n';
  return Out;
}

}  // namespace

// Built once and not changed afterwards, which keeps the pointers from FindColumn and
// StepValueColumns valid.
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

// These name selections, not columns: "entropy" turns on the column entropy_index, and "isolation"
// turns on the exposure columns as well.
const std::vector<TIndexName>& IndexNames() {
  static const std::vector<TIndexName> Names = {{"dissimilarity", ixDissimilarity},
                                                {"entropy", ixEntropy},
                                                {"isolation", ixIsolation},
                                                {"morans_i", ixMoran},
                                                {"cluster", ixCluster}};
  return Names;
}

// Works backwards by building the header of each mask from 0 to ixAll and comparing whole lines. A
// renamed, missing or reordered column therefore gives no match, and the final newline is
// optional.
std::optional<std::uint32_t> IndicesOfHeader(std::string_view Header) {
  if (Header.ends_with('\n')) Header.remove_suffix(1);
  for (std::uint32_t Which = 0; Which <= ixAll; ++Which) {
    const std::string Ours = HeaderOf(Which);
    if (std::string_view(Ours).substr(0, Ours.size() - 1) == Header) return Which;
  }
  return std::nullopt;
}

// Gives the index unrounded, without the flattening of tiny values that the row writers' overload
// does. The column is looked up by name because TColumnInfo holds no function to read the value.
double IndexValue(const TColumnInfo& Column, const TIndices& Indices, std::int32_t Groups) {
  if (Column.Index == 0) return TIndices::kNaN;
  for (const TIndexColumn& Index : IndexColumns()) {
    if (Index.Name != Column.Name) continue;
    // A negative count becomes 0 first, since the cast to an unsigned type would turn it into a
    // huge number of groups.
    const auto Have = static_cast<std::size_t>(std::max(Groups, 0));
    if (Index.G >= Have || Index.H >= Have) return TIndices::kNaN;
    return Index.Value(Indices, Index.G, Index.H);
  }
  return TIndices::kNaN;
}

std::string CsvHeader() { return HeaderOf(Selected.Which); }

std::string CsvHeader(std::uint32_t Which) { return HeaderOf(Which); }

// The second test is needed because run, step, group and index columns have no setting row.
bool IsModelColumn(std::string_view Header) {
  const TColumnInfo* Column = FindColumn(Header);
  return Column != nullptr && Column->Setting != nullptr && Column->Setting->Variant;
}

// Ends with a comma so that the step fields can follow directly, whereas ModelFields starts with
// one. Code that joins the two without step fields between them has to drop one comma.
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
  AppendStepFields(Out, Step, Stats, Model, Indices, Selected.Which);
}

void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model, const TIndices* Indices, std::uint32_t Which) {
  for (const TStepColumn& Column : kStepColumns) {
    AppendField(Out, Column, Step, Stats);
    Out += ',';
  }
  // Model brings its own leading comma, so the one after the last step field goes. If Model is
  // empty, the group loop supplies the separator instead.
  Out.pop_back();
  Out += Model;
  for (const TStepColumn& Column : kGroupColumns) {
    Out += ',';
    AppendField(Out, Column, Step, Stats);
  }
  // Without Indices no index fields are written, not even empty ones. A row under a header with
  // index columns therefore needs Indices, or it ends short.
  if (Indices != nullptr && Which != 0) {
    for (const TIndexColumn& Column : IndexColumns()) {
      if ((Column.Index & Which) == 0) continue;
      Out += ',';
      AppendFixed(Out, IndexValue(Column, *Indices, Stats));
    }
  }
  Out += '\n';
}

double PrintedValue(double Value) {
  // A NaN would fail the comparison below, print as nothing and come back as 0.
  if (std::isnan(Value)) return kNaN;
  // Value * 10^4 rounded to a whole number is the printed decimal's digits, unless the product's
  // own rounding could have moved it across a halfway point: then the printed text decides.
  const double Scaled = Value * 10000;
  // For 0.123456 the scaled value is about 1234.56 and Digits is 1235. The distance of 0.44 is
  // well clear of one half, so the result is 0.1235 with no text made. For 0.00005 the scaled
  // value lies at one half, and the printed text settles it.
  const double Digits = std::nearbyint(Scaled);
  // From 2^52 upwards a double has no fraction left to round. The margin of 2^-50 is relative and
  // exceeds the product's rounding error, which is at most 2^-53 of its size.
  if (std::abs(Scaled) < 0x1p52 && 0.5 - std::abs(Scaled - Digits) > std::abs(Scaled) * 0x1p-50) {
    return Digits / 10000;  // correctly rounded: the double nearest the decimal
  }
  std::string Text;
  AppendFixed(Text, Value);
  double Parsed = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), Parsed);
  return Parsed;
}

// The K-th pointer describes the K-th word that AppendStepValues writes for the same Which, so a
// reader can cut up the rows by this list's length. Run and setting columns are skipped because
// those words do not carry them.
std::vector<const TColumnInfo*> StepValueColumns(std::uint32_t Which) {
  std::vector<const TColumnInfo*> Out;
  for (const TColumnInfo& Column : Columns()) {
    if (Column.Format == TFormat::Run || Column.Format == TFormat::Setting) continue;
    if (Column.Index != 0 && (Column.Index & Which) == 0) continue;
    Out.push_back(&Column);
  }
  return Out;
}

namespace {

// The bytes are in the machine's own order, meant to be copied back into a 64-bit variable on the
// same machine.
void AppendWord(std::string& Out, std::uint64_t Word) {
  std::array<char, sizeof Word> Bytes;
  std::memcpy(Bytes.data(), &Word, sizeof Word);
  Out.append(Bytes.data(), Bytes.size());
}

void AppendReal(std::string& Out, double Value) {
  AppendWord(Out, std::bit_cast<std::uint64_t>(Value));
}

void AppendValue(std::string& Out, const TStepColumn& Column, std::int64_t Step,
                 const TStats& Stats) {
  if (Column.Whole != nullptr) {
    // The cast keeps the bit pattern, so a reader that copies the word into a signed integer gets
    // the same number back.
    AppendWord(Out, static_cast<std::uint64_t>(Column.Whole(Step, Stats)));
  } else {
    // The same product the percentage's text is printed from.
    const double Value = Column.Real(Stats);
    // Rounding to the printed decimal makes the word equal to what parsing the CSV would give: a
    // share of one third becomes 33.3333, not the full double.
    AppendReal(Out, PrintedValue(IsPercent(Column.Format) ? Value * 100 : Value));
  }
}

}  // namespace

// The number of words depends on Which alone: 22 words, or 176 bytes, when it is 0. There are no
// separators, so a value that is absent still has to fill its place.
void AppendStepValues(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      const TIndices* Indices, std::uint32_t Which) {
  for (const TStepColumn& Column : kStepColumns) AppendValue(Out, Column, Step, Stats);
  for (const TStepColumn& Column : kGroupColumns) AppendValue(Out, Column, Step, Stats);
  if (Which == 0) return;
  for (const TIndexColumn& Column : IndexColumns()) {
    if ((Column.Index & Which) == 0) continue;
    // With no Indices each selected column gets a NaN, which keeps the row at its fixed width,
    // where the text writer leaves such fields out.
    AppendReal(Out, Indices != nullptr ? PrintedValue(IndexValue(Column, *Indices, Stats)) : kNaN);
  }
}

}  // namespace enclave::csv
