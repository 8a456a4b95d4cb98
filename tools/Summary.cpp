/*
 * Condenses CSV rows of runs into one row per combination of settings and step, with the mean,
 * standard deviation and 95 % confidence half-width of each measure. Lines reach AddLine between
 * BeginSource and EndSource; AddRow checks each against the open run and its combination and adds
 * the values to exact integer moments, and CloseRun completes the run. Results leave through the
 * sink in Finish or, when the expected counts are known, as soon as a combination has all its
 * runs. Input that is malformed or contradicts earlier rows throws TSummaryError.
 */
#include "Summary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Columns.h"
#include "Options.h"

namespace enclave::batch {

namespace {

// __extension__ keeps pedantic warnings quiet about a type outside ISO C++.
__extension__ using TInt128 = __int128;
__extension__ using TUint128 = unsigned __int128;

// How a shard's first line starts, whichever version wrote it (the version comes next).
constexpr std::string_view kShardMark = "# enclave-batch ";

// t(0.975, k) for k = 1 .. 30 degrees of freedom.
constexpr std::array<long double, 30> kT975 = {
    12.7062047362L, 4.3026527297L, 3.1824463053L, 2.7764451052L, 2.5705818356L, 2.4469118511L,
    2.3646242516L,  2.3060041352L, 2.2621571628L, 2.2281388520L, 2.2009851601L, 2.1788128297L,
    2.1603686565L,  2.1447866879L, 2.1314495456L, 2.1199052992L, 2.1098155778L, 2.1009220402L,
    2.0930240544L,  2.0859634473L, 2.0796138447L, 2.0738730679L, 2.0686576104L, 2.0638985616L,
    2.0595385528L,  2.0555294386L, 2.0518305165L, 2.0484071418L, 2.0452296421L, 2.0422724563L,
};

// Exponent must be at most 18: 10^19 no longer fits in 64 signed bits.
constexpr std::int64_t Power10(int Exponent) {
  std::int64_t Value = 1;
  for (int K = 0; K < Exponent; ++K) Value *= 10;
  return Value;
}

// A 256-bit unsigned integer, enough for n times a sum of squares and a squared sum: the
// numerator of the variance, exactly.
struct TWide {
  std::array<std::uint64_t, 4> Limbs{};  // least significant first

  // Long multiplication with 64-bit digits: each digit of A times each of B, added in at the place
  // I + J.
  static TWide Product(TUint128 A, TUint128 B) {
    const std::uint64_t Left[2] = {static_cast<std::uint64_t>(A),
                                   static_cast<std::uint64_t>(A >> 64)};
    const std::uint64_t Right[2] = {static_cast<std::uint64_t>(B),
                                    static_cast<std::uint64_t>(B >> 64)};
    TWide Out;
    for (std::size_t I = 0; I < 2; ++I) {
      TUint128 Carry = 0;
      for (std::size_t J = 0; J < 2; ++J) {
        // Cannot overflow: (2^64 - 1)^2 plus two more values of at most 2^64 - 1 is at most 2^128
        // - 1.
        const TUint128 Part = static_cast<TUint128>(Left[I]) * Right[J] + Out.Limbs[I + J] + Carry;
        Out.Limbs[I + J] = static_cast<std::uint64_t>(Part);
        Carry = Part >> 64;
      }
      // Plain assignment is enough, as no earlier pass has written this limb.
      Out.Limbs[I + 2] = static_cast<std::uint64_t>(Carry);
    }
    return Out;
  }

  // Compares from the most significant limb down, hence the reverse iterators.
  bool operator<(const TWide& Other) const {
    return std::lexicographical_compare(Limbs.rbegin(), Limbs.rend(), Other.Limbs.rbegin(),
                                        Other.Limbs.rend());
  }

  // This minus Other, which is not larger.
  TWide Minus(const TWide& Other) const {
    TWide Out;
    std::uint64_t Borrow = 0;
    for (std::size_t K = 0; K < Limbs.size(); ++K) {
      // With a limb of all ones and a borrow, Take wraps to 0. Take < Borrow catches that: nothing
      // is subtracted here and the borrow passes on to the next limb.
      const std::uint64_t Take = Other.Limbs[K] + Borrow;
      const bool Under = Take < Borrow || Limbs[K] < Take;
      Out.Limbs[K] = Limbs[K] - Take;
      Borrow = Under ? 1 : 0;
    }
    return Out;
  }

