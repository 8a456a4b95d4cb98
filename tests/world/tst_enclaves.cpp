#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Enclaves.h"
#include "HandBuiltWorld.h"
#include "MeasureEnclaves.h"
#include "Random.h"
#include "Statistics.h"
#include "World.h"

using namespace enclave;

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

void ExpectShare(double Actual, double Expected, const char* What) {
  if (std::isnan(Expected)) {
    EXPECT_TRUE(std::isnan(Actual)) << What << " is " << Actual << ", expected undefined";
  } else {
    EXPECT_DOUBLE_EQ(Actual, Expected) << What;
  }
}

// A world arranged by hand on the 12 x 12 grid and its measures, counted by hand.
struct TEnclaveCase {
  const char* Name;
  void (*Arrange)(TWorld& World);
  std::int64_t OccupiedCells;
  std::int64_t Enclaves;
  std::int64_t LargestEnclaveCells;
  double LargestEnclaveShare;
  double MeanEnclaveSize;
  std::int64_t NeighbourPairs;
  std::int64_t UnlikePairs;
  double UnlikePairShare;
};

const TEnclaveCase kCases[] = {
    {"EmptyWorld", [](TWorld&) {}, 0, 0, 0, kUndefined, kUndefined, 0, 0, kUndefined},
    {"OneAgent", [](TWorld& W) { W.PutAgent(0, 5, 5, false); }, 1, 1, 1, 1.0, 1.0, 0, 0,
     kUndefined},
    // Diagonal neighbours share a colour, and 12 is even, so the colours stay apart across the
    // edges: each colour is one enclave. Of a cell's eight neighbours, the four orthogonal ones
    // have the other colour: 144 * 8 / 2 pairs, half of them unlike.
    {"Checkerboard",
     [](TWorld& W) {
       for (int Y = 0; Y < 12; ++Y)
         for (int X = 0; X < 12; ++X) W.PutAgent((X + Y) % 2, X, Y, false);
     },
     144, 2, 72, 0.5, 72.0, 576, 288, 0.5},
    // Rows 0-2 of group 0 (36 cells) on rows 3-4 of group 1 (24 cells), each row closed into a
    // ring. A band of full rows of 12 has 12 pairs along each row and 36 (12 straight, 24
    // diagonal) between two rows: 36 + 72 = 108 in the first band, 24 + 36 = 60 in the second,
    // and 36 unlike pairs where they meet.
    {"TwoAdjacentBands",
     [](TWorld& W) {
       for (int X = 0; X < 12; ++X) {
         for (int Y = 0; Y < 3; ++Y) W.PutAgent(0, X, Y, false);
         for (int Y = 3; Y < 5; ++Y) W.PutAgent(1, X, Y, false);
       }
     },
     60, 2, 36, 36.0 / 60, 30.0, 204, 36, 36.0 / 204},
    // Unfolded, (11, 5) would stand apart from (0, 5) and (1, 5).
    {"RowWrapsAcrossTheSideEdges",
     [](TWorld& W) {
       W.PutAgent(0, 11, 5, false);
       W.PutAgent(0, 0, 5, false);
       W.PutAgent(0, 1, 5, false);
     },
     3, 1, 3, 1.0, 3.0, 2, 0, 0.0},
    {"ColumnWrapsAcrossTopAndBottom",
     [](TWorld& W) {
       W.PutAgent(1, 4, 11, false);
       W.PutAgent(1, 4, 0, false);
     },
     2, 1, 2, 1.0, 2.0, 1, 0, 0.0},
    {"DiagonalPairAcrossTheCorner",
     [](TWorld& W) {
       W.PutAgent(0, 11, 11, false);
       W.PutAgent(0, 0, 0, false);
     },
     2, 1, 2, 1.0, 2.0, 1, 0, 0.0},
    // The four corner cells are mutual neighbours: two diagonal pairs of one group each, and
    // four unlike pairs across the edges.
    {"FourCornersMeetOnTheTorus",
     [](TWorld& W) {
       W.PutAgent(0, 0, 0, false);
       W.PutAgent(0, 11, 11, false);
       W.PutAgent(1, 11, 0, false);
       W.PutAgent(1, 0, 11, false);
     },
     4, 2, 2, 0.5, 2.0, 6, 4, 4.0 / 6},
    {"UnlikeGroupsTouchingDiagonally",
     [](TWorld& W) {
       W.PutAgent(0, 5, 5, false);
       W.PutAgent(1, 6, 6, false);
     },
     2, 2, 1, 0.5, 1.0, 1, 1, 1.0},
    // A ring of eight around one cell of the other group: the ring is one enclave (12 pairs
    // inside it), the centre another, touching all eight.
    {"RingAroundACellOfTheOtherGroup",
     [](TWorld& W) {
       for (int Y = 4; Y <= 6; ++Y)
         for (int X = 4; X <= 6; ++X) W.PutAgent(X == 5 && Y == 5 ? 1 : 0, X, Y, false);
     },
     9, 2, 8, 8.0 / 9, 4.5, 20, 8, 8.0 / 20},
    // (5, 5) holds one agent of each group and records the last registered, group 1: it joins
    // (6, 5) and is unlike (4, 5).
    {"SharedCellCountsByItsRecordedGroup",
     [](TWorld& W) {
       W.PutAgent(0, 4, 5, false);
       W.PutAgent(0, 5, 5, false);
       W.PutAgent(1, 5, 5, false);
       W.PutAgent(1, 6, 5, false);
     },
     3, 2, 2, 2.0 / 3, 1.5, 2, 1, 0.5},
    // As after a sharer's departure: the agent left on (6, 5) is on a cell marked free, which
    // splits the row.
    {"CellMarkedFreeUnderAnAgentSplitsTheRow",
     [](TWorld& W) {
       W.PutAgent(0, 5, 5, false);
       W.PutAgent(0, 6, 5, false);
       W.PutAgent(0, 7, 5, false);
       W.SetOccupied(6, 5, false);
     },
     2, 2, 1, 0.5, 1.0, 0, 0, kUndefined},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TEnclaveCase& Case, std::ostream* Out) { *Out << Case.Name; }

