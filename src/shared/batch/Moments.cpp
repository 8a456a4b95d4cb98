/*
 * Sums decimals as integers in one power-of-ten unit, so that the totals do not depend on the
 * order of the values, and derives mean, spread and confidence interval from them. ReadDecimal
 * turns text into a mantissa and a number of decimals, and TMoments::Add brings the value and the
 * running sums to the finer unit of the two. MeanText rounds with integers alone, while Mean, Sd
 * and Ci95 go to floating point once the exact sums are formed. Overflow in the sums throws rather
 * than wrapping.
 */
#include "Moments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "StudentT.h"

namespace enclave::batch {

namespace {

__extension__ using TInt128 = __int128;
__extension__ using TUint128 = unsigned __int128;

constexpr std::int64_t Power10(int Exponent) {
  std::int64_t Value = 1;
  for (int K = 0; K < Exponent; ++K) Value *= 10;
  return Value;
}

// A 256-bit unsigned integer, enough for n times a sum of squares and a squared sum: the
// numerator of the variance, exactly.
struct TWide {
  std::array<std::uint64_t, 4> Limbs{};  // least significant first

  static TWide Product(TUint128 A, TUint128 B) {
    const std::uint64_t Left[2] = {static_cast<std::uint64_t>(A),
                                   static_cast<std::uint64_t>(A >> 64)};
    const std::uint64_t Right[2] = {static_cast<std::uint64_t>(B),
                                    static_cast<std::uint64_t>(B >> 64)};
    TWide Out;
    for (std::size_t I = 0; I < 2; ++I) {
      TUint128 Carry = 0;
      for (std::size_t J = 0; J < 2; ++J) {
        // Cannot overflow: the largest product and two additions of 2^64-1 make exactly 2^128-1.
        const TUint128 Part = static_cast<TUint128>(Left[I]) * Right[J] + Out.Limbs[I + J] + Carry;
        Out.Limbs[I + J] = static_cast<std::uint64_t>(Part);
        Carry = Part >> 64;
      }
      Out.Limbs[I + 2] = static_cast<std::uint64_t>(Carry);
    }
    return Out;
  }

  bool operator<(const TWide& Other) const {
    return std::lexicographical_compare(Limbs.rbegin(), Limbs.rend(), Other.Limbs.rbegin(),
                                        Other.Limbs.rend());
  }

  // This minus Other, which is not larger.
  TWide Minus(const TWide& Other) const {
    TWide Out;
    std::uint64_t Borrow = 0;
    for (std::size_t K = 0; K < Limbs.size(); ++K) {
      // Take wraps to 0 when Other's limb is 2^64-1 and a borrow comes in; Take < Borrow catches
      // that, as a whole 2^64 is then owed by the next limb.
      const std::uint64_t Take = Other.Limbs[K] + Borrow;
      const bool Under = Take < Borrow || Limbs[K] < Take;
      Out.Limbs[K] = Limbs[K] - Take;
      Borrow = Under ? 1 : 0;
    }
    return Out;
  }