  long double Value() const {
    long double Out = 0;
    // Rounding starts only here; up to this point the integer is exact.
    for (std::size_t K = Limbs.size(); K-- > 0;) Out = std::ldexp(Out, 64) + Limbs[K];
    return Out;
  }
};

std::string Digits(TUint128 Value) {
  std::string Out;
  // The body runs at least once, so that 0 gives "0" and not an empty text.
  do {
    Out += static_cast<char>('0' + static_cast<int>(Value % 10));
    Value /= 10;
  } while (Value != 0);
  std::reverse(Out.begin(), Out.end());
  return Out;
}

// Value * 10^-kSummaryDecimals as text with all kSummaryDecimals decimals.
std::string FixedText(TInt128 Value) {
  // The most negative value has no positive counterpart, so 1 is added before negating and again
  // after the conversion to unsigned.
  const TUint128 Magnitude =
      Value < 0 ? static_cast<TUint128>(-(Value + 1)) + 1 : static_cast<TUint128>(Value);
  std::string Fraction = Digits(Magnitude % Power10(kSummaryDecimals));
  // Restores the zeros that Digits leaves out: were there 6 decimals, 1000042 would split into 1
  // and 42 and become 1.000042.
  Fraction.insert(0, static_cast<std::size_t>(kSummaryDecimals) - Fraction.size(), '0');
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about the chain of +.
  std::string Out = Value < 0 ? "-" : "";
  Out.append(Digits(Magnitude / Power10(kSummaryDecimals))).append(1, '.').append(Fraction);
  return Out;
}

// A value rounded half away from zero to kSummaryDecimals decimals.
std::string FixedText(long double Value) {
  return FixedText(static_cast<TInt128>(
      std::round(Value * static_cast<long double>(Power10(kSummaryDecimals)))));
}

// Takes the result of an overflow builtin. AddRow turns the exception from an added value into a
// refusal that names the column and line.
void Checked(bool Overflowed) {
  if (Overflowed) throw std::overflow_error("a value or sum too large to keep exactly");
}

// The fields are views into Line and must not outlive its text. Commas always separate, with no
// quoting; an empty line gives one empty field, and a comma at the end gives an empty last field.
std::vector<std::string_view> SplitFields(std::string_view Line) {
  std::vector<std::string_view> Fields;
  for (;;) {
    const auto Comma = Line.find(',');
    Fields.push_back(Line.substr(0, Comma));
    if (Comma == std::string_view::npos) return Fields;
    Line.remove_prefix(Comma + 1);
  }
}

// Accepts digits alone, without sign or spaces. The largest 64-bit value has 20 digits, so longer
// texts are refused at once and the checked arithmetic catches 20-digit ones that are too large.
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

std::string JoinedHeader(const std::vector<std::string>& Columns) {
  std::string Out;
  for (const std::string& Column : Columns) (Out += Column) += ',';
  // Drops the comma after the last column; Columns must not be empty.
  Out.pop_back();
  return Out;
}

// Sorts the columns into settings and measures by position: those between seed and step are
// settings, and those after step are measures unless csv::IsModelColumn claims them. For
// run,seed,A,step,jumps,drifts,M,X with M a model column, the settings are A and M (one early) and
// the measures jumps, drifts and X (two early).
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

const TCsvLayout& TCsvLayout::Ours() {
  // Built on the first call and shared from then on.
  static const TCsvLayout Layout = LayoutOf(csv::CsvHeader());
  return Layout;
}

std::vector<std::string> SummaryMeasures() {
  const TCsvLayout& Layout = TCsvLayout::Ours();
  std::vector<std::string> Names;
  for (std::size_t K = 0; K < Layout.MeasureCount(); ++K) Names.push_back(Layout.Measure(K));
  // Must stay last: HandOn appends the moments of the last move after the CSV's own measures, and
  // TSummaryOrder refers to them by that index.
  Names.emplace_back(kLastMoveStep);
  return Names;
}

long double StudentT975(std::int64_t DegreesOfFreedom) {
  // There is no spread to estimate from a single value, so zero degrees is a caller's error.
  if (DegreesOfFreedom < 1) throw std::domain_error("no degrees of freedom");
  if (DegreesOfFreedom <= static_cast<std::int64_t>(kT975.size())) {
    return kT975[static_cast<std::size_t>(DegreesOfFreedom - 1)];
  }
  // Abramowitz and Stegun 26.7.5 around the normal quantile.
  const long double Z = 1.959963984540054235524594430520551527955L;
  const long double Z2 = Z * Z;
  const long double Nu = static_cast<long double>(DegreesOfFreedom);
  const long double G1 = (Z2 + 1) * Z / 4;
  const long double G2 = ((5 * Z2 + 16) * Z2 + 3) * Z / 96;
  const long double G3 = (((3 * Z2 + 19) * Z2 + 17) * Z2 - 15) * Z / 384;
  const long double G4 = ((((79 * Z2 + 776) * Z2 + 1482) * Z2 - 1920) * Z2 - 945) * Z / 92160;
  // A series in 1 / Nu that tends to Z as Nu grows. At 31, just past the table, the first term
  // adds about 0.077 and the result is near 2.0395.
  return Z + (G1 + (G2 + (G3 + G4 / Nu) / Nu) / Nu) / Nu;
}

// Reads an optional minus, digits and optionally a point with more digits, without rounding:
// "-1.25" becomes mantissa -125 with 2 decimals. A plus sign, an exponent, ".5", "5." and too many
// decimals give nullopt.
std::optional<TDecimal> ReadDecimal(std::string_view Text) {
  TDecimal Value;
  const bool Negative = !Text.empty() && Text.front() == '-';
  if (Negative) Text.remove_prefix(1);
  const auto Point = Text.find('.');
  const std::string_view Whole = Text.substr(0, Point);
  const std::string_view Fraction =
      Point == std::string_view::npos ? std::string_view() : Text.substr(Point + 1);
  if (Whole.empty() || (Point != std::string_view::npos && Fraction.empty()) ||
      Fraction.size() > static_cast<std::size_t>(kMaxDecimals)) {
    return std::nullopt;
  }
  for (const std::string_view Part : {Whole, Fraction}) {
    for (const char Digit : Part) {
      if (Digit < '0' || Digit > '9') return std::nullopt;
      // The mantissa is built without its sign, so negating it below cannot overflow.
      if (__builtin_mul_overflow(Value.Mantissa, 10, &Value.Mantissa) ||
          __builtin_add_overflow(Value.Mantissa, Digit - '0', &Value.Mantissa)) {
        return std::nullopt;
      }
    }
  }
  if (Negative) Value.Mantissa = -Value.Mantissa;
  Value.Decimals = static_cast<int>(Fraction.size());
  return Value;
}

// Keeps the sum and the sum of squares as integers in units of the finest decimal seen so far.
// After 1.5 they are 15 and 225 at scale 1; adding 2.25 first rescales them to 150 and 22500, then
// gives 375 and 73125 at scale 2.
void TMoments::Add(TDecimal Value) {
  if (Value.Decimals > Scale_) {
    const std::int64_t Up = Power10(Value.Decimals - Scale_);
    Checked(__builtin_mul_overflow(Sum_, Up, &Sum_));
    // Squares carry the unit twice, so they grow by the factor squared.
    Checked(__builtin_mul_overflow(Squares_, static_cast<TUint128>(Up) * static_cast<TUint128>(Up),
                                   &Squares_));
    Scale_ = Value.Decimals;
  }
  std::int64_t Scaled = 0;
  Checked(__builtin_mul_overflow(Value.Mantissa, Power10(Scale_ - Value.Decimals), &Scaled));
  // Widened before negating, so even the lowest 64-bit value has a magnitude; its square still
  // fits in 128 bits.
  const TUint128 Magnitude =
      static_cast<TUint128>(Scaled < 0 ? -static_cast<TInt128>(Scaled) : Scaled);
  // Both new totals are computed before either is stored, so an overflow in the second does not
  // leave them disagreeing.
  TInt128 Sum = 0;
  TUint128 Squares = 0;
  Checked(__builtin_add_overflow(Sum_, Scaled, &Sum));
  Checked(__builtin_add_overflow(Squares_, Magnitude * Magnitude, &Squares));
  Sum_ = Sum;
  Squares_ = Squares;
  ++Count_;
}

// Stays in integers, so the printed mean is rounded once, from the exact sum. No values give an
// empty text, which becomes an empty field.
std::string TMoments::MeanText() const {
  if (Count_ == 0) return {};
  // Sum / Count in units of 10^-Scale, rounded to units of 10^-kSummaryDecimals.
  TInt128 Numerator = Sum_;
  TInt128 Denominator = Count_;
  if (Scale_ < kSummaryDecimals) {
    Checked(__builtin_mul_overflow(Numerator, Power10(kSummaryDecimals - Scale_), &Numerator));
  } else {
    Denominator *= Power10(Scale_ - kSummaryDecimals);
  }
  const bool Negative = Numerator < 0;
  TInt128 Twice = 0;
  Checked(__builtin_mul_overflow(Negative ? -Numerator : Numerator, 2, &Twice));
  // Rounds half away from zero on the magnitude: 7 / 2 gives (14 + 2) / 4 = 4, and -7 / 2 gives
  // -4.
  const TInt128 Rounded = (Twice + Denominator) / (2 * Denominator);
  return FixedText(Negative ? -Rounded : Rounded);
}

std::optional<long double> TMoments::Mean() const {
  if (Count_ == 0) return std::nullopt;
  return static_cast<long double>(Sum_) / static_cast<long double>(Count_) /
         static_cast<long double>(Power10(Scale_));
}

// The sample standard deviation, which needs two values. For 1 and 3 the sum is 4 and the squares
// 10, so 2 * 10 - 16 = 4, divided by 2 * 1 is 2, and the root is 1.414.
std::optional<long double> TMoments::Sd() const {
  if (Count_ < 2) return std::nullopt;
  // n * sum of squares - (sum)^2 = n * (n - 1) * variance, exactly.
  const TUint128 Magnitude =
      Sum_ < 0 ? static_cast<TUint128>(-(Sum_ + 1)) + 1 : static_cast<TUint128>(Sum_);
  const TWide Spread = TWide::Product(static_cast<TUint128>(Count_), Squares_);
  const TWide Squared = TWide::Product(Magnitude, Magnitude);
  // Minus requires that its argument is not the larger, so the comparison has to come first.
  const long double Numerator = Spread < Squared ? 0 : Spread.Minus(Squared).Value();
  const long double N = static_cast<long double>(Count_);
  // The scale is divided out after the root, where it counts once and not squared.
  return std::sqrt(Numerator / (N * (N - 1))) / static_cast<long double>(Power10(Scale_));
}

// Half the width of the interval around the mean. For 1 and 3 it is 12.706 * 1.414 / 1.414 =
// 12.706.
std::optional<long double> TMoments::Ci95() const {
  const auto Spread = Sd();
  if (!Spread) return std::nullopt;
  return StudentT975(Count_ - 1) * *Spread / std::sqrt(static_cast<long double>(Count_));
}

// The order of a summary row's columns: the settings and measures from before the variants
// (with last_move_step, the last of SummaryMeasures) where they always were, then the model's
// settings, then the shares of each group.
struct TSummaryOrder {
  std::vector<std::size_t> Settings;  // before step, runs: indices into the row's settings
  std::vector<std::size_t> Measures;  // then these: indices into SummaryMeasures
  std::vector<std::size_t> LateSettings;
  std::vector<std::size_t> LateMeasures;

