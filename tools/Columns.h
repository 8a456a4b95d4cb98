#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Statistics.h"
#include "Sweep.h"

namespace enclave::batch {

// One CSV column: its header and how a row gets its field.
template <class... Source>
struct TColumn {
  std::string_view Header;
  void (*Write)(std::string& Out, const Source&...);
};

// The columns a run's rows share: its place in the sweep and its settings.
using TRunColumn = TColumn<TRunSpec>;
// The columns of one step: the step and the statistics of the world after it.
using TStepColumn = TColumn<std::int64_t, TWorldStatistics>;

// Every row holds the run columns and then the step columns, in these orders.
std::span<const TRunColumn> RunColumns();
std::span<const TStepColumn> StepColumns();

// The header line, with its line end.
std::string CsvHeader();
// The run columns of Run, each followed by a comma: the start of every row of the run.
std::string RunFields(const TRunSpec& Run);
// Appends the step columns and the line end.
void AppendStepFields(std::string& Out, std::int64_t Step, const TWorldStatistics& Stats);

}  // namespace enclave::batch
