#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Enclaves.h"
#include "HandBuiltWorld.h"
#include "Indices.h"
#include "World.h"

using namespace enclave;

namespace {

// The indices of the hand-built world, all of them, with blocks of Block cells.
class Indices : public THandBuiltWorld {
 protected:
  TIndices Measure(std::int32_t Block, TWeights Weights = TWeights::Neighbourhood) {
    TEnclaveCounter Enclaves;
    Enclaves.Measure(World);
    TIndexCounter Counter;
    return Counter.Measure(World, {ixAll, Block, Weights}, Enclaves);
  }
  void Fill(int (*GroupAt)(int X, int Y)) {
    for (int Y = 0; Y < 12; ++Y)
      for (int X = 0; X < 12; ++X) Place(GroupAt(X, Y), X, Y);
  }
};

int Halves(int X, int) { return X < 6 ? 0 : 1; }
int Checkerboard(int X, int Y) { return (X + Y) % 2; }

TEST_F(Indices, TwoHalvesInWholeBlocksAreFullySorted) {
  Build();
  Fill(Halves);
  const TIndices I = Measure(6);
  EXPECT_DOUBLE_EQ(I.Dissimilarity, 1.0);
  EXPECT_DOUBLE_EQ(I.EntropyIndex, 1.0);
  EXPECT_DOUBLE_EQ(I.Isolation[0], 1.0);
  EXPECT_DOUBLE_EQ(I.Isolation[1], 1.0);
  EXPECT_DOUBLE_EQ(I.Exposure[0][1], 0.0);
  EXPECT_DOUBLE_EQ(I.Exposure[1][0], 0.0);
  // Columns 0, 5, 6 and 11 border the other half on the torus: 3 of their 8 neighbours are
  // unlike, so sum w z z = (48 * 2 + 96 * 8) / 4 and I = (144 / 1152) * 216 / 36.
  EXPECT_DOUBLE_EQ(I.MoransI, 0.75);
  EXPECT_DOUBLE_EQ(I.ClusterCoefficient, 1.0);
  EXPECT_TRUE(std::isnan(I.Isolation[2]));
}

TEST_F(Indices, RookWeightsReadTheCellsSharingASide) {
  Build();
  Fill(Halves);
  EXPECT_DOUBLE_EQ(Measure(6, TWeights::Rook).MoransI, 5.0 / 6.0);
}

// Blocks of 5 on 12 cells: columns 0-4, 5-9 and 10-11, so the middle blocks hold column 5 of
// group 0 beside four of group 1, and the last ones are two cells wide.
TEST_F(Indices, BlocksThatDoNotDivideTheGridEndNarrower) {
  Build();
  Fill(Halves);
  const TIndices I = Measure(5);
  // D = 1/2 sum |n0/72 - n1/72| = (60 + 36 + 24) / 144.
  EXPECT_DOUBLE_EQ(I.Dissimilarity, 120.0 / 144.0);
  EXPECT_NEAR(I.Isolation[0], 62.4 / 72.0, 1e-12);
  EXPECT_NEAR(I.Isolation[1], 62.4 / 72.0, 1e-12);
  EXPECT_NEAR(I.Exposure[0][1], 9.6 / 72.0, 1e-12);
  EXPECT_NEAR(I.Isolation[0] + I.Exposure[0][1], 1.0, 1e-12);
  const double Mixed = -(0.2 * std::log(0.2) + 0.8 * std::log(0.8));
  EXPECT_NEAR(I.EntropyIndex, 1.0 - 60.0 * Mixed / (144.0 * std::log(2.0)), 1e-12);
}

TEST_F(Indices, ABlockLargerThanTheGridIsTheWholeWorld) {
  Build();
  Fill(Halves);
  const TIndices I = Measure(50);
  EXPECT_DOUBLE_EQ(I.Dissimilarity, 0.0);
  EXPECT_NEAR(I.EntropyIndex, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(I.Isolation[0], 0.5);
}

TEST_F(Indices, CheckerboardIsMinusOneWithRookWeights) {
  Build();
  Fill(Checkerboard);
  EXPECT_DOUBLE_EQ(Measure(2, TWeights::Rook).MoransI, -1.0);
  // The four diagonal neighbours are alike and the four orthogonal ones unlike.
  const TIndices I = Measure(2);
  EXPECT_DOUBLE_EQ(I.MoransI, 0.0);
  // Every 2 x 2 block holds two of each: even.
  EXPECT_DOUBLE_EQ(I.Dissimilarity, 0.0);
  EXPECT_NEAR(I.EntropyIndex, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(I.Isolation[0], 0.5);
  // Each colour is one enclave through its diagonals.
  EXPECT_DOUBLE_EQ(I.ClusterCoefficient, 1.0);
  // Cells as blocks: each block is one group.
  EXPECT_DOUBLE_EQ(Measure(1).Dissimilarity, 1.0);
  EXPECT_DOUBLE_EQ(Measure(1).EntropyIndex, 1.0);
}

TEST_F(Indices, OneGroupOnlyHasNoSegregationToMeasure) {
  Build();
  Fill([](int, int) { return 0; });
  const TIndices I = Measure(5);
  EXPECT_TRUE(std::isnan(I.Dissimilarity));
  EXPECT_TRUE(std::isnan(I.EntropyIndex));
  EXPECT_TRUE(std::isnan(I.MoransI));
  EXPECT_DOUBLE_EQ(I.Isolation[0], 1.0);
  EXPECT_TRUE(std::isnan(I.Isolation[1]));
  EXPECT_DOUBLE_EQ(I.Exposure[0][1], 0.0);
  EXPECT_DOUBLE_EQ(I.ClusterCoefficient, 1.0);
}

TEST_F(Indices, ASingleAgentAndAnEmptyWorld) {
  Build();
  TIndices I = Measure(5);
  EXPECT_TRUE(std::isnan(I.Dissimilarity));
  EXPECT_TRUE(std::isnan(I.Isolation[0]));
  EXPECT_TRUE(std::isnan(I.MoransI));
  EXPECT_TRUE(std::isnan(I.ClusterCoefficient));
  Place(1, 4, 7);
  I = Measure(5);
  EXPECT_TRUE(std::isnan(I.Dissimilarity));
  EXPECT_TRUE(std::isnan(I.EntropyIndex));
  EXPECT_TRUE(std::isnan(I.MoransI));  // no neighbouring pair
  EXPECT_TRUE(std::isnan(I.Isolation[0]));
  EXPECT_DOUBLE_EQ(I.Isolation[1], 1.0);
  EXPECT_DOUBLE_EQ(I.ClusterCoefficient, 1.0);
}

TEST_F(Indices, ScatteredAgentsAreEnclavesOfOne) {
  Build();
  Place(0, 0, 0);
  Place(0, 4, 0);
  Place(1, 8, 0);
  Place(1, 0, 4);
  // Four enclaves of 1 against two groups of 2: 4 / (4 + 4).
  EXPECT_DOUBLE_EQ(Measure(5).ClusterCoefficient, 0.5);
}

// A shared cell counts once, for the group last registered there, as the enclaves count it.
TEST_F(Indices, ASharedCellCountsOnceForItsRegisteredGroup) {
  Build();
  Fill(Halves);
  const TIndices Before = Measure(5);
  Place(0, 8, 3);  // onto a cell of group 1
  const TIndices Shared = Measure(5);
  Build();
  Fill([](int X, int Y) { return X == 8 && Y == 3 ? 0 : Halves(X, Y); });
  const TIndices Recoloured = Measure(5);
  EXPECT_NE(Shared.Dissimilarity, Before.Dissimilarity);
  EXPECT_DOUBLE_EQ(Shared.Dissimilarity, Recoloured.Dissimilarity);
  EXPECT_DOUBLE_EQ(Shared.EntropyIndex, Recoloured.EntropyIndex);
  EXPECT_DOUBLE_EQ(Shared.Isolation[0], Recoloured.Isolation[0]);
  EXPECT_DOUBLE_EQ(Shared.MoransI, Recoloured.MoransI);
  EXPECT_DOUBLE_EQ(Shared.ClusterCoefficient, Recoloured.ClusterCoefficient);
}

TEST_F(Indices, OnlyTheAskedIndicesAreComputed) {
  Build();
  Fill(Halves);
  TEnclaveCounter Enclaves;
  Enclaves.Measure(World);
  TIndexCounter Counter;
  const TIndices I = Counter.Measure(World, {ixMoran, 6, TWeights::Neighbourhood}, Enclaves);
  EXPECT_DOUBLE_EQ(I.MoransI, 0.75);
  EXPECT_TRUE(std::isnan(I.Dissimilarity));
  EXPECT_TRUE(std::isnan(I.EntropyIndex));
  EXPECT_TRUE(std::isnan(I.Isolation[0]));
  EXPECT_TRUE(std::isnan(I.ClusterCoefficient));
}

// Three groups in three bands of four columns, each band one block: the multigroup forms
// read fully sorted.
TEST_F(Indices, ThreeGroupsInBandsAreFullySorted) {
  TModel Model;
  Model.Groups = 3;
  Build(cmNoCenter, Model);
  Fill([](int X, int) { return X / 4; });
  const TIndices I = Measure(4);
  EXPECT_DOUBLE_EQ(I.Dissimilarity, 1.0);
  EXPECT_DOUBLE_EQ(I.EntropyIndex, 1.0);
  for (std::size_t G = 0; G < 3; ++G) EXPECT_DOUBLE_EQ(I.Isolation[G], 1.0);
  EXPECT_DOUBLE_EQ(I.ClusterCoefficient, 1.0);
  // Columns 0, 3, 4, 7, 8 and 11 border another band: L = 72 * 5 + 72 * 8 like of W = 1152
  // pairs. With equal shares <z_i, z_j> = [alike] - 1/3 and |z|^2 = 2/3, so
  // I = (144 / 1152) * (936 - 1152 / 3) / (144 * 2 / 3).
  EXPECT_DOUBLE_EQ(I.MoransI, 0.71875);
}

// A large random world of two equal groups, every cell taken: each index near what chance
// gives with blocks of 25 cells, within a few standard errors.
TEST(IndicesOfARandomWorld, AreNearTheirValuesUnderChance) {
  TCellGroups Cells{200, 200, 2, {}};
  std::mt19937_64 Draw(20091);
  std::bernoulli_distribution Coin(0.5);
  for (int K = 0; K < 200 * 200; ++K) Cells.Group.push_back(Coin(Draw) ? 1 : 0);
  TIndexCounter Counter;
  const TIndices I = Counter.Measure(Cells, {ixAll, 5, TWeights::Neighbourhood});
  // A block's count is binomial(25, 1/2): D = 2 E|n/25 - 1/2|, isolation 1/2 + (1/2)/25, and
  // H = (G - 1) / (2 t ln 2) to first order.
  double MeanDeviation = 0;
  for (int K = 0; K <= 25; ++K) {
    MeanDeviation +=
        std::exp(std::lgamma(26) - std::lgamma(K + 1) - std::lgamma(26 - K) - 25 * std::log(2.0)) *
        std::abs(K / 25.0 - 0.5);
  }
  EXPECT_NEAR(I.Dissimilarity, 2 * MeanDeviation, 0.01);
  EXPECT_NEAR(I.Isolation[0], 0.52, 0.005);
  EXPECT_NEAR(I.Isolation[1], 0.52, 0.005);
  EXPECT_NEAR(I.EntropyIndex, 1 / (50 * std::log(2.0)), 0.005);
  // E[I] = -1/(n - 1); its standard error here is about 1 / sqrt(4 n) = 0.0025.
  EXPECT_NEAR(I.MoransI, 0.0, 0.01);
}

}  // namespace
