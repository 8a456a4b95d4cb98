#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Colors.h"
#include "Numeric.h"
#include "Random.h"

using namespace enclave;

TEST(Round, HalvesGoToTheEvenNeighbour) {
  const struct {
    double In;
    int Out;
  } Cases[] = {
      {2.5, 2},   {3.5, 4},   {0.5, 0},    {1.5, 2},    {-0.5, 0},  {-2.5, -2},
      {40.5, 40}, {67.5, 68}, {2.4999, 2}, {2.5001, 3}, {-1.2, -1}, {10.999999999999996, 11},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Round(Case.In), Case.Out) << Case.In;
}

// Round adds and takes away 1.5 * 2^52 instead of calling the library; over the whole range of
// its result, halves and their neighbours included, it must round as the library does.
TEST(Round, AgreesWithTheLibraryOverTheIntRange) {
  std::vector<double> Values = {0.0,           -0.0,         2147483647.0,
                                -2147483648.0, 2147483646.5, -2147483647.5};
  TRandom Rng = TRandom::FromSeed(12);
  for (int K = 0; K < 100000; ++K) {
    // Spread over every magnitude up to 2^31, not just the large ones.
    const double Magnitude = std::ldexp(Rng.Real(), Rng.Random(32));
    const double Value = Rng.Random(2) == 0 ? Magnitude : -Magnitude;
    const double Half = std::floor(Value) + 0.5;
    Values.insert(Values.end(),
                  {Value, Half, std::nextafter(Half, 0.0), std::nextafter(Half, Half * 2)});
  }
  for (const double Value : Values) {
    if (std::fabs(Value) > 2147483647.0) continue;
    ASSERT_EQ(Round(Value), static_cast<int>(std::nearbyint(Value))) << Value;
  }
}

TEST(Color, GrayUsesOnlyTheLowByte) {
  EXPECT_EQ(GrayOf(180), 0xB4B4B4u);
  EXPECT_EQ(GrayOf(0x100 + 180), 0xB4B4B4u);
  EXPECT_EQ(GrayOf(255), 0xFFFFFFu);
  EXPECT_EQ(GrayOf(0), clBlack);
}