  // The header and the rows both follow this one order, which keeps headings above their values.
  static const TSummaryOrder& Ours() {
    static const TSummaryOrder Order = [] {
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
    return Order;
  }
};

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
  // From here each field brings its own comma in front, so an empty late group leaves no stray
  // comma.
  for (const std::size_t K : Order.LateSettings) (Out += ',') += Layout.Setting(K);
  AddMeasures(Order.LateMeasures);
  return Out + '\n';
}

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
      // With fewer than two values the field stays empty, but its comma is still written, so the
      // columns do not shift.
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
    : Sink_(std::move(Sink)), Expected_(Expected), Layout_(TCsvLayout::Ours()) {}

// Always throws. Callers count on it: AddRow dereferences an optional right after refusing the
// empty case.
void TSummarizer::Refuse(const std::string& Problem) const {
  throw TSummaryError(options::Quoted(Source_) + " line " + std::to_string(Line_) + ": " + Problem);
}

// Run numbers may start again in each source, so the last one is forgotten. The held combinations
// stay, which lets several files add runs to the same combination.
void TSummarizer::BeginSource(std::string Name) {
  Source_ = std::move(Name);
  Line_ = 0;
  Partial_.clear();
  LastRun_.reset();
}

// Text may be cut anywhere: "a,b" and then ",c\nd" gives the line "a,b,c" and keeps "d" for the
// next call. Lines that lie whole within Text are passed on without a copy.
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
  // Counted before any check, so that a refusal names this line.
  ++Line_;
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  if (Line_ > 1) return AddRow(Line);
  if (Line == JoinedHeader(Layout_.Columns)) return;
  // The header is already known to be wrong; the tests from here on only choose the most helpful
  // message.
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
  const auto RunId = ReadUnsigned(Fields[Layout_.Run]);
  // Run and step are kept as signed 64-bit numbers, the seed as unsigned, so only the first two
  // have this lower limit.
  if (!RunId || *RunId > static_cast<std::uint64_t>(INT64_MAX)) Bad(Layout_.Run);
  const auto Seed = ReadUnsigned(Fields[Layout_.Seed]);
  if (!Seed) Bad(Layout_.Seed);
  const auto StepValue = ReadUnsigned(Fields[Layout_.Step]);
  if (!StepValue || *StepValue > static_cast<std::uint64_t>(INT64_MAX)) Bad(Layout_.Step);
  // Settings are compared and written out as text, never as numbers: 0.1 and 0.10 are two
  // different combinations.
  for (const std::size_t K : Layout_.Settings) {
    if (Fields[K].empty() || options::Escaped(Fields[K]) != Fields[K] ||
        Fields[K].find_first_of(" \"") != std::string_view::npos) {
      Bad(K);
    }
  }
  const auto Id = static_cast<std::int64_t>(*RunId);
  const auto Step = static_cast<std::int64_t>(*StepValue);

