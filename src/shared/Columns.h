#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "RunSettings.h"
#include "Statistics.h"

// The CSV both programs write: enclave-batch its rows, the window its exported measures.
namespace enclave::csv {

// One CSV column: its header and how a row gets its field.
template <class... Source>
struct TColumn {
  std::string_view Header;
  void (*Write)(std::string& Out, const Source&...);
};

// Every row holds the run columns, the step columns, the model's columns and then the columns
// of each group's shares.
// The columns a run's rows share: its place in the sweep and its settings.
using TRunColumn = TColumn<TRunSpec>;
// The columns of one step: the step and the statistics of the world after it.
using TStepColumn = TColumn<std::int64_t, TWorldStatistics>;

// The header line, with its line end.
std::string CsvHeader();
// Whether Header names one of the model's setting columns (groups, group_shares, radius,
// move), which follow the step's columns but are settings of the run.
bool IsModelColumn(std::string_view Header);
// The run columns of Run, each followed by a comma: the start of every row of the run.
std::string RunFields(const TRunSpec& Run);
// The model's columns of Run, each after a comma: the same in every row of the run.
std::string ModelFields(const TRunSpec& Run);
// Appends the step columns, Model (ModelFields of the run), the columns of each group's shares
// and the line end.
void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats,
                      std::string_view Model);

}  // namespace enclave::csv
