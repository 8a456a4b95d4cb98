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

TEST(Color, GrayUsesOnlyTheLowByte) {
  EXPECT_EQ(GrayOf(180), 0xB4B4B4u);
  EXPECT_EQ(GrayOf(0x100 + 180), 0xB4B4B4u);
  EXPECT_EQ(GrayOf(255), 0xFFFFFFu);
  EXPECT_EQ(GrayOf(0), clBlack);
}