  // A new run number is what ends the previous run when no counts are expected; its checks must
  // pass before this row is used.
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
    // Run numbers must rise strictly within a source: in 3, 4, 3 the second 3 is refused.
    if (LastRun_ && Id <= *LastRun_) {
      Refuse("run " + std::to_string(Id) + " after run " + std::to_string(*LastRun_) +
             ": the runs are not in order, or a run's rows are not together");
    }
    const std::size_t Place = CombinationFor(Fields);
    NoteSeed(Held_[Place], *Seed, Id);
    Open_ = TOpenRun{Place, Id, *Seed, 0, 0};
    LastRun_ = Id;
  }

  TCombination& Combination = Held_[Open_->Combination];
  const std::size_t Row = Open_->Rows;
  const std::size_t Measures = Layout_.MeasureCount();
  // The first run of a combination sets the list of steps, and every later run must repeat it row
  // by row.
  if (Row < Combination.Steps.size()) {
    if (Combination.Steps[Row] != Step) {
      Refuse("run " + std::to_string(Id) + " records step " + std::to_string(Step) +
             " where other runs with its settings record step " +
             std::to_string(Combination.Steps[Row]) + " (a sweep with other --steps or --every?)");
    }
  } else if (Combination.Runs > 0) {
    // Once a run has been completed the list is fixed, so a row beyond its end is an error.
    Refuse("run " + std::to_string(Id) + " records more steps than other runs with its settings" +
           " (a sweep with other --steps or --every?)");
  } else {
    if (!Combination.Steps.empty() && Step <= Combination.Steps.back()) {
      Refuse("run " + std::to_string(Id) + " records step " + std::to_string(Step) +
             " after step " + std::to_string(Combination.Steps.back()));
    }
    Combination.Steps.push_back(Step);
    // The cells form one flat table, a row of Measures entries per step: with 5 measures, measure
    // 3 of row 2 is cell 13.
    Combination.Cells.resize(Combination.Cells.size() + Measures);
  }
  bool Moved = false;
  for (std::size_t K = 0; K < Measures; ++K) {
    const std::size_t Column = Layout_.Measures[K];
    // An empty field is a missing value, not a zero, so a measure can have fewer values than the
    // combination has runs.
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
  // Later rows overwrite it, leaving the last step with a jump or drift above zero, or 0 if there
  // was none.
  if (Moved) Open_->LastMove = Step;
  ++Open_->Rows;
  // With a known row count the run closes on its last row, since no further row may come to close
  // it.
  if (Expected_ && static_cast<std::int64_t>(Open_->Rows) == Expected_->Rows) CloseRun();
}

// Finds or creates the combination by its settings joined with commas. No field can contain a
// comma, so different settings cannot give the same key.
std::size_t TSummarizer::CombinationFor(const std::vector<std::string_view>& Fields) {
  std::string Key;
  for (const std::size_t K : Layout_.Settings) (Key += Fields[K]) += ',';
  const auto [Found, Added] = Index_.try_emplace(Key, Held_.size());
  if (Added) {
    TCombination& Combination = Held_.emplace_back();
    for (const std::size_t K : Layout_.Settings) Combination.Settings.emplace_back(Fields[K]);
  }
  return Found->second;
}

// Seeds maps the first seed of each stretch to its last; stretches neither overlap nor touch. With
// 1-3 and 5-7 held, seed 4 joins them into 1-7, while seed 6 is refused as a repeat.
void TSummarizer::NoteSeed(TCombination& Combination, std::uint64_t Seed, std::int64_t Run) {
  // The seeds of a sweep's replicates follow one another, so a few stretches hold them all.
  auto& Seeds = Combination.Seeds;
  // The first stretch that starts after Seed; only the one before it can contain Seed.
  auto After = Seeds.upper_bound(Seed);
  if (After != Seeds.begin()) {
    auto Before = std::prev(After);
    if (Seed <= Before->second) {
      Refuse("run " + std::to_string(Run) + " repeats a run already read: the same settings " +
             "and seed " + std::to_string(Seed));
    }
    if (Before->second + 1 == Seed) {
      Before->second = Seed;
      if (After != Seeds.end() && After->first == Seed + 1) {
        Before->second = After->second;
        Seeds.erase(After);
      }
      return;
    }
  }
  // The stretch now starts one earlier, and as its start is the map's key, the entry is replaced.
  // Seed + 1 wraps to 0 for the largest seed, but then After is already the end.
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
  // Only a later run can fall short here, because the first one wrote the list of steps itself.
  if (Open_->Rows != Combination.Steps.size()) {
    Refuse("run " + std::to_string(Open_->Id) + " ends at step " +
           std::to_string(Combination.Steps[Open_->Rows - 1]) +
           " where other runs with its settings go on to step " +
           std::to_string(Combination.Steps.back()) + " (cut short?)");
  }
  // One value per run, however many rows it had.
  Combination.LastMove.Add({Open_->LastMove, 0});
  ++Combination.Runs;
  // Has to precede the clearing below, as the open run refers to its combination by index in
  // Held_.
  Open_.reset();
  if (Expected_ && Combination.Runs == Expected_->Runs) {
    // A sweep's combinations come one after another: this one is the only one held.
    HandOn(Combination);
    Held_.clear();
    Index_.clear();
  }
}

// Sends one row per step. The last move belongs to whole runs, so its moments are repeated on each
// of them.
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
    // AddLine never saw this unfinished line, so it is counted here for the message.
    ++Line_;
    Refuse("the last line is cut short (no line end)");
  }
  if (Line_ == 0)
    throw TSummaryError(options::Quoted(Source_) + ": empty, not enclave-batch's CSV");
  // A sweep stopped halfway leaves its last run incomplete: Finish drops it.
  if (!Expected_) CloseRun();
}

