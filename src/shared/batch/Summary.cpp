/*
 * Reduces the CSV rows of many runs to one row for each combination of settings and step, with the
 * mean, spread and confidence half-width of the measures. A source goes through BeginSource, then
 * AddText or AddLine, then EndSource; Finish comes once after the last. AddRow keeps one run open
 * at a time and adds its values to the sums of its combination; CloseRun counts the run once
 * complete. Without Expected_ the combinations are held until Finish, which pools runs from
 * several files; with it, a combination is handed to Sink_ and dropped once its runs are in.
 */
#include "Summary.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Columns.h"
#include "LineReader.h"
#include "Merge.h"
#include "OptionMessages.h"

namespace enclave::batch {

namespace {

// How a shard's first line starts, whichever version wrote it (the version comes next).
constexpr std::string_view kShardMark = "# enclave-batch ";

// The fields are views into Line and live no longer than its text. Quotes have no special meaning
// here. An empty line gives one empty field, and a comma at the end gives an empty last field.
std::vector<std::string_view> SplitFields(std::string_view Line) {
  std::vector<std::string_view> Fields;
  for (;;) {
    const auto Comma = Line.find(',');
    Fields.push_back(Line.substr(0, Comma));
    if (Comma == std::string_view::npos) return Fields;
    Line.remove_prefix(Comma + 1);
  }
}

// The largest 64-bit value, 18446744073709551615, has 20 digits, so longer texts are refused at
// once and the overflow tests catch the 20-digit ones above it. Leading zeros pass: 007 reads as
// 7.
std::optional<std::uint64_t> ReadUnsigned(std::string_view Text) {
  if (Text.empty() || Text.size() > 20 || Text.find_first_not_of("0123456789") != Text.npos) {
    return std::nullopt;
  }
  std::uint64_t Value = 0;
  for (const char Digit : Text) {
    if (__builtin_mul_overflow(Value, 10u, &Value) ||
        __builtin_add_overflow(Value, static_cast<unsigned>(Digit - '0'), &Value)) {
      return std::nullopt;
    }
  }
  return Value;
}

// Gives the header without a line end, as AddLine compares it. Columns must not be empty, since
// the last comma is taken off unconditionally.
std::string JoinedHeader(const std::vector<std::string>& Columns) {
  std::string Out;
  for (const std::string& Column : Columns) (Out += Column) += ',';
  Out.pop_back();
  return Out;
}

// Sorts the columns by position: those between seed and step are settings, and after step the
// model's columns are settings and the others measures. With run,seed,a,b,step,jumps,drifts,m,x
// and m a model column, Settings is 2, 3, 7 with EarlySettings 2, and Measures is 5, 6, 8 with
// EarlyMeasures 2.
TCsvLayout LayoutOf(const std::string& Header) {
  TCsvLayout Layout;
  for (const std::string_view Column : SplitFields(
           std::string_view(Header).substr(0, Header.size() - (Header.ends_with('\n') ? 1 : 0)))) {
    Layout.Columns.emplace_back(Column);
  }
  const auto Place = [&Layout](std::string_view Name) {
    const auto Found = std::find(Layout.Columns.begin(), Layout.Columns.end(), Name);
    if (Found == Layout.Columns.end()) {
      throw std::logic_error("the CSV has no column " + std::string(Name));
    }
    return static_cast<std::size_t>(Found - Layout.Columns.begin());
  };
  Layout.Run = Place("run");
  Layout.Seed = Place("seed");
  Layout.Step = Place("step");
  Layout.Jumps = Place("jumps");
  Layout.Drifts = Place("drifts");
  for (std::size_t K = Layout.Seed + 1; K < Layout.Step; ++K) Layout.Settings.push_back(K);
  Layout.EarlySettings = Layout.Settings.size();
  bool ModelSeen = false;
  for (std::size_t K = Layout.Step + 1; K < Layout.Columns.size(); ++K) {
    if (csv::IsModelColumn(Layout.Columns[K])) {
      ModelSeen = true;
      Layout.Settings.push_back(K);
    } else {
      Layout.Measures.push_back(K);
      if (!ModelSeen) ++Layout.EarlyMeasures;
    }
  }
  return Layout;
}

}  // namespace

// Each selection has its own slot, so a reference got under one selection stays good after another
// is chosen.
const TCsvLayout& TCsvLayout::Ours() {
  // One layout for each selection of indices, made when first asked for.
  static std::array<std::optional<TCsvLayout>, csv::kIndexSelections> Layouts;
  std::optional<TCsvLayout>& Layout = Layouts[csv::SelectedIndices().Which];
  if (!Layout) Layout = LayoutOf(csv::CsvHeader());
  return *Layout;
}

// The name of the last move comes at index MeasureCount(), the place where TSummaryOrder looks for
// it and where HandOn puts its sums. The three must change together.
std::vector<std::string> SummaryMeasures() {
  const TCsvLayout& Layout = TCsvLayout::Ours();
  std::vector<std::string> Names;
  for (std::size_t K = 0; K < Layout.MeasureCount(); ++K) Names.push_back(Layout.Measure(K));
  Names.emplace_back(kLastMoveStep);
  return Names;
}

// The order of a summary row's columns: the classic settings and measures (with
// last_move_step, the last of SummaryMeasures) first, in places no variant moves, then the
// model's settings, then the shares of each group.
struct TSummaryOrder {
  std::vector<std::size_t> Settings;  // before step, runs: indices into the row's settings
  std::vector<std::size_t> Measures;  // then these: indices into SummaryMeasures
  std::vector<std::size_t> LateSettings;
  std::vector<std::size_t> LateMeasures;

