#pragma once

// Exact sums of decimals as the CSV prints them, and the mean, spread and confidence interval
// derived from them: the same, bit for bit, whatever the order the values arrive in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace enclave::batch {

// Decimals of every mean, standard deviation and interval a summary prints.
inline constexpr int kSummaryDecimals = 4;
// Decimals a value may have: beyond this a sum could not be kept exactly.
inline constexpr int kMaxDecimals = 9;

// A decimal as printed in the CSV ("12", "-3.25", "50.0566"): Mantissa * 10^-Decimals.
struct TDecimal {
  std::int64_t Mantissa = 0;
  int Decimals = 0;
};
// The whole of Text as a decimal; none when it is not one, has more than kMaxDecimals
// decimals or more digits than 64 bits hold.
std::optional<TDecimal> ReadDecimal(std::string_view Text);

// Value rounded half away from zero to kSummaryDecimals decimals, every one of them written.
std::string FixedText(long double Value);

// Exact sums of one measure's values, kept as integers in units of 10^-Scale: the sums are the
// same in any order, so the mean and spread derived from them are too.
class TMoments {
 public:
  // Throws std::overflow_error for a value or sum beyond what is kept exactly.
  void Add(TDecimal Value);

  std::int64_t Count() const { return Count_; }
  // The mean rounded half away from zero to kSummaryDecimals decimals; empty without values.
  std::string MeanText() const;
  std::optional<long double> Mean() const;
  // The sample standard deviation (divided by n - 1); none for fewer than two values.
  std::optional<long double> Sd() const;
  // The half-width of the mean's 95 % confidence interval, t(0.975, n - 1) sd / sqrt(n); none
  // for fewer than two values.
  std::optional<long double> Ci95() const;

 private:
  __extension__ using TInt128 = __int128;
  __extension__ using TUint128 = unsigned __int128;

  std::int64_t Count_ = 0;
  int Scale_ = 0;
  TInt128 Sum_ = 0;
  TUint128 Squares_ = 0;
};

}  // namespace enclave::batch