class EnclaveTable : public THandBuiltWorld, public testing::WithParamInterface<TEnclaveCase> {};
using EnclaveFixture = THandBuiltWorld;

}  // namespace

TEST_P(EnclaveTable, MeasuresMatchTheHandCount) {
  const TEnclaveCase& Case = GetParam();
  Build();
  Case.Arrange(World);
  const TEnclaveMeasures Measures = MeasureEnclaves(World);
  EXPECT_EQ(Measures.OccupiedCells, Case.OccupiedCells);
  EXPECT_EQ(Measures.Enclaves, Case.Enclaves);
  EXPECT_EQ(Measures.LargestEnclaveCells, Case.LargestEnclaveCells);
  ExpectShare(Measures.LargestEnclaveShare, Case.LargestEnclaveShare, "LargestEnclaveShare");
  ExpectShare(Measures.MeanEnclaveSize, Case.MeanEnclaveSize, "MeanEnclaveSize");
  EXPECT_EQ(Measures.NeighbourPairs, Case.NeighbourPairs);
  EXPECT_EQ(Measures.UnlikePairs, Case.UnlikePairs);
  ExpectShare(Measures.UnlikePairShare, Case.UnlikePairShare, "UnlikePairShare");
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, EnclaveTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TEnclaveCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// With more than two groups every group is its own: cells of groups 2 and 4 side by side are
// two enclaves and an unlike pair, not one group "other than 0".
TEST_F(EnclaveFixture, EveryGroupOfSeveralIsItsOwn) {
  const struct {
    std::vector<std::array<int, 3>> Agents;  // group, x, y
    std::int64_t Enclaves;
    std::int64_t NeighbourPairs;
    std::int64_t UnlikePairs;
  } Cases[] = {
      {{{0, 4, 5}, {1, 5, 5}, {2, 6, 5}}, 3, 2, 2},
      {{{2, 5, 5}, {2, 6, 5}, {4, 7, 5}}, 2, 2, 1},
      {{{3, 5, 5}, {3, 6, 6}, {3, 7, 7}, {1, 6, 5}}, 2, 4, 2},
  };
  for (const auto& Case : Cases) {
    Build(cmNoCenter, TModel{5, {}, 1, mmNearby});
    for (const auto& [Group, X, Y] : Case.Agents) Place(Group, X, Y);
    const TEnclaveMeasures Measures = MeasureEnclaves(World);
    EXPECT_EQ(Measures.Enclaves, Case.Enclaves) << Case.Agents.size() << " agents";
    EXPECT_EQ(Measures.NeighbourPairs, Case.NeighbourPairs) << Case.Agents.size() << " agents";
    EXPECT_EQ(Measures.UnlikePairs, Case.UnlikePairs) << Case.Agents.size() << " agents";
  }
}

namespace {

// The measures by their definition: a recursive flood fill over the eight folded neighbours,
// and every ordered pair of neighbours counted, then halved.
class TPlainEnclaves {
 public:
  explicit TPlainEnclaves(const TWorld& World)
      : World_(World),
        Cols_(World.ColCount()),
        Rows_(World.RowCount()),
        Label_(static_cast<std::size_t>(Cols_ * Rows_), -1) {}

  TEnclaveMeasures Measure() {
    TEnclaveMeasures Result;
    std::int64_t OrderedPairs = 0;
    std::int64_t OrderedUnlike = 0;
    for (int Y = 0; Y < Rows_; ++Y) {
      for (int X = 0; X < Cols_; ++X) {
        if (!Occupied(X, Y)) continue;
        ++Result.OccupiedCells;
        if (Label(X, Y) < 0) {
          const std::int64_t Size = Fill(X, Y, static_cast<int>(Result.Enclaves));
          ++Result.Enclaves;
          if (Size > Result.LargestEnclaveCells) Result.LargestEnclaveCells = Size;
        }
        for (int DY = -1; DY <= 1; ++DY) {
          for (int DX = -1; DX <= 1; ++DX) {
            if ((DX == 0 && DY == 0) || !Occupied(X + DX, Y + DY)) continue;
            ++OrderedPairs;
            if (GroupOf(X + DX, Y + DY) != GroupOf(X, Y)) ++OrderedUnlike;
          }
        }
      }
    }
    Result.NeighbourPairs = OrderedPairs / 2;
    Result.UnlikePairs = OrderedUnlike / 2;
    if (Result.OccupiedCells > 0) {
      Result.LargestEnclaveShare = static_cast<double>(Result.LargestEnclaveCells) /
                                   static_cast<double>(Result.OccupiedCells);
      Result.MeanEnclaveSize =
          static_cast<double>(Result.OccupiedCells) / static_cast<double>(Result.Enclaves);
    }
    if (Result.NeighbourPairs > 0) {
      Result.UnlikePairShare =
          static_cast<double>(Result.UnlikePairs) / static_cast<double>(Result.NeighbourPairs);
    }
    return Result;
  }

 private:
  int Fold(int Value, int Size) const { return ((Value % Size) + Size) % Size; }
  const TCell& CellAt(int X, int Y) const { return World_.Cells()[Fold(X, Cols_)][Fold(Y, Rows_)]; }
  bool Occupied(int X, int Y) const { return CellAt(X, Y).Occupied; }
  int GroupOf(int X, int Y) const { return CellAt(X, Y).State == 0 ? 0 : 1; }
  int& Label(int X, int Y) {
    return Label_[static_cast<std::size_t>(Fold(Y, Rows_) * Cols_ + Fold(X, Cols_))];
  }

  std::int64_t Fill(int X, int Y, int Enclave) {
    Label(X, Y) = Enclave;
    std::int64_t Size = 1;
    for (int DY = -1; DY <= 1; ++DY) {
      for (int DX = -1; DX <= 1; ++DX) {
        const int NX = X + DX;
        const int NY = Y + DY;
        if (Occupied(NX, NY) && Label(NX, NY) < 0 && GroupOf(NX, NY) == GroupOf(X, Y))
          Size += Fill(NX, NY, Enclave);
      }
    }
    return Size;
  }

  const TWorld& World_;
  int Cols_;
  int Rows_;
  std::vector<int> Label_;
};

void ExpectSameMeasures(const TEnclaveMeasures& Actual, const TEnclaveMeasures& Expected) {
  EXPECT_EQ(Actual.OccupiedCells, Expected.OccupiedCells);
  EXPECT_EQ(Actual.Enclaves, Expected.Enclaves);
  EXPECT_EQ(Actual.LargestEnclaveCells, Expected.LargestEnclaveCells);
  ExpectShare(Actual.LargestEnclaveShare, Expected.LargestEnclaveShare, "LargestEnclaveShare");
  ExpectShare(Actual.MeanEnclaveSize, Expected.MeanEnclaveSize, "MeanEnclaveSize");
  EXPECT_EQ(Actual.NeighbourPairs, Expected.NeighbourPairs);
  EXPECT_EQ(Actual.UnlikePairs, Expected.UnlikePairs);
  ExpectShare(Actual.UnlikePairShare, Expected.UnlikePairShare, "UnlikePairShare");
}

}  // namespace

// Random grids of 12 to 140 columns and 12 to 20 rows at every density, with shared cells and cells
// marked free under an agent. One counter measures them all, so its reuse across sizes is covered.
TEST(Enclaves, RandomWorldsMeasureAsTheirPlainDefinition) {
  TEnclaveCounter Counter;
  TNullCanvas Canvas;
  for (std::uint32_t Seed = 1; Seed <= 300; ++Seed) {
    SCOPED_TRACE(testing::Message() << "seed " << Seed);
    std::mt19937 Draw(Seed);
    // Rows of more than 64 cells take several words of the counter's bit masks.
    const int Cols = std::uniform_int_distribution<int>(12, 140)(Draw);
    const int Rows = std::uniform_int_distribution<int>(12, 20)(Draw);
    std::uniform_real_distribution<double> Chance(0, 1);
    const double Density = Chance(Draw);
    TRandom Rng = TRandom::FromSeed(Seed);
    TWorld World(Rng);
    World.SetupWorld(0, 2, cmNoCenter, 2 * Cols, 2 * Rows, Canvas);
    ASSERT_EQ(World.ColCount(), Cols);
    ASSERT_EQ(World.RowCount(), Rows);
    for (int Y = 0; Y < Rows; ++Y) {
      for (int X = 0; X < Cols; ++X) {
        if (Chance(Draw) >= Density) continue;
        World.PutAgent(Chance(Draw) < 0.5 ? 0 : 1, X, Y, false);
        if (Chance(Draw) < 0.1) World.PutAgent(Chance(Draw) < 0.5 ? 0 : 1, X, Y, false);
        if (Chance(Draw) < 0.05) World.SetOccupied(X, Y, false);
      }
    }
    ExpectSameMeasures(Counter.Measure(World), TPlainEnclaves(World).Measure());
  }
}

// The default world and a crammed one, measured after every step. In the crammed one many
// agents share cells, and sharers' departures leave agents on cells marked free.
TEST(Enclaves, SteppedWorldsMeasureAsTheirPlainDefinition) {
  struct TSetting {
    int Agents;
    bool Crammed;
  };
  for (const TSetting Setting : {TSetting{1200, false}, TSetting{3000, true}}) {
    TRandom Rng = TRandom::FromSeed(7);
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(Setting.Agents, 10, cmOneCenter, 404, 404, Canvas);
    TEnclaveCounter Counter;
    bool SawAgentOnFreeCell = false;
    for (int Step = 0; Step <= 30; ++Step) {
      SCOPED_TRACE(testing::Message() << Setting.Agents << " agents, step " << Step);
      const TEnclaveMeasures Measures = Counter.Measure(World);
      ExpectSameMeasures(Measures, TPlainEnclaves(World).Measure());
      // Statistics count the cells agents stand on, flags or not.
      SawAgentOnFreeCell |= MeasureWorld(World).OccupiedCells > Measures.OccupiedCells;
      World.DoStep(37.5, Canvas);
    }
    if (Setting.Crammed) {
      EXPECT_TRUE(SawAgentOnFreeCell) << "the comparison should cover them";
    }
  }
}

TEST_F(EnclaveFixture, ClearedWorldMeasuresAsEmptyWithAUsedCounter) {
  Build();
  World.PutAgent(0, 3, 3, false);
  TEnclaveCounter Counter;
  ASSERT_EQ(Counter.Measure(World).Enclaves, 1);
  World.ClearWorld();
  const TEnclaveMeasures Measures = Counter.Measure(World);
  EXPECT_EQ(Measures.OccupiedCells, 0);
  EXPECT_EQ(Measures.Enclaves, 0);
  EXPECT_EQ(Measures.NeighbourPairs, 0);
  EXPECT_TRUE(std::isnan(Measures.LargestEnclaveShare));
  EXPECT_TRUE(std::isnan(Measures.UnlikePairShare));
}
