// The exact sums a summary rests on, and the t quantiles of its confidence intervals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Moments.h"
#include "StudentT.h"

using namespace enclave::batch;

namespace {

// Each text becomes a mantissa and a count of decimals through ReadDecimal, so no double comes
// between the text and the sums. The optional is dereferenced unchecked: every value passed in
// must be one ReadDecimal accepts. An empty list gives moments that hold no value.
TMoments MomentsOf(const std::vector<std::string>& Values) {
  TMoments Moments;
  for (const std::string& Value : Values) Moments.Add(*ReadDecimal(Value));
  return Moments;
}

// P(T <= T) of Student's t with Nu degrees of freedom, by Simpson's rule over the density.
long double StudentCdf(long double T, long double Nu) {
  // The logarithms are subtracted before the exponential is taken, because the gamma function
  // itself would overflow long before 100000 degrees of freedom.
  const long double Scale = std::exp(std::lgamma((Nu + 1) / 2) - std::lgamma(Nu / 2)) /
                            std::sqrt(Nu * std::numbers::pi_v<long double>);
  const auto Density = [&](long double X) {
    return Scale * std::pow(1 + X * X / Nu, -(Nu + 1) / 2);
  };
  // Simpson's rule needs an even number of intervals: the two ends count once, odd points four
  // times and the other even points twice.
  constexpr int kIntervals = 20000;
  const long double H = T / kIntervals;
  long double Sum = Density(0) + Density(T);
  for (int K = 1; K < kIntervals; ++K) Sum += (K % 2 ? 4 : 2) * Density(K * H);
  // The density is symmetric about zero, so the half below zero is added as 0.5 and only 0 to T is
  // integrated.
  return 0.5L + Sum * H / 3;
}

}  // namespace

// With 0.975 below t and the same tail on the other side, the interval from -t to t holds 95
// percent. The quantile is put back through the integrated density, so no table of expected values
// is needed here.
TEST(StudentT, QuantilesLeaveTwoAndAHalfPercentAbove) {
  for (const std::int64_t Nu : {1, 2, 3, 4, 7, 12, 29, 30, 31, 32, 45, 100, 1000, 100000}) {
    const long double T = StudentT975(Nu);
    EXPECT_NEAR(static_cast<double>(StudentCdf(T, static_cast<long double>(Nu))), 0.975, 1e-7)
        << Nu << " degrees of freedom, t = " << static_cast<double>(T);
  }
  // Zero degrees of freedom is what a single value would leave, and no quantile exists for it.
  EXPECT_THROW(StudentT975(0), std::domain_error);
}