  long double Value() const {
    long double Out = 0;
    for (std::size_t K = Limbs.size(); K-- > 0;) Out = std::ldexp(Out, 64) + Limbs[K];
    return Out;
  }
};

std::string Digits(TUint128 Value) {
  std::string Out;
  do {
    Out += static_cast<char>('0' + static_cast<int>(Value % 10));
    Value /= 10;
  } while (Value != 0);
  std::reverse(Out.begin(), Out.end());
  return Out;
}

// Value * 10^-kSummaryDecimals as text with all kSummaryDecimals decimals.
std::string ScaledText(TInt128 Value) {
  // The lowest value has no positive counterpart in 128 signed bits, hence the detour by one. With
  // four decimals -32500 splits into 3 and 2500 and gives "-3.2500", and 50 has its fraction
  // padded to give "0.0050".
  const TUint128 Magnitude =
      Value < 0 ? static_cast<TUint128>(-(Value + 1)) + 1 : static_cast<TUint128>(Value);
  std::string Fraction = Digits(Magnitude % Power10(kSummaryDecimals));
  Fraction.insert(0, static_cast<std::size_t>(kSummaryDecimals) - Fraction.size(), '0');
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about the chain of +.
  std::string Out = Value < 0 ? "-" : "";
  Out.append(Digits(Magnitude / Power10(kSummaryDecimals))).append(1, '.').append(Fraction);
  return Out;
}

void Checked(bool Overflowed) {
  if (Overflowed) throw std::overflow_error("a value or sum too large to keep exactly");
}

}  // namespace

std::string FixedText(long double Value) {
  return ScaledText(static_cast<TInt128>(
      std::round(Value * static_cast<long double>(Power10(kSummaryDecimals)))));
}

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
  // The digits of both parts go into one mantissa: "-3.25" becomes -325 with 2 decimals. A second
  // sign or point fails the digit test.
  for (const std::string_view Part : {Whole, Fraction}) {
    for (const char Digit : Part) {
      if (Digit < '0' || Digit > '9') return std::nullopt;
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

void TMoments::Add(TDecimal Value) {
  // A finer value rescales the sums first, the squares by the factor squared: after 12.5 they are
  // 125 and 15625, and 0.25 makes them 1250 and 1562500 before it adds 25 and 625.
  if (Value.Decimals > Scale_) {
    const std::int64_t Up = Power10(Value.Decimals - Scale_);
    Checked(__builtin_mul_overflow(Sum_, Up, &Sum_));
    Checked(__builtin_mul_overflow(Squares_, static_cast<TUint128>(Up) * static_cast<TUint128>(Up),
                                   &Squares_));
    Scale_ = Value.Decimals;
  }
  std::int64_t Scaled = 0;
  Checked(__builtin_mul_overflow(Value.Mantissa, Power10(Scale_ - Value.Decimals), &Scaled));
  // Widened before the negation, as -2^63 has no positive counterpart in 64 bits; the square is
  // then at most 2^126.
  const TUint128 Magnitude =
      static_cast<TUint128>(Scaled < 0 ? -static_cast<TInt128>(Scaled) : Scaled);
  TInt128 Sum = 0;
  TUint128 Squares = 0;
  Checked(__builtin_add_overflow(Sum_, Scaled, &Sum));
  Checked(__builtin_add_overflow(Squares_, Magnitude * Magnitude, &Squares));
  Sum_ = Sum;
  Squares_ = Squares;
  ++Count_;
}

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
  // Adding half the denominator to the magnitude rounds half away from zero: a sum of 3 at scale 4
  // over 2 values gives (6 + 2) / 4 = 2, so "0.0002", and a sum of -3 gives "-0.0002".
  const TInt128 Rounded = (Twice + Denominator) / (2 * Denominator);
  return ScaledText(Negative ? -Rounded : Rounded);
}

std::optional<long double> TMoments::Mean() const {
  if (Count_ == 0) return std::nullopt;
  return static_cast<long double>(Sum_) / static_cast<long double>(Count_) /
         static_cast<long double>(Power10(Scale_));
}

std::optional<long double> TMoments::Sd() const {
  if (Count_ < 2) return std::nullopt;
  // n * sum of squares - (sum)^2 = n * (n - 1) * variance, exactly.
  const TUint128 Magnitude =
      Sum_ < 0 ? static_cast<TUint128>(-(Sum_ + 1)) + 1 : static_cast<TUint128>(Sum_);
  const TWide Spread = TWide::Product(static_cast<TUint128>(Count_), Squares_);
  const TWide Squared = TWide::Product(Magnitude, Magnitude);
  // For 1, 2 and 3 this is 3 * 14 - 6 * 6 = 6, and 6 / (3 * 2) gives a deviation of 1. The
  // comparison keeps Minus's condition that Other is not larger.
  const long double Numerator = Spread < Squared ? 0 : Spread.Minus(Squared).Value();
  const long double N = static_cast<long double>(Count_);
  // The numerator is in units of 10^-(2 * Scale), so its root is in units of 10^-Scale.
  return std::sqrt(Numerator / (N * (N - 1))) / static_cast<long double>(Power10(Scale_));
}

std::optional<long double> TMoments::Ci95() const {
  const auto Spread = Sd();
  if (!Spread) return std::nullopt;
  // Sd has ruled out fewer than two values, so the degrees of freedom are at least 1.
  return StudentT975(Count_ - 1) * *Spread / std::sqrt(static_cast<long double>(Count_));
}

}  // namespace enclave::batch