// With expected counts, complete combinations have already gone to the sink, and what remains is
// unfinished and dropped. Without them, everything is handed on here, after the last source.
void TSummarizer::Finish() {
  if (Expected_) {
    Open_.reset();
    Held_.clear();
    Index_.clear();
    return;
  }
  CloseRun();
  for (TCombination& Combination : Held_) HandOn(Combination);
  Held_.clear();
  Index_.clear();
}

void SummarizeFiles(const std::vector<std::string>& Files, TSummarizer& Summarizer) {
  for (const std::string& Name : Files) {
    // Binary mode leaves line ends as they are; AddLine removes a carriage return itself.
    std::ifstream In(Name, std::ios::binary);
    if (!In) {
      throw TSummaryError(options::Quoted(Name) + ": cannot read: " + std::strerror(errno));
    }
    Summarizer.BeginSource(Name);
    std::string Line;
    while (std::getline(In, Line)) {
      // A line without its end is one an interrupted writer left half-written.
      if (In.eof()) {
        // Goes in as text, not as a line, so that it stays in Partial_ and EndSource refuses it.
        Summarizer.AddText(Line);
        break;
      }
      Summarizer.AddLine(Line);
    }
    // The loop ends alike on the end of the file and on a read error; only this tells them apart.
    if (In.bad()) {
      throw TSummaryError(options::Quoted(Name) + ": cannot read: " + std::strerror(errno));
    }
    Summarizer.EndSource();
  }
  Summarizer.Finish();
}

}  // namespace enclave::batch
