#pragma once

// Summaries of a sweep: for every combination of settings and every recorded step, the mean,
// standard deviation and 95 % confidence interval of each measure over the combination's runs.
// Values are read from the CSV text and summed exactly, so a summary is the same, byte for
// byte, whatever the order its rows arrive in.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Columns.h"
#include "Moments.h"
#include "SettingRows.h"

namespace enclave::batch {

// Input a summary cannot use: the message names the file and line and says why.
class TSummaryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The columns of enclave-batch's CSV as a summary reads them, found in the header: the run
// and its seed, the settings between the seed and the step and the model's settings after the
// step's measures, and a measure in every other column after the step.
struct TCsvLayout {
  std::vector<std::string> Columns;
  std::size_t Run = 0;
  std::size_t Seed = 0;
  std::size_t Step = 0;
  std::size_t Jumps = 0;
  std::size_t Drifts = 0;
  std::vector<std::size_t> Settings;  // columns, in the CSV's order
  std::vector<std::size_t> Measures;  // columns, in the CSV's order
  // Settings and measures before the model's columns: a summary row puts them first and the
  // others after them, so that the classic columns have the same places in every summary,
  // whatever variants a sweep has, for readers that take columns by position.
  std::size_t EarlySettings = 0;
  std::size_t EarlyMeasures = 0;

  // The layout of this program's CSV.
  static const TCsvLayout& Ours();

  std::size_t SettingCount() const { return Settings.size(); }
  std::size_t MeasureCount() const { return Measures.size(); }
  const std::string& Setting(std::size_t K) const { return Columns[Settings[K]]; }
  const std::string& Measure(std::size_t K) const { return Columns[Measures[K]]; }
};

// The summary's own measure, after the measure columns: the last recorded step at which any
// agent moved (jumps + drifts > 0), 0 when none did, one value per run.
inline constexpr std::string_view kLastMoveStep = "last_move_step";

// Every measure a summary row gives: the CSV's measure columns, then kLastMoveStep.
std::vector<std::string> SummaryMeasures();

// One row of a summary: a combination of settings at one recorded step.
struct TSummaryRow {
  std::vector<std::string> Settings;  // as the CSV writes them, one per settings column
  std::int64_t Step = 0;
  std::int64_t Runs = 0;
  std::vector<TMoments> Measures;  // in the order of SummaryMeasures()
};

// The summary's header line, with its line end: the settings, step, runs, and for every
// measure M its M_mean, M_sd and M_ci95.
std::string SummaryHeader();
// A row as a CSV line with its line end; an empty field where a value is undefined.
std::string SummaryLine(const TSummaryRow& Row);

// Reads the CSV rows of one or more sources and hands on one summary row per combination of
// settings and recorded step. The runs of a combination must record the same steps, each run's
// rows must be together and the runs of a source in increasing order, and a run (settings and
// seed) may come only once; anything else is refused with TSummaryError.
class TSummarizer {
 public:
  using TSink = std::function<void(TSummaryRow&&)>;
  // What a sweep's rows are known to hold: the runs of every combination and the rows of every
  // run. Given that, a combination is handed on as soon as its last run is in, and only one
  // is held at a time; otherwise every combination is held until Finish.
  struct TExpected {
    std::int64_t Runs = 0;
    std::int64_t Rows = 0;
  };

  explicit TSummarizer(TSink Sink, std::optional<TExpected> Expected = std::nullopt);

  // Starts a source named Name in messages; its first line must be the CSV's header.
  // What the summarizer may hold, in bytes, roughly: beyond it a row is refused, naming the
  // limit, before the system would end the program without a word.
  void LimitMemory(std::uint64_t Bytes) { MemoryLimit_ = Bytes; }
  // The sink keeps every row it is handed (to draw them once all are in): each row counts
  // against the limit from the line that adds it, and for good.
  void CountKeptRows() { CountKeptRows_ = true; }

  void BeginSource(std::string Name);
  // Text made of whole lines, each ended by '\n'.
  void AddText(std::string_view Text);
  // One line, without its line end.
  void AddLine(std::string_view Line);
  void EndSource();
  // Hands on every combination held; with TExpected, drops instead the one not complete (the
  // sweep was stopped).
  void Finish();

 private:
  struct TCombination {
    std::vector<std::string> Settings;
    std::vector<std::int64_t> Steps;  // recorded, as the first run gave them
    std::vector<TMoments> Cells;      // Steps.size() rows of the measure columns' moments
    TMoments LastMove;
    std::int64_t Runs = 0;                         // runs complete
    std::map<std::uint64_t, std::uint64_t> Seeds;  // first -> last of every stretch of seeds seen
  };
  struct TOpenRun {
    std::size_t Combination = 0;
    std::int64_t Id = 0;
    std::uint64_t Seed = 0;
    std::size_t Rows = 0;
    std::int64_t LastMove = 0;
  };

  [[noreturn]] void Refuse(const std::string& Problem) const;
  void AddRow(std::string_view Line);
  std::size_t CombinationFor(const std::vector<std::string_view>& Fields);
  // Refuses settings the sweep cannot have written: each must read back, as its option reads
  // it, to one value that is written as the row gives it.
  void CheckSettings(const std::vector<std::string_view>& Fields) const;
  void NoteSeed(TCombination& Combination, std::uint64_t Seed, std::int64_t Run);
  void CloseRun();
  void HandOn(TCombination& Combination);

  TSink Sink_;
  std::optional<TExpected> Expected_;
  const TCsvLayout& Layout_;
  std::vector<csv::TFormat> MeasureFormats_;  // of each of Layout_.Measures
  std::uint64_t MemoryLimit_ = UINT64_MAX;
  std::uint64_t HeldBytes_ = 0;  // what the held combinations take, roughly
  bool CountKeptRows_ = false;
  std::uint64_t KeptBytes_ = 0;  // what the sink's rows will take, roughly
  void Hold(std::uint64_t Bytes);
  // Each setting row with the places of its columns in the row.
  std::vector<std::pair<const options::TSettingRow*, std::vector<std::size_t>>> SettingPlaces_;
  std::string Source_;
  std::int64_t Line_ = 0;
  std::string Partial_;  // text after the last line end
  std::optional<TOpenRun> Open_;
  std::optional<std::int64_t> LastRun_;  // of this source
  std::deque<TCombination> Held_;
  std::unordered_map<std::string, std::size_t> Index_;  // settings fields -> place in Held_
};

// Reads the CSV files in the order given into Summarizer and finishes it. Throws
// TSummaryError for a file that cannot be read, is not enclave-batch's CSV, is a shard not yet
// merged, or holds a row the summarizer refuses. False, unfinished, once Stop is set.
bool SummarizeFiles(const std::vector<std::string>& Files, TSummarizer& Summarizer,
                    const std::atomic<bool>& Stop);

}  // namespace enclave::batch