// The text has four decimals, and a tie moves away from zero on either side: 50.00015 becomes
// 50.0002 and -0.00015 becomes -0.0002. The largest 64-bit integer must come through with every
// digit, and no values at all give an empty text.
TEST(Moments, MeanIsRoundedHalfAwayFromZeroFromTheExactSum) {
  const struct {
    std::vector<std::string> Values;
    const char* Mean;
  } Cases[] = {
      {{"1", "2", "3"}, "2.0000"},
      {{"50.0001", "50.0002"}, "50.0002"},  // 50.00015
      {{"-0.0001", "-0.0002"}, "-0.0002"},
      {{"0.00005"}, "0.0001"},
      {{"0.00004"}, "0.0000"},
      {{"1", "0.5"}, "0.7500"},  // mixed decimals
      {{"2", "2", "3"}, "2.3333"},
      {{"9223372036854775807"}, "9223372036854775807.0000"},
      {{}, ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(MomentsOf(Case.Values).MeanText(), Case.Mean) << Case.Values.size() << " values";
  }
}

TEST(Moments, SpreadIsExactEvenFarFromZero) {
  // A sum of squares in doubles loses these: 3e24 holds no digit for the 1s.
  const TMoments Far = MomentsOf({"1000000000001", "1000000000002", "1000000000003"});
  EXPECT_EQ(Far.MeanText(), "1000000000002.0000");
  // The deviations are -1, 0 and 1; their squares sum to 2, and 2 over n - 1 = 2 is exactly 1,
  // hence the comparison without a tolerance.
  EXPECT_EQ(*Far.Sd(), 1.0L);
  // The half width is t for two degrees of freedom times the deviation of 1, over the root of the
  // three values.
  EXPECT_NEAR(static_cast<double>(*Far.Ci95()), 4.3026527297 / std::sqrt(3.0), 1e-9);

  // One value leaves n - 1 = 0 to divide by, so spread and interval are absent, whereas equal
  // values below have a spread that is present and zero.
  const TMoments One = MomentsOf({"7.5"});
  EXPECT_FALSE(One.Sd().has_value());
  EXPECT_FALSE(One.Ci95().has_value());
  EXPECT_EQ(*MomentsOf({"3", "3", "3"}).Sd(), 0.0L);
}

TEST(Moments, AnyOrderGivesTheSameBitsAndTheTwoPassSpread) {
  // A fixed seed makes the values the same on every run.
  std::mt19937_64 Random(5);
  std::vector<std::string> Values;
  std::uniform_int_distribution<int> Percent(0, 1'000'000);
  for (int K = 0; K < 200; ++K) {
    const int Value = Percent(Random);
    // The fraction is padded to four digits: 500066 gives "50.", "00" and "66", which is 50.0066.
    // Without the padding it would read 50.66.
    Values.push_back(std::to_string(Value / 10000) + "." +
                     std::string(4 - std::to_string(Value % 10000).size(), '0') +
                     std::to_string(Value % 10000));
  }
  const TMoments First = MomentsOf(Values);
  long double Mean = 0;
  for (const std::string& Value : Values) Mean += std::stold(Value);
  Mean /= Values.size();
  long double Squares = 0;
  for (const std::string& Value : Values)
    Squares += (std::stold(Value) - Mean) * (std::stold(Value) - Mean);
  // 199 is n - 1 for the 200 values. The two-pass result is itself rounded, so only this
  // comparison has a tolerance.
  EXPECT_NEAR(static_cast<double>(*First.Sd()), std::sqrt(static_cast<double>(Squares / 199)),
              1e-12);
  // Exact sums do not depend on the order of adding, so the results must be equal to the last bit.
  for (int Shuffle = 0; Shuffle < 5; ++Shuffle) {
    std::shuffle(Values.begin(), Values.end(), Random);
    const TMoments Again = MomentsOf(Values);
    EXPECT_EQ(Again.MeanText(), First.MeanText());
    EXPECT_EQ(*Again.Sd(), *First.Sd());
    EXPECT_EQ(*Again.Ci95(), *First.Ci95());
  }
}

// The mantissa is the number with its point removed: -3.25 is -325 with 2 decimals. A tenth
// decimal is refused even when it is a zero.
TEST(Moments, DecimalsAreReadAsPrinted) {
  const struct {
    const char* Text;
    std::optional<std::pair<std::int64_t, int>> Value;
  } Cases[] = {
      {"0", {{0, 0}}},
      {"12", {{12, 0}}},
      {"50.0566", {{500566, 4}}},
      {"-3.25", {{-325, 2}}},
      {"0.123456789", {{123456789, 9}}},
      {"0.1234567890", std::nullopt},  // beyond what is summed exactly
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1e3", std::nullopt},
      {"+1", std::nullopt},
      {"nan", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& Case : Cases) {
    const auto Value = ReadDecimal(Case.Text);
    // An assertion that ends the test, since the lines below dereference both optionals.
    ASSERT_EQ(Value.has_value(), Case.Value.has_value()) << Case.Text;
    if (!Value) continue;
    EXPECT_EQ(Value->Mantissa, Case.Value->first) << Case.Text;
    EXPECT_EQ(Value->Decimals, Case.Value->second) << Case.Text;
  }
}
