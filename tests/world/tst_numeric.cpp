#include <gtest/gtest.h>

#include "Numeric.h"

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

TEST(Floor, TakesTheLargestIntegerNotAbove) {
  EXPECT_EQ(Floor(2.5), 2);
  EXPECT_EQ(Floor(1.0), 1);
  EXPECT_EQ(Floor(-0.5), -1);
}

TEST(Colour, GreyUsesOnlyTheLowByte) {
  EXPECT_EQ(GreyOf(180), 0xB4B4B4u);
  EXPECT_EQ(GreyOf(0x100 + 180), 0xB4B4B4u);
  EXPECT_EQ(GreyOf(255), 0xFFFFFFu);
  EXPECT_EQ(GreyOf(0), clBlack);
}
