#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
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

// The indices of small random grids against a plain reading of their definitions in doubles:
// every neighbour visited one by one and folded on its own, every block counted cell by cell.
// Grids narrower than a reach fold a neighbour onto a cell more than once (or onto itself),
// and count it each time.
struct TPlainCase {
  const char* Name;
  std::int32_t Cols, Rows, Groups, Radius, Block;
  TWeights Weights;
};

class IndicesAgainstTheirDefinitions : public testing::TestWithParam<TPlainCase> {};

TEST_P(IndicesAgainstTheirDefinitions, AgreeOnRandomGrids) {
  const TPlainCase& Case = GetParam();
  std::mt19937_64 Draw(static_cast<std::uint64_t>(Case.Cols * 1000 + Case.Rows));
  for (int Trial = 0; Trial < 5; ++Trial) {
    TCellGroups Cells{Case.Cols, Case.Rows, Case.Groups, {}};
    std::uniform_int_distribution<int> Pick(-1, Case.Groups - 1);  // -1: a free cell
    for (int K = 0; K < Case.Cols * Case.Rows; ++K)
      Cells.Group.push_back(static_cast<std::int8_t>(Pick(Draw)));
    const auto At = [&](int X, int Y) {
      X = ((X % Case.Cols) + Case.Cols) % Case.Cols;
      Y = ((Y % Case.Rows) + Case.Rows) % Case.Rows;
      return Cells.Group[static_cast<std::size_t>(Y * Case.Cols + X)];
    };
    std::vector<double> Members(static_cast<std::size_t>(Case.Groups), 0.0);
    for (const std::int8_t G : Cells.Group)
      if (G >= 0) Members[static_cast<std::size_t>(G)] += 1;
    double N = 0;
    for (const double M : Members) N += M;

    // Moran's I = (n / W) sum_ij w_ij <z_i, z_j> / sum_i |z_i|^2, z_i = e_g(i) - shares.
    const auto Dot = [&](int A, int B) {
      double Sum = 0;
      for (int G = 0; G < Case.Groups; ++G) {
        const double P = Members[static_cast<std::size_t>(G)] / N;
        Sum += ((A == G ? 1.0 : 0.0) - P) * ((B == G ? 1.0 : 0.0) - P);
      }
      return Sum;
    };
    double Weights = 0;
    double Cross = 0;
    double Squares = 0;
    for (int Y = 0; Y < Case.Rows; ++Y) {
      for (int X = 0; X < Case.Cols; ++X) {
        const int Own = At(X, Y);
        if (Own < 0) continue;
        Squares += Dot(Own, Own);
        for (int DY = -Case.Radius; DY <= Case.Radius; ++DY) {
          for (int DX = -Case.Radius; DX <= Case.Radius; ++DX) {
            if (DX == 0 && DY == 0) continue;
            if (Case.Weights == TWeights::Rook && std::abs(DX) + std::abs(DY) != 1) continue;
            const int Other = At(X + DX, Y + DY);
            if (Other < 0) continue;
            Weights += 1;
            Cross += Dot(Own, Other);
          }
        }
      }
    }

    // The blocks' counts, then D, H and the isolation of each group.
    const int Across = (Case.Cols + Case.Block - 1) / Case.Block;
    const int Down = (Case.Rows + Case.Block - 1) / Case.Block;
    std::vector<std::vector<double>> Count(
        static_cast<std::size_t>(Across * Down),
        std::vector<double>(static_cast<std::size_t>(Case.Groups), 0.0));
    for (int Y = 0; Y < Case.Rows; ++Y) {
      for (int X = 0; X < Case.Cols; ++X) {
        if (At(X, Y) >= 0)
          Count[static_cast<std::size_t>(Y / Case.Block * Across + X / Case.Block)]
               [static_cast<std::size_t>(At(X, Y))] += 1;
      }
    }
    const auto Entropy = [](const std::vector<double>& Of, double Total) {
      double E = 0;
      for (const double C : Of)
        if (C > 0) E -= C / Total * std::log(C / Total);
      return E;
    };
    double Interaction = 0;
    for (const double M : Members) Interaction += M / N * (1 - M / N);
    double Deviation = 0;
    double Within = 0;
    std::vector<double> Isolation(static_cast<std::size_t>(Case.Groups), 0.0);
    for (const std::vector<double>& Block : Count) {
      double T = 0;
      for (const double C : Block) T += C;
      if (T == 0) continue;
      Within += T * Entropy(Block, T);
      for (std::size_t G = 0; G < Block.size(); ++G) {
        Deviation += T * std::abs(Block[G] / T - Members[G] / N);
        if (Members[G] > 0) Isolation[G] += Block[G] / Members[G] * Block[G] / T;
      }
    }

    TIndexCounter Counter;
    const TIndices I = Counter.Measure(Cells, {ixAll, Case.Block, Case.Weights},
                                       Case.Weights == TWeights::Rook ? 1 : Case.Radius);
    SCOPED_TRACE(Trial);
    // Where the definition divides by zero, the index is undefined.
    const auto Expect = [](double Value, double Plain) {
      if (std::isfinite(Plain))
        EXPECT_NEAR(Value, Plain, 1e-9);
      else
        EXPECT_TRUE(std::isnan(Value));
    };
    Expect(I.MoransI, N / Weights * Cross / Squares);
    Expect(I.Dissimilarity, Deviation / (2 * N * Interaction));
    Expect(I.EntropyIndex, 1 - Within / (N * Entropy(Members, N)));
    for (std::size_t G = 0; G < Isolation.size(); ++G)
      Expect(I.Isolation[G], Members[G] > 0 ? Isolation[G] : std::nan(""));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, IndicesAgainstTheirDefinitions,
    testing::Values(TPlainCase{"TwoGroupsRadius1", 23, 17, 2, 1, 5, TWeights::Neighbourhood},
                    TPlainCase{"ThreeGroupsRadius2", 20, 31, 3, 2, 4, TWeights::Neighbourhood},
                    TPlainCase{"FiveGroupsRadius3", 29, 12, 5, 3, 7, TWeights::Neighbourhood},
                    TPlainCase{"FourGroupsRook", 13, 14, 4, 1, 3, TWeights::Rook},
                    TPlainCase{"NarrowerThanTheReach", 4, 5, 2, 3, 2, TWeights::Neighbourhood},
                    TPlainCase{"RookOnTwoColumns", 2, 3, 2, 1, 1, TWeights::Rook},
                    TPlainCase{"RowsLongerThanALane", 1100, 3, 2, 1, 300, TWeights::Neighbourhood}),
    [](const testing::TestParamInfo<TPlainCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
