#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Indices.h"
#include "RunSettings.h"
#include "SettingRows.h"
#include "Statistics.h"

// The CSV both programs write: enclave-batch its rows, the window its exported measures. Each
// column is one row of the table below; the setting columns are the settings' rows. The merge
// checks fields by the columns' formats, the summary and the plot take their names and titles
// from here.
namespace enclave::csv {

// How a column's fields are written.
enum class TFormat {
  Run,             // run, replicate, seed: whole numbers the sweep's run list gives
  Setting,         // a setting, as its row writes it
  Step,            // the step, a whole number
  Count,           // a whole number
  Percent,         // a percentage with four decimals
  PercentOrEmpty,  // the same, or empty where the measure has no value
  DecimalOrEmpty,  // a number with four decimals, or empty
  SignedOrEmpty,   // the same, negative too
};

// One column of the CSV.
struct TColumnInfo {
  std::string Name;
  TFormat Format = TFormat::Count;
  std::string Meaning;  // for --help
  std::string Title;    // a plot's axis title for it
  // The setting it belongs to, for a setting column.
  const options::TSettingRow* Setting = nullptr;
  // For a segregation index's column, the TIndex bit that computes it: the column is written
  // only when that index is selected.
  std::uint32_t Index = 0;
  // A measure: a column a summary gives the mean, spread and interval of.
  bool IsMeasure() const {
    return Format != TFormat::Run && Format != TFormat::Setting && Format != TFormat::Step;
  }
};

// Every column, in the order of the header: the run columns, the settings that are not
// variants, the step and its measures, the variants' settings, then each group's measures.
// Later columns come after the earlier ones so that a column keeps its place in every version.
const std::vector<TColumnInfo>& Columns();
// The column named Name, or nullptr.
const TColumnInfo* FindColumn(std::string_view Name);

// The segregation indices the CSV carries after its other columns (--measures), and their
// block size; none unless selected. One selection holds for the whole process: set it before
// a header, a row, a summary or a plot is made.
void SelectIndices(const TIndexRequest& Request);
inline constexpr std::size_t kIndexSelections = std::size_t{ixAll} + 1;  // every Which
const TIndexRequest& SelectedIndices();
// The --measures name of each index (dissimilarity, entropy, ...), in the columns' order.
struct TIndexName {
  std::string_view Name;
  std::uint32_t Index;
};
const std::vector<TIndexName>& IndexNames();
// The selection whose header Header is (its line end optional), if it is one of ours.
std::optional<std::uint32_t> IndicesOfHeader(std::string_view Header);

// The value of the index column Column in Indices, for a world of Groups groups: NaN when it
// has none there (a group the world lacks) or Column is not an index's.
double IndexValue(const TColumnInfo& Column, const TIndices& Indices, std::int32_t Groups);

// The header line, with its line end: the usual columns, then the selected indices'.
std::string CsvHeader();
// The same with the indices Which (TIndex bits) rather than the selected ones.
std::string CsvHeader(std::uint32_t Which);
// Whether Header names one of the model's setting columns (groups, group_shares, radius,
// move), which follow the step's columns but are settings of the run.
bool IsModelColumn(std::string_view Header);
// The run columns of Run, each followed by a comma: the start of every row of the run.
std::string RunFields(const TRunSpec& Run);
// The model's columns of Run, each after a comma: the same in every row of the run.
std::string ModelFields(const TRunSpec& Run);
// Appends the step columns, Model (ModelFields of the run), the columns of each group's shares
// and the line end.
// With Indices, the selected indices' columns come before the line end.
void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model, const TIndices* Indices = nullptr);
// The same with the indices Which rather than the selected ones.
void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model, const TIndices* Indices, std::uint32_t Which);

// For a reader that builds typed columns instead of parsing text. A field's number is what a
// CSV reader parses from it: a whole number as it is, a decimal as the double nearest the
// four-decimal text (not the unrounded value), NaN for an empty field.
double PrintedValue(double Value);
// The columns whose values vary from step to step (all but the run and setting columns), with
// the indices Which, in the header's order.
std::vector<const TColumnInfo*> StepValueColumns(std::uint32_t Which);
// The step's row as those columns' numbers, 8 bytes each in the machine's order: an int64 for
// a step or a count, a double for the others. Indices, when null, leaves the indices NaN.
void AppendStepValues(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      const TIndices* Indices, std::uint32_t Which);

}  // namespace enclave::csv