  static const TSummaryOrder& Ours() {
    static std::array<std::optional<TSummaryOrder>, csv::kIndexSelections> Orders;
    std::optional<TSummaryOrder>& Order = Orders[csv::SelectedIndices().Which];
    if (Order) return *Order;
    // A setting or measure is early when its index is below the layout's early count. Both groups
    // keep the CSV's order within themselves.
    Order = [] {
      const TCsvLayout& Layout = TCsvLayout::Ours();
      TSummaryOrder Result;
      for (std::size_t K = 0; K < Layout.SettingCount(); ++K) {
        (K < Layout.EarlySettings ? Result.Settings : Result.LateSettings).push_back(K);
      }
      for (std::size_t K = 0; K < Layout.MeasureCount(); ++K) {
        (K < Layout.EarlyMeasures ? Result.Measures : Result.LateMeasures).push_back(K);
      }
      Result.Measures.push_back(Layout.MeasureCount());  // last_move_step
      return Result;
    }();
    return *Order;
  }
};

// SummaryLine walks the same four lists in the same order; a change to one without the other would
// put values under the wrong names. AddLine also compares against this text to recognize a summary
// given as input.
std::string SummaryHeader() {
  const TSummaryOrder& Order = TSummaryOrder::Ours();
  const std::vector<std::string> Measures = SummaryMeasures();
  const TCsvLayout& Layout = TCsvLayout::Ours();
  std::string Out;
  for (const std::size_t K : Order.Settings) (Out += Layout.Setting(K)) += ',';
  Out += "step,runs";
  const auto AddMeasures = [&](const std::vector<std::size_t>& Which) {
    for (const std::size_t K : Which) {
      for (const char* Suffix : {"_mean", "_sd", "_ci95"}) ((Out += ',') += Measures[K]) += Suffix;
    }
  };
  AddMeasures(Order.Measures);
  for (const std::size_t K : Order.LateSettings) (Out += ',') += Layout.Setting(K);
  AddMeasures(Order.LateMeasures);
  return Out + '\n';
}

// Row must hold one more measure than the CSV has, for the last move. When there is no spread or
// half-width the field stays empty but its comma is written, so the number of fields does not
// change.
std::string SummaryLine(const TSummaryRow& Row) {
  const TSummaryOrder& Order = TSummaryOrder::Ours();
  std::string Out;
  for (const std::size_t K : Order.Settings) (Out += Row.Settings[K]) += ',';
  ((Out += std::to_string(Row.Step)) += ',') += std::to_string(Row.Runs);
  const auto AddMeasures = [&](const std::vector<std::size_t>& Which) {
    for (const std::size_t K : Which) {
      const TMoments& Measure = Row.Measures[K];
      (Out += ',') += Measure.MeanText();
      Out += ',';
      if (const auto Spread = Measure.Sd()) Out += FixedText(*Spread);
      Out += ',';
      if (const auto Half = Measure.Ci95()) Out += FixedText(*Half);
    }
  };
  AddMeasures(Order.Measures);
  for (const std::size_t K : Order.LateSettings) (Out += ',') += Row.Settings[K];
  AddMeasures(Order.LateMeasures);
  return Out + '\n';
}

TSummarizer::TSummarizer(TSink Sink, std::optional<TExpected> Expected)
    : Sink_(std::move(Sink)), Expected_(Expected), Layout_(TCsvLayout::Ours()) {
  // MeasureFormats_ runs parallel to Layout_.Measures, so AddRow can use one index for both. A
  // column FindColumn does not know is read as a decimal that may be empty.
  for (const std::size_t Column : Layout_.Measures) {
    const csv::TColumnInfo* Info = csv::FindColumn(Layout_.Columns[Column]);
    MeasureFormats_.push_back(Info ? Info->Format : csv::TFormat::DecimalOrEmpty);
  }
  // Finds where the columns of each setting stand in this layout. Names the layout lacks are
  // passed over, and a setting with none of its columns there is not checked at all.
  for (const options::TSettingRow& Row : options::SettingRows()) {
    std::vector<std::size_t> Places;
    for (const std::string_view Name : SplitFields(Row.Columns)) {
      const auto Found = std::find(Layout_.Columns.begin(), Layout_.Columns.end(), Name);
      if (Found != Layout_.Columns.end()) {
        Places.push_back(static_cast<std::size_t>(Found - Layout_.Columns.begin()));
      }
    }
    if (!Places.empty()) SettingPlaces_.emplace_back(&Row, std::move(Places));
  }
}

// Counts an estimate of the bytes held and refuses the input when it passes the limit together
// with KeptBytes_. HeldBytes_ goes back to 0 when the combinations are dropped. The message rounds
// down: a limit of 3000000 bytes is named as 2 MiB and one of 500000 as 488 KiB.
void TSummarizer::Hold(std::uint64_t Bytes) {
  HeldBytes_ += Bytes;
  if (HeldBytes_ + KeptBytes_ > MemoryLimit_) {
    const std::string Limit = MemoryLimit_ >= (1u << 20)
                                  ? std::to_string(MemoryLimit_ >> 20) + " MiB"
                                  : std::to_string(MemoryLimit_ >> 10) + " KiB";
    Refuse("the summary would hold more than the " + Limit +
           " of memory available (too many distinct settings and steps); summarize fewer "
           "files at a time, or where there is more memory");
  }
}

// Accepts a setting only if its option can read the text and then writes exactly the same text
// back. Columns 64 and 32 make Written "64,32" and Given "64x32"; a value 10:20 is also tried as
// 10%:20%.
void TSummarizer::CheckSettings(const std::vector<std::string_view>& Fields) const {
  for (const auto& [Row, Places] : SettingPlaces_) {
    // The fields as the row writes them, and as its option is given: several columns are one
    // value WxH, and a percentage takes its sign.
    std::string Written;
    std::string Given;
    std::string Percent;
    for (const std::size_t Place : Places) {
      if (!Written.empty()) {
        Written += ',';
        Given += 'x';
      }
      Written += Fields[Place];
      Given += Fields[Place];
    }
    // Runs one place past the end, so that the last part gets its percent sign too.
    for (std::size_t At = 0; At <= Given.size(); ++At) {
      if (At == Given.size() || Given[At] == ':') Percent += '%';
      if (At < Given.size()) Percent += Given[At];
    }
    bool Read = false;
    for (const std::string& Text : {Given, Percent}) {
      try {
        const TSettingValues Values = Row->Read(Row->Option, Text, options::kBatchRules);
        // A text that stands for several values, or none, cannot be what one row carries.
        if (Values.Size != 1) continue;
        TRunSettings Settings;
        if (Values.Put) Values.Put(0, Settings);
        std::string Back;
        Row->Write(Back, Settings);
        if (Back == Written) {
          Read = true;
          // A failure to read only rules out this spelling; the setting is refused after both have
          // failed.
          break;
        }
      } catch (const options::TUsageError&) {
      }
    }
    if (!Read) {
      std::string Columns(Row->Columns);
      Refuse("malformed " + Columns + " " + options::QuotedValue(Written) +
             ": not a value enclave-batch writes");
    }
  }
}

// Does not return, and callers rely on that: AddRow reads its optionals right after the checks
// that end here. Line_ must already count the line in question.
void TSummarizer::Refuse(const std::string& Problem) const {
  throw TSummaryError(options::Quoted(Source_) + " line " + std::to_string(Line_) + ": " + Problem);
}

// Run numbers may start again in a new source, so LastRun_ is forgotten. The combinations and
// their seeds stay, which lets files add to the same sums and lets NoteSeed find a run given
// twice.
void TSummarizer::BeginSource(std::string Name) {
  Source_ = std::move(Name);
  Line_ = 0;
  Partial_.clear();
  LastRun_.reset();
}

// Text may be cut anywhere: "ab" followed by "c\nd" passes on the line abc and keeps d in
// Partial_. A line that lies whole in Text is passed on without a copy.
void TSummarizer::AddText(std::string_view Text) {
  for (;;) {
    const auto End = Text.find('\n');
    if (End == std::string_view::npos) break;
    if (Partial_.empty()) {
      AddLine(Text.substr(0, End));
    } else {
      Partial_.append(Text.substr(0, End));
      AddLine(Partial_);
      Partial_.clear();
    }
    Text.remove_prefix(End + 1);
  }
  Partial_.append(Text);
}

void TSummarizer::AddLine(std::string_view Line) {
  ++Line_;
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  if (Line_ > 1) return AddRow(Line);
  // The header must match in full, since AddRow finds its fields by position. The tests after this
  // one only choose a more helpful message.
  if (Line == JoinedHeader(Layout_.Columns)) return;
  if (Line.starts_with(kShardMark)) {
    Refuse(
        "a shard of a sweep; merge the shards first (enclave-batch --merge) and summarize "
        "the merged file");
  }
  if (std::string(Line) + '\n' == SummaryHeader()) {
    Refuse("a summary already; summarize the rows it was made from");
  }
  Refuse("not enclave-batch's CSV: its header differs (another version's, or another file)");
}

void TSummarizer::AddRow(std::string_view Line) {
  const std::vector<std::string_view> Fields = SplitFields(Line);
  if (Fields.size() != Layout_.Columns.size()) {
    Refuse("expected " + std::to_string(Layout_.Columns.size()) + " fields, found " +
           std::to_string(Fields.size()));
  }
  const auto Bad = [&](std::size_t Column) {
    Refuse("malformed " + Layout_.Columns[Column] + " " + options::Quoted(Fields[Column]));
  };
  // Whole numbers as the merge reads them: no sign, no leading zero.
  for (const std::size_t Column : {Layout_.Run, Layout_.Seed, Layout_.Step}) {
    // Tested before ReadUnsigned, which would take leading zeros.
    if (StatisticProblem(csv::TFormat::Count, Fields[Column])) Bad(Column);
  }
  const auto RunId = ReadUnsigned(Fields[Layout_.Run]);
  // Run and step are kept as signed numbers below, so they stop at INT64_MAX; a seed may use all
  // 64 bits.
  if (!RunId || *RunId > static_cast<std::uint64_t>(INT64_MAX)) Bad(Layout_.Run);
  const auto Seed = ReadUnsigned(Fields[Layout_.Seed]);
  if (!Seed) Bad(Layout_.Seed);
  const auto StepValue = ReadUnsigned(Fields[Layout_.Step]);
  if (!StepValue || *StepValue > static_cast<std::uint64_t>(INT64_MAX)) Bad(Layout_.Step);
  for (const std::size_t K : Layout_.Settings) {
    // The text of a setting becomes part of the key and is copied unchanged into the summary, so a
    // field that is empty, needs escaping or holds a space or quote is refused.
    if (Fields[K].empty() || options::Escaped(Fields[K]) != Fields[K] ||
        Fields[K].find_first_of(" \"") != std::string_view::npos) {
      Bad(K);
    }
  }
  const auto Id = static_cast<std::int64_t>(*RunId);
  const auto Step = static_cast<std::int64_t>(*StepValue);

  // A new run number is the sign that the previous run is over, which is when its length can be
  // checked.
  if (Open_ && Open_->Id != Id) CloseRun();
  if (Open_) {
    const TCombination& Combination = Held_[Open_->Combination];
    for (std::size_t K = 0; K < Layout_.SettingCount(); ++K) {
      if (Fields[Layout_.Settings[K]] != Combination.Settings[K]) {
        Refuse("run " + std::to_string(Id) + " changes its " + Layout_.Setting(K));
      }
    }
    if (*Seed != Open_->Seed) Refuse("run " + std::to_string(Id) + " changes its seed");
  } else {
    // A number that comes back after another run, or after its run was closed as complete, is
    // refused here too.
    if (LastRun_ && Id <= *LastRun_) {
      Refuse("run " + std::to_string(Id) + " after run " + std::to_string(*LastRun_) +
             ": the runs are not in order, or a run's rows are not together");
    }
    const std::size_t Place = CombinationFor(Fields);
    NoteSeed(Held_[Place], *Seed, Id);
    // Rows and the last move start at 0, so a run that never moves counts with a last move of 0.
    Open_ = TOpenRun{Place, Id, *Seed, 0, 0};
    LastRun_ = Id;
  }

  TCombination& Combination = Held_[Open_->Combination];
  const std::size_t Row = Open_->Rows;
  const std::size_t Measures = Layout_.MeasureCount();
  // The first run of a combination sets the list of steps, and later runs must follow it row by
  // row; otherwise sums of different steps would mix.
  if (Row < Combination.Steps.size()) {
    if (Combination.Steps[Row] != Step) {
      Refuse("run " + std::to_string(Id) + " records step " + std::to_string(Step) +
             " where other runs with its settings record step " +
             std::to_string(Combination.Steps[Row]) + " (a sweep with other --steps or --every?)");
    }
  } else if (Combination.Runs > 0) {
    Refuse("run " + std::to_string(Id) + " records more steps than other runs with its settings" +
           " (a sweep with other --steps or --every?)");
  } else {
    // Steps must rise strictly within the first run, and so in the runs held to its list.
    if (!Combination.Steps.empty() && Step <= Combination.Steps.back()) {
      Refuse("run " + std::to_string(Id) + " records step " + std::to_string(Step) +
             " after step " + std::to_string(Combination.Steps.back()));
    }
    if (CountKeptRows_) {
      // The summary row this step becomes: its settings, and every measure's sums with the
      // last move's.
      KeptBytes_ += sizeof(TSummaryRow) + Combination.Settings.size() * (sizeof(std::string) + 16) +
                    (Measures + 1) * sizeof(TMoments);
    }
    Hold(sizeof(std::int64_t) + Measures * sizeof(TMoments));
    Combination.Steps.push_back(Step);
    // Cells is one flat table with a stretch of Measures entries for each step: with 4 measures,
    // measure 1 of row 2 is cell 2 * 4 + 1 = 9.
    Combination.Cells.resize(Combination.Cells.size() + Measures);
  }
  bool Moved = false;
  for (std::size_t K = 0; K < Measures; ++K) {
    const std::size_t Column = Layout_.Measures[K];
    // Each statistic as the merge reads it: a share from 0 to 100 with four decimals, a count
    // with no leading zero.
    if (const char* Problem = StatisticProblem(MeasureFormats_[K], Fields[Column])) {
      Refuse("malformed " + Layout_.Columns[Column] + " " + options::QuotedValue(Fields[Column]) +
             ": not " + Problem);
    }
    // An empty field adds nothing, so a measure can rest on fewer values than the runs column
    // says.
    if (Fields[Column].empty()) continue;
    const auto Value = ReadDecimal(Fields[Column]);
    if (!Value) Bad(Column);
    if ((Column == Layout_.Jumps || Column == Layout_.Drifts) && Value->Mantissa > 0) Moved = true;
    try {
      Combination.Cells[Row * Measures + K].Add(*Value);
    } catch (const std::overflow_error& Error) {
      Refuse(Layout_.Columns[Column] + ": " + Error.what());
    }
  }
  // Overwritten by each later row with a jump or drift, so it ends as the step of the last one.
  if (Moved) Open_->LastMove = Step;
  ++Open_->Rows;
  // With a known length the run is closed on its last row, without waiting for the next run to
  // begin.
  if (Expected_ && static_cast<std::int64_t>(Open_->Rows) == Expected_->Rows) CloseRun();
}

// Fields come from a split at commas and cannot hold one, so joining them with commas gives
// different settings different keys. Settings are checked only when their key is new, as the same
// text has passed before.
std::size_t TSummarizer::CombinationFor(const std::vector<std::string_view>& Fields) {
  std::string Key;
  for (const std::size_t K : Layout_.Settings) (Key += Fields[K]) += ',';
  const auto [Found, Added] = Index_.try_emplace(Key, Held_.size());
  if (Added) {
    try {
      CheckSettings(Fields);
    } catch (...) {
      // The entry already names a place in Held_ that will not be filled, so it must go before the
      // error passes on.
      Index_.erase(Found);
      throw;
    }
    TCombination& Combination = Held_.emplace_back();
    for (const std::size_t K : Layout_.Settings) Combination.Settings.emplace_back(Fields[K]);
    // The combination, its key in the index (twice its text, with the node) and its settings.
    Hold(sizeof(TCombination) + 2 * Key.size() + 64 +
         Combination.Settings.size() * (sizeof(std::string) + 16));
  }
  return Found->second;
}

// Seeds maps the first seed of a stretch to its last, and stretches neither overlap nor touch.
// With 5-7 and 9-9 held, seed 8 extends the first to 8 and joins the second to make 5-9; seed 6
// would be a repeat.
void TSummarizer::NoteSeed(TCombination& Combination, std::uint64_t Seed, std::int64_t Run) {
  // The seeds of a sweep's replicates follow one another, so a few stretches hold them all.
  auto& Seeds = Combination.Seeds;
  auto After = Seeds.upper_bound(Seed);
  if (After != Seeds.begin()) {
    auto Before = std::prev(After);
    if (Seed <= Before->second) {
      Refuse("run " + std::to_string(Run) + " repeats a run already read: the same settings " +
             "and seed " + std::to_string(Seed));
    }
    // Seed is above the stretch's last here, so adding 1 cannot wrap.
    if (Before->second + 1 == Seed) {
      Before->second = Seed;
      if (After != Seeds.end() && After->first == Seed + 1) {
        Before->second = After->second;
        Seeds.erase(After);
      }
      return;
    }
  }
  // Seed comes just before a stretch. A map's key cannot be changed, so the stretch is taken out
  // and put back with Seed as its first.
  if (After != Seeds.end() && After->first == Seed + 1) {
    const std::uint64_t Last = After->second;
    Seeds.erase(After);
    Seeds.emplace(Seed, Last);
    return;
  }
  Seeds.emplace(Seed, Seed);
}

void TSummarizer::CloseRun() {
  if (!Open_) return;
  TCombination& Combination = Held_[Open_->Combination];
  // A longer run was refused in AddRow, so a difference here means too few rows.
  if (Open_->Rows != Combination.Steps.size()) {
    Refuse("run " + std::to_string(Open_->Id) + " ends at step " +
           std::to_string(Combination.Steps[Open_->Rows - 1]) +
           " where other runs with its settings go on to step " +
           std::to_string(Combination.Steps.back()) + " (cut short?)");
  }
  Combination.LastMove.Add({Open_->LastMove, 0});
  ++Combination.Runs;
  Open_.reset();
  if (Expected_ && Combination.Runs == Expected_->Runs) {
    // A sweep's combinations come one after another: this one is the only one held.
    HandOn(Combination);
    Held_.clear();
    HeldBytes_ = 0;
    Index_.clear();
  }
}

// Gives one row for each step, in rising order. The last move belongs to whole runs, so the same
// sums are repeated in each of these rows.
void TSummarizer::HandOn(TCombination& Combination) {
  const std::size_t Measures = Layout_.MeasureCount();
  for (std::size_t Row = 0; Row < Combination.Steps.size(); ++Row) {
    TSummaryRow Out;
    Out.Settings = Combination.Settings;
    Out.Step = Combination.Steps[Row];
    Out.Runs = Combination.Runs;
    const auto First = Combination.Cells.begin() + static_cast<std::ptrdiff_t>(Row * Measures);
    Out.Measures.assign(First, First + static_cast<std::ptrdiff_t>(Measures));
    Out.Measures.push_back(Combination.LastMove);
    Sink_(std::move(Out));
  }
}

void TSummarizer::EndSource() {
  if (!Partial_.empty()) {
    // The unfinished line was never passed to AddLine, so it is counted here for the message.
    ++Line_;
    Refuse("the last line is cut short (no line end)");
  }
  if (Line_ == 0)
    throw TSummaryError(options::Quoted(Source_) + ": empty, not enclave-batch's CSV");
  // A sweep stopped halfway leaves its last run incomplete: Finish drops it.
  if (!Expected_) CloseRun();
}

void TSummarizer::Finish() {
  // Complete combinations were handed on by CloseRun; what is left lacks runs and is dropped.
  if (Expected_) {
    Open_.reset();
    Held_.clear();
    HeldBytes_ = 0;
    Index_.clear();
    return;
  }
  CloseRun();
  // Combinations come out in the order in which their first runs were read.
  for (TCombination& Combination : Held_) HandOn(Combination);
  Held_.clear();
  HeldBytes_ = 0;
  Index_.clear();
}

// Returns false when stopped, without calling Finish, so combinations still held are not handed
// on. The files are pooled as one input, and a file that cannot be read or is refused ends the
// whole summary with an exception.
bool SummarizeFiles(const std::vector<std::string>& Files, TSummarizer& Summarizer,
                    const std::atomic<bool>& Stop) {
  for (const std::string& Name : Files) {
    if (Stop) return false;
    // Read as the merge reads its shards: a line at a time, none longer than a row can be, so
    // that a file of one endless line is refused before it is held.
    const int Descriptor = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (Descriptor < 0) {
      throw TSummaryError(options::Quoted(Name) + ": cannot read: " + std::strerror(errno));
    }
    TLineReader Reader(Name, Descriptor, 0);
    Summarizer.BeginSource(Name);
    std::string_view Line;
    for (std::size_t Number = 1;; ++Number) {
      if (Stop) return false;
      // The first line may be a shard's, which is longer than any row.
      const std::size_t Limit = Number == 1 ? kMaxShardLineBytes : kMaxRowBytes;
      const TLineReader::TResult Result = Reader.Next(Line, Limit);
      if (Result == TLineReader::TResult::End) break;
      if (Result == TLineReader::TResult::TooLong) {
        throw TSummaryError(options::Quoted(Name) + " line " + std::to_string(Number) +
                            ": longer than " + std::to_string(Limit) +
                            " bytes, so not a line of enclave-batch");
      }
      // A line without its end is one an interrupted writer left half-written.
      if (Result == TLineReader::TResult::Unended) {
        // AddText keeps the piece in Partial_, and EndSource then refuses it as cut short.
        Summarizer.AddText(Line);
        break;
      }
      Summarizer.AddLine(Line);
    }
    Summarizer.EndSource();
  }
  Summarizer.Finish();
  return true;
}

}  // namespace enclave::batch
