#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Random.h"
#include "Statistics.h"
#include "World.h"

using namespace enclave;

namespace {

// Same-group share in percent of the default world (1200 agents, cell size 10, no centres) at
// setup and after each of Steps steps.
std::vector<double> SameGroupHistory(std::uint64_t Seed, double Threshold, int Steps) {
  TRandom Rng = TRandom::FromSeed(Seed);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Canvas);
  std::vector<double> History{MeasureWorld(World).SameGroupShare * 100};
  for (int Step = 0; Step < Steps; ++Step) {
    World.DoStep(Threshold, Canvas);
    History.push_back(MeasureWorld(World).SameGroupShare * 100);
  }
  return History;
}

class Segregation : public testing::TestWithParam<std::uint64_t> {};

}  // namespace

// Mild preferences sort a mixed world: from about half the neighbours alike to over 70 %.
TEST_P(Segregation, ThreeEighthsPassesSeventyPercentWithin300Steps) {
  const std::vector<double> History = SameGroupHistory(GetParam(), 37.5, 300);
  EXPECT_NEAR(History.front(), 50, 5);
  EXPECT_GT(*std::max_element(History.begin(), History.end()), 70);
}

// Everyone is content after the first step, so nobody moves again and the mix stays.
TEST_P(Segregation, ThresholdZeroStaysNearHalf) {
  const std::vector<double> History = SameGroupHistory(GetParam(), 0, 300);
  EXPECT_GT(*std::min_element(History.begin(), History.end()), 45);
  EXPECT_LT(*std::max_element(History.begin(), History.end()), 55);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Segregation, testing::Values(1, 2, 3, 42, 20261215));
