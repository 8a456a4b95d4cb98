#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingRandom.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"
#include "RecordingCanvas.h"
#include "SameWorld.h"
#include "ScriptedRandom.h"
#include "World.h"

using namespace enclave;

namespace {

// Counts cells, not agents: a cell shared by several agents adds one. Test is a plain function
// pointer, so the lambdas passed in must not capture anything.
int CountIf(const TWorld& World, bool (*Test)(const TCell&)) {
  int Count = 0;
  for (const TCell& Cell : World.Cells().All()) Count += Test(Cell) ? 1 : 0;
  return Count;
}

}  // namespace

// Expected results for one cell size. Half cell and cell count round halves to even: size 5 gives
// 2.5 and so 2, size 7 gives 3.5 and so 4, and 404 / 8 = 50.5 gives 50 cells. The radius is the
// whole-number half of the cell size less one, not the half cell less one: size 7 gives 3 - 1 = 2,
// although its half cell is 4.
struct GeometryCase {
  int CellSize, HalfCell, AgentRadius, Cells;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GeometryCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const GeometryCase& Case, std::ostream* Out) {
  *Out << "cell size " << Case.CellSize << ": half cell " << Case.HalfCell << ", agent radius "
       << Case.AgentRadius << ", " << Case.Cells << " cells a side";
}

class Geometry : public testing::TestWithParam<GeometryCase> {};

// Runs once for each row of the table below. Ten agents are enough, since nothing checked here
// depends on them.
TEST_P(Geometry, FollowsFromCellSizeOnThe404Area) {
  const GeometryCase& Case = GetParam();
  TRandom Rng = TRandom::FromSeed(1);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(10, Case.CellSize, cmNoCenter, 404, 404, Canvas);
  EXPECT_EQ(World.HalfCell(), Case.HalfCell);
  EXPECT_EQ(World.AgentRadius(), Case.AgentRadius);
  EXPECT_EQ(World.ColCount(), Case.Cells);
  EXPECT_EQ(World.RowCount(), Case.Cells);
  EXPECT_EQ(World.Cells().ColCount(), Case.Cells);
  EXPECT_EQ(World.Cells().All().size(), static_cast<std::size_t>(Case.Cells * Case.Cells));
  // Cell (x, y) is centred at x * CellSize + HalfCell, every one of them.
  for (int Y = 0; Y < Case.Cells; ++Y) {
    // The first index is the column and the second the row. Since the grid is square here, swapped
    // indexes would stay in bounds and show only through the positions.
    for (int X = 0; X < Case.Cells; ++X) {
      const TCell& Cell = World.Cells()[X][Y];
      // One fatal check per cell stops at the first wrong one instead of reporting thousands. Size
      // holds the half cell, not the full width.
      ASSERT_TRUE(Cell.PositionX == X * Case.CellSize + Case.HalfCell &&
                  Cell.PositionY == Y * Case.CellSize + Case.HalfCell && Cell.Size == Case.HalfCell)
          << "cell " << X << "," << Y;
    }
  }
  // The far corner shows an accumulated error best. At size 3 it is centred at 134 * 3 + 2 = 404,
  // just past the last pixel of the area, because 404 / 3 rounds up to 135 cells.
  const TCell& Last = World.Cells()[Case.Cells - 1][Case.Cells - 1];
  EXPECT_EQ(Last.PositionX, (Case.Cells - 1) * Case.CellSize + Case.HalfCell);
  EXPECT_EQ(Last.PositionY, Last.PositionX);
  EXPECT_EQ(Last.Size, Case.HalfCell);
}

INSTANTIATE_TEST_SUITE_P(CellSizes, Geometry,
                         testing::Values(GeometryCase{2, 1, 0, 202}, GeometryCase{3, 2, 0, 135},
                                         GeometryCase{5, 2, 1, 81}, GeometryCase{7, 4, 2, 58},
                                         GeometryCase{8, 4, 3, 50}, GeometryCase{9, 4, 3, 45},
                                         GeometryCase{10, 5, 4, 40}, GeometryCase{11, 6, 4, 37},
                                         GeometryCase{13, 6, 5, 31}, GeometryCase{15, 8, 6, 27},
                                         GeometryCase{17, 8, 7, 24}, GeometryCase{18, 9, 8, 22},
                                         GeometryCase{19, 10, 8, 21}, GeometryCase{20, 10, 9, 20}),
                         [](const testing::TestParamInfo<GeometryCase>& Info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. The cell size alone is enough as long as no size appears
                           // twice in the table.
                           return "size" + std::to_string(Info.param.CellSize);
                         });

// Covers the state right after setup, before any step: agents and cells must agree with each
// other, and the picture with both.
TEST(SetupWorld, DefaultWorldHasAgentsOnDistinctGrayCells) {
  TRandom Rng = TRandom::FromSeed(101);
  TWorld World(Rng);
  TImageCanvas Canvas(404, 404);
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Canvas);

  ASSERT_EQ(World.Agents().size(), 1200u);
  std::set<std::pair<int, int>> Positions;
  int Groups[2] = {0, 0};
  for (const TAgent& Agent : World.Agents()) {
    Positions.insert({Agent.GridX, Agent.GridY});
    // Fatal because the group is used as an index into Groups on the next line.
    ASSERT_TRUE(Agent.Group == 0 || Agent.Group == 1);
    ++Groups[Agent.Group];
    const TCell& Cell = World.Cells()[Agent.GridX][Agent.GridY];
    EXPECT_TRUE(Cell.Occupied);
    EXPECT_EQ(Cell.State, Agent.Group);
    EXPECT_EQ(Agent.PixelX, Agent.GridX * 10 + 5);
    EXPECT_EQ(Agent.PixelY, Agent.GridY * 10 + 5);
    EXPECT_EQ(Agent.Radius, 4);
    // Contentment is only judged by a step, so setup leaves it false.
    EXPECT_FALSE(Agent.Content);
    // Its disc is drawn in its group's shade.
    EXPECT_EQ(PixelAt(Canvas, Agent.PixelX, Agent.PixelY), Agent.Group == 0 ? clBlack : clWhite);
  }
  // Sharing is possible only after 1000 failed tries. With at most 1199 of 1600 cells taken, a try
  // fails at most three times in four, so a thousand failures in a row do not happen in practice.
  EXPECT_EQ(Positions.size(), 1200u);
  // With both groups equally likely, 600 are expected with a standard deviation of about 17, so
  // 450 leaves a margin of more than eight deviations.
  EXPECT_GT(Groups[0], 450);
  EXPECT_GT(Groups[1], 450);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.Occupied; }), 1200);
  // Without centres each cell gets the distance 1, not 0, which would mark it as a centre.
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.CenterDistance == 1; }), 1600);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.IsCenter; }), 0);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.GrayLevel == 180; }), 1600);
  // The index is 0 in occupied cells too, so after setup it cannot be used to find the agent
  // standing on a cell.
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.AgentIndex == 0; }), 1600);
  EXPECT_EQ(World.StepCount(), 0);
  // The grid covers 400 pixels of the 404: the strip beyond stays white.
  EXPECT_EQ(PixelAt(Canvas, 403, 100), clWhite);
  // Column 39 spans pixels 390 to 399, so this is the last pixel the grid covers.
  EXPECT_EQ(PixelAt(Canvas, 399, 0), clGray);
}

// The script fixes the order of the draws: a position is tried until a free cell turns up, and
// only then is the group drawn. A group drawn before the position, or once per try, would consume
// the wrong numbers.
TEST(SetupWorld, DrawsEveryCellRowByRowThenEachAgentAsPlaced) {
  // 12 x 12 cells of size 20; agent 1 first hits agent 0's cell, then finds a free one.
  TScriptedRandom Rng;
  Rng.AddPosition(3, 4);
  Rng.Integers.push_back(1);  // agent 0: group 1
  Rng.AddPosition(3, 4);
  Rng.AddPosition(5, 6);
  Rng.Integers.push_back(0);  // agent 1: group 0
  TWorld World(Rng);
  TRecordingCanvas Canvas;
  World.SetupWorld(2, 20, cmNoCenter, 240, 240, Canvas);

  // Setup re-seeds twice, and the placement test at the end repeats these two calls to find where
  // the placement begins.
  EXPECT_EQ(Rng.Reseeds, 2);
  EXPECT_TRUE(Rng.Integers.empty());
  // Each shape takes four calls: pen width, pen colour, brush colour and the shape itself. Shape
  // number i is therefore at index i * 4 + 3, with the 144 cells first and the two agents after
  // them.
  ASSERT_EQ(Canvas.Calls.size(), (144u + 2u) * 4u);
  EXPECT_EQ(Canvas.Calls[3], "Rectangle(0,0,20,20)");
  EXPECT_EQ(Canvas.Calls[7], "Rectangle(20,0,40,20)") << "columns vary fastest";
  EXPECT_EQ(Canvas.Calls[12 * 4 + 3], "Rectangle(0,20,20,40)");
  EXPECT_EQ(Canvas.Calls[144 * 4 + 2], "BrushColor(FFFFFF)");
  // Cell (3, 4) is centred at (70, 90), and the radius of 9 gives the box from 61, 81 to 79, 99.
  EXPECT_EQ(Canvas.Calls[144 * 4 + 3], "Ellipse(61,81,79,99)");
  EXPECT_EQ(Canvas.Calls[145 * 4 + 2], "BrushColor(000000)");
  EXPECT_EQ(Canvas.Calls[145 * 4 + 3], "Ellipse(101,121,119,139)");
  EXPECT_EQ(World.Agents()[1].GridX, 5);
  EXPECT_EQ(World.Cells()[3][4].State, 1);
  EXPECT_EQ(World.Cells()[5][6].State, 0);
}

// The number of tries is capped so that placement ends even on a full grid. The script holds one
// position for agent 0 and exactly 1000 for agent 1, all on the same cell, so another limit would
// leave numbers over or run out of them.
TEST(SetupWorld, AfterAThousandFailedTriesAnAgentSharesTheLastCell) {
  TScriptedRandom Rng;
  Rng.AddPosition(0, 0);
  Rng.Integers.push_back(0);
  for (int Try = 0; Try < 999; ++Try) Rng.AddPosition(0, 0);
  Rng.AddPosition(0, 0);  // the thousandth try
  Rng.Integers.push_back(1);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(2, 20, cmNoCenter, 240, 240, Canvas);
  EXPECT_TRUE(Rng.Integers.empty()) << "exactly 1000 tries";
  EXPECT_EQ(World.Agents()[1].GridX, 0);
  EXPECT_EQ(World.Agents()[1].GridY, 0);
  EXPECT_EQ(World.Cells()[0][0].State, 1) << "the last agent placed owns the cell's group";
}

// Once the 1600 cells are full, each further agent uses up its 1000 tries and then shares a cell,
// which also makes this a slow path worth keeping quick.
TEST(SetupWorld, CrowdedWorldSharesCells) {
  TRandom Rng = TRandom::FromSeed(102);
  TWorld World(Rng);
  TRecordingCanvas Canvas;
  World.SetupWorld(10000, 10, cmNoCenter, 404, 404, Canvas);
  ASSERT_EQ(World.Agents().size(), 10000u);
  std::set<std::pair<int, int>> Cells;
  for (const TAgent& Agent : World.Agents()) {
    EXPECT_TRUE(World.Cells()[Agent.GridX][Agent.GridY].Occupied);
    Cells.insert({Agent.GridX, Agent.GridY});
  }
  // At most 1600 cells can be distinct, so at least 10000 - 1600 = 8400 agents must share. The
  // bound is exact, not a statistical one.
  EXPECT_GE(10000 - static_cast<int>(Cells.size()), 8400);
  EXPECT_EQ(Canvas.Count("Ellipse"), 10000);
}

// With one centre, distances are in pixels and rounded: one cell away diagonally is 10 * sqrt(2) =
// 14.14, stored as 14. The test with ten centres measures in cells instead.
TEST(SetupWorld, OneCenterSitsInTheMiddleWithPixelDistances) {
  TRandom Rng = TRandom::FromSeed(103);
  TWorld World(Rng);
  TRecordingCanvas Canvas;
  World.SetupWorld(0, 10, cmOneCenter, 404, 404, Canvas);
  EXPECT_TRUE(World.Cells()[20][20].IsCenter);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.IsCenter; }), 1);
  EXPECT_EQ(World.Cells()[20][20].CenterDistance, 0);
  EXPECT_EQ(World.Cells()[21][21].CenterDistance, 14);
  EXPECT_EQ(World.Cells()[20][23].CenterDistance, 30);
  EXPECT_EQ(World.Cells()[0][0].CenterDistance, 283);  // 200 * sqrt(2), not folded
  // The centre is drawn again, red, after the sweep.
  const std::vector<std::string> Last(Canvas.Calls.end() - 4, Canvas.Calls.end());
  EXPECT_EQ(Last, (std::vector<std::string>{"PenWidth(0)", "PenColor(808080)", "BrushColor(FF0000)",
                                            "Rectangle(200,200,210,210)"}));
  // 1600 cells and the centre drawn once more. The canvas keeps adding up calls, so this has to be
  // read before the next setup.
  EXPECT_EQ(Canvas.Count("Rectangle"), 1601);

  World.SetupWorld(0, 5, cmOneCenter, 404, 404, Canvas);  // 81 cells: Round(40.5) = 40
  EXPECT_TRUE(World.Cells()[40][40].IsCenter);
}

TEST(SetupWorld, TenCentersMayCoincideAndMeasureInCells) {
  TScriptedRandom Rng;
  // The first centre appears twice on purpose, which leaves nine distinct cells out of ten draws.
  const std::pair<int, int> Centers[10] = {{0, 0}, {0, 0}, {5, 5}, {11, 11}, {2, 9},
                                           {9, 2}, {7, 7}, {3, 3}, {11, 0},  {0, 11}};
  for (const auto& [X, Y] : Centers) Rng.AddPosition(X, Y);
  TWorld World(Rng);
  TRecordingCanvas Canvas;
  World.SetupWorld(0, 20, cmTenCenters, 240, 240, Canvas);

  EXPECT_TRUE(Rng.Integers.empty());
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.IsCenter; }), 9);
  for (const auto& [X, Y] : Centers) {
    EXPECT_TRUE(World.Cells()[X][Y].IsCenter);
    EXPECT_EQ(World.Cells()[X][Y].CenterDistance, 0);
  }
  // The nearest centre is (0, 0) at sqrt(2) = 1.41 cells, which rounds to 1. In pixels it would
  // have been 28.
  EXPECT_EQ(World.Cells()[1][1].CenterDistance, 1);
  EXPECT_EQ(World.Cells()[5][1].CenterDistance, 3);  // nearest is (3, 3): sqrt(8) = 2.83
  EXPECT_EQ(World.Cells()[6][0].CenterDistance, 4);  // (9, 2) at sqrt(13) and (5, 5) at sqrt(26)
  // Each centre is drawn again after the sweep, in the order chosen, duplicates included.
  EXPECT_EQ(Canvas.Count("Rectangle"), 144 + 10);
  EXPECT_EQ(Canvas.Calls[144 * 4 + 3], "Rectangle(0,0,20,20)");
  // Shape 144 is the first centre, 145 its duplicate and 146 the third one, (5, 5), whose corner
  // is at pixel 100, 100.
  EXPECT_EQ(Canvas.Calls[146 * 4 + 3], "Rectangle(100,100,120,120)");
}

TEST(SetupWorld, TenRandomCentersAreAtDistanceZero) {
  TRandom Rng = TRandom::FromSeed(104);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 5, cmTenCenters, 404, 404, Canvas);
  const int Centers = CountIf(World, [](const TCell& C) { return C.IsCenter; });
  EXPECT_GE(Centers, 1);
  EXPECT_LE(Centers, 10);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.IsCenter && C.CenterDistance != 0; }), 0);
  // A direct neighbour of a centre is one cell away, so rounding cannot bring any other cell down
  // to 0.
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.CenterDistance == 0; }), Centers);
}

TEST(SetupWorld, NoAgentsForACountOfZeroOrLess) {
  TRandom Rng = TRandom::FromSeed(105);
  TWorld World(Rng);
  TNullCanvas Canvas;
  for (const int Count : {0, -5}) {
    World.SetupWorld(Count, 10, cmNoCenter, 404, 404, Canvas);
    EXPECT_TRUE(World.Agents().empty());
    EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.Occupied; }), 0);
  }
}

// Clearing must leave a world that can be set up again with another cell size and centre mode, not
// just an empty one.
TEST(ClearWorld, EmptiesTheWorldForANewSetup) {
  TRandom Rng = TRandom::FromSeed(106);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Canvas);
  World.DoStep(37.5, Canvas);
  World.ClearWorld();
  EXPECT_EQ(World.StepCount(), 0);
  EXPECT_TRUE(World.Agents().empty());
  EXPECT_TRUE(World.Cells().All().empty());
  // Calling clear on a vector keeps its capacity, so a capacity of 0 shows that the memory was
  // really released.
  EXPECT_EQ(World.Agents().capacity(), 0u) << "the agents' storage is given back";
  EXPECT_EQ(World.Cells().All().capacity(), 0u) << "and the cells'";
  EXPECT_EQ(World.Cells().ColCount(), 0);

  World.SetupWorld(300, 20, cmOneCenter, 404, 404, Canvas);
  EXPECT_EQ(World.ColCount(), 20);
  EXPECT_EQ(World.Agents().size(), 300u);
  EXPECT_TRUE(World.Cells()[10][10].IsCenter);
  EXPECT_EQ(CountIf(World, [](const TCell& C) { return C.Occupied; }), 300);
}

// Settings are checked before anything is changed, so a failed call leaves the previous world
// whole. A grid needs at least 12 cells each way after rounding: 114 / 10 = 11.4 gives only 11,
// while 115 / 10 = 11.5 gives 12.
TEST(SetupWorld, RejectsSettingsOutsideTheirRangeAndKeepsTheWorld) {
  const struct {
    int CellSize, Width, Height;
    const char* Message;
  } Cases[] = {
      {1, 404, 404, "cell size must be at least 2 (got 1)"},
      {-3, 404, 404, "cell size must be at least 2 (got -3)"},
      {10, 0, 404, "area width must be at least 1 pixel (got 0)"},
      {10, 404, -1, "area height must be at least 1 pixel (got -1)"},
      {10, 114, 404,
       "area width must be at least 115 pixels at cell size 10, for 12 columns (got 114)"},
      {3, 404, 34, "area height must be at least 35 pixels at cell size 3, for 12 rows (got 34)"},
      {40, 404, 404,
       "area width must be at least 460 pixels at cell size 40, for 12 columns (got 404)"},
  };
  TRandom Rng = TRandom::FromSeed(107);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Canvas);
  // Copied by value, since a reference into the agents would dangle if a failing setup replaced
  // their storage.
  const TAgent First = World.Agents().front();
  for (const auto& Case : Cases) {
    try {
      // The agent count and centre mode differ from those of the world in place, so settings taken
      // over before the throw would show below.
      World.SetupWorld(50, Case.CellSize, cmOneCenter, Case.Width, Case.Height, Canvas);
      ADD_FAILURE() << "accepted " << Case.Message;
    } catch (const std::invalid_argument& Error) {
      EXPECT_STREQ(Error.what(), Case.Message);
    }
    EXPECT_EQ(World.CellSize(), 10);
    EXPECT_EQ(World.ColCount(), 40);
    EXPECT_EQ(World.Agents().size(), 1200u);
    EXPECT_EQ(World.Agents().front().GridX, First.GridX);
    EXPECT_EQ(World.Cells().All().size(), 1600u);
  }
  // The smallest accepted areas: 115 / 10 = 11.5 rounds to 12, 35 / 3 = 11.7.
  EXPECT_NO_THROW(World.SetupWorld(5, 10, cmOneCenter, 115, 115, Canvas));
  EXPECT_EQ(World.ColCount(), 12);
  EXPECT_NO_THROW(World.SetupWorld(5, 3, cmNoCenter, 35, 35, Canvas));
  EXPECT_EQ(World.ColCount(), 12);
}

// The largest areas the batch runner allows: 50000 cells on a side at cell size 2.
TEST(SetupWorld, LongAreaKeepsExactDistancesAndStepsOnTheTorus) {
  // The squared distance reaches about 2.5e9 here, more than a signed 32-bit integer holds, so the
  // sum must be formed in a wider type.
  TRandom Rng = TRandom::FromSeed(108);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(200000, 2, cmOneCenter, 100000, 24, Canvas);
  ASSERT_EQ(World.ColCount(), 50000);
  ASSERT_EQ(World.RowCount(), 12);
  EXPECT_TRUE(World.Cells()[25000][6].IsCenter);
  // From pixel (1, 1) to the centre's (50001, 13): sqrt(50000^2 + 12^2) = 50000.0014.
  EXPECT_EQ(World.Cells()[0][0].CenterDistance, 50000);
  // This cell is centred at pixel (99999, 23), which is 49998 across and 10 down from the centre:
  // 49998.001 rounds to 49998.
  EXPECT_EQ(World.Cells()[49999][11].CenterDistance, 49998);
  for (int Step = 0; Step < 3; ++Step) World.DoStep(37.5, Canvas);
  for (const TAgent& Agent : World.Agents()) {
    ASSERT_TRUE(Agent.GridX >= 0 && Agent.GridX < 50000 && Agent.GridY >= 0 && Agent.GridY < 12);
    ASSERT_EQ(Agent.PixelX, Agent.GridX * 2 + 1);
  }
  // Shows that agents really moved, without which the range checks above would prove little about
  // wrapping at the edges.
  EXPECT_GT(World.DriftCount(), 0);
}

// What a world holds once set up and stepped: the step adds its verdicts.
TEST(EstimateWorldBytes, CoversWhatASetupHolds) {
  const struct {
    int Agents, CellSize, Width, Height;
  } Cases[] = {{1200, 10, 404, 404}, {10000, 2, 404, 404}, {1, 20, 240, 240}, {5000, 3, 900, 500}};
  for (const auto& Case : Cases) {
    TRandom Rng = TRandom::FromSeed(109);
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(Case.Agents, Case.CellSize, cmNoCenter, Case.Width, Case.Height, Canvas);
    World.DoStep(50, Canvas);
    const auto Cells = static_cast<std::int64_t>(World.Cells().All().capacity());
    const auto Agents = static_cast<std::int64_t>(World.Agents().capacity());
    const auto Held =
        static_cast<std::int64_t>(sizeof(TWorld)) +
        Agents * (static_cast<std::int64_t>(sizeof(TAgent)) + TWorld::kStepBytesPerAgent) +
        Cells * (static_cast<std::int64_t>(sizeof(TCell)) + TGrid::kCopyBytesPerCell) +
        TGrid::kMarksSlack;
    EXPECT_EQ(EstimateWorldBytes(Case.Agents, Case.CellSize, Case.Width, Case.Height), Held)
        << Case.Agents << " agents at cell size " << Case.CellSize;
  }
}

// The estimate made before building a world covers what the world then holds once stepped,
// measured by its storage's capacity, and not by much more; random order holds its kept counts
// and turns besides, whether it keeps the counts or, with centres, counts afresh.
TEST(EstimateWorldBytes, CoversWhatEachActivationHolds) {
  const auto Random = [](std::int32_t Groups, std::int32_t Radius, double Density) {
    TModel Model;
    Model.Activation = acRandomOrder;
    Model.Groups = Groups;
    Model.NeighbourhoodRadius = Radius;
    Model.Density = Density;
    return Model;
  };
  const struct {
    const char* Name;
    int Agents, CellSize, Width, Height;
    TCenterMode Centers;
    TModel Model;
  } Cases[] = {{"passes", 1200, 10, 404, 404, cmNoCenter, TModel{}},
               {"random order", 1000, 10, 400, 400, cmNoCenter, Random(2, 1, 0.625)},
               {"random order, wide", 5000, 3, 900, 500, cmNoCenter, Random(5, 3, 0)},
               {"random order with centres", 3000, 5, 404, 404, cmTenCenters, Random(3, 2, 0)}};
  for (const auto& Case : Cases) {
    TRandom Rng = TRandom::FromSeed(110);
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(Case.Agents, Case.CellSize, Case.Centers, Case.Width, Case.Height, Case.Model,
                     Canvas);
    World.DoStep(50, Canvas);
    World.DoStep(50, Canvas);
    const auto Agents = static_cast<std::int64_t>(World.Agents().size());
    const std::int64_t Estimate =
        EstimateWorldBytes(Agents, Case.CellSize, Case.Width, Case.Height, Case.Model);
    // The estimate may be too high but never too low, since it serves to judge a world before its
    // memory is taken.
    EXPECT_GE(Estimate, World.HeldBytes()) << Case.Name;
    // The verdicts of the passes are all random order may leave unused, and with centres,
    // where it counts afresh, its kept counts.
    if (Case.Centers == cmNoCenter) {
      // Bounds the excess by the verdicts of each agent and 64 bytes, so a generous guess would
      // not pass.
      EXPECT_LE(Estimate, World.HeldBytes() + Agents * TWorld::kStepBytesPerAgent + 64)
          << Case.Name;
    }
  }
}

TEST(EstimateWorldBytes, CountsTheLargestSettingsWithoutWrapping) {
  // 50000 x 50000 cells and ten million agents: far more than any machine here holds, and
  // the count must not wrap on the way.
  const std::int64_t Bytes = EstimateWorldBytes(10'000'000, 2, 100'000, 100'000);
  // The first factor is 64 bits wide because 2.5e9 cells alone already exceed a signed 32-bit
  // integer.
  EXPECT_GE(Bytes, std::int64_t{50'000} * 50'000 * static_cast<std::int64_t>(sizeof(TCell)));
  EXPECT_EQ(EstimateWorldBytes(1200, 1, 404, 404), 0) << "rejected settings";
  // An area of 100 pixels gives 10 columns at cell size 10, fewer than the 12 that setup demands,
  // and the estimate reports that as 0 instead of throwing.
  EXPECT_EQ(EstimateWorldBytes(1200, 10, 100, 404), 0);
}

// The placement's reading ahead must give every draw Random gives, and take as many draws,
// also where Lemire's method rejects a try: often near 3 x 2^29 (a quarter of the outputs),
// almost never for small ranges.
TEST(RandomAhead, DrawsAsRandomDoes) {
  // 3 << 29 is 1610612736, and 2^32 leaves 2^30 over when divided by it, so a quarter of the
  // outputs is rejected. INT32_MAX leaves only 2 over, so a rejection there is next to impossible.
  const struct {
    std::int32_t N;
    bool Rejects;  // whether 2000 draws surely reject some outputs
  } Cases[] = {{1, false},    {2, false},      {3, false},        {40, false},
               {1600, false}, {3 << 29, true}, {INT32_MAX, false}};
  for (const auto& Case : Cases) {
    TRandom Drawn = TRandom::FromSeed(static_cast<std::uint64_t>(Case.N));
    TRandom Peeked = Drawn;
    const TRandom Start = Drawn;
    std::uint64_t Ahead = 0;
    for (int K = 0; K < 2000; ++K) {
      const std::int32_t Expected = Drawn.Random(Case.N);
      // Peeked itself stays where it is: the call moves Ahead past each output it used, rejected
      // ones included, and the next call goes on from there.
      ASSERT_EQ(setup::RandomAhead(Peeked, Ahead, Case.N), Expected) << Case.N << ", draw " << K;
    }
    EXPECT_EQ(Ahead, Drawn.DrawsSince(Start)) << Case.N;
    if (Case.Rejects) {
      EXPECT_GT(Ahead, 2000u) << Case.N;
    }
    // Makes up for the reading ahead in one jump. The next number then agrees only if Ahead
    // counted the draws exactly.
    Peeked.DiscardReals(static_cast<std::int64_t>(Ahead));
    EXPECT_EQ(Peeked.Real(), Drawn.Real()) << Case.N;
  }
}

TEST(RandomAhead, RealsAsRealDoes) {
  for (const std::uint64_t Seed : {1u, 2u, 99u}) {
    TRandom Drawn = TRandom::FromSeed(Seed);
    const TRandom Peeked = Drawn;
    std::uint64_t Ahead = 0;
    for (int K = 0; K < 2000; ++K) {
      const double Expected = Drawn.Real();
      ASSERT_EQ(setup::RealAhead(Peeked, Ahead), Expected) << Seed << ", draw " << K;
    }
    EXPECT_EQ(Ahead, 2000u);
  }
}

namespace {

struct RunCase {
  std::int32_t Cols, Rows, Groups;
  bool Rejects;  // whether a run surely meets draws Lemire's method might reject
};

// Grids of every shape the placement meets, and two whose sides make Lemire's method reject a
// quarter of the outputs, near 3 x 2^29.
constexpr RunCase kRunCases[] = {{40, 40, 2, false},    {12, 7, 5, false},
                                 {50000, 12, 3, false}, {202, 202, 4, false},
                                 {3 << 29, 1, 2, true}, {1, 3 << 29, 3, true}};

// Whether Random(N) at Position of Rng might draw again there: the low half of its product
// below N, which Lemire's method looks at.
bool MightReject(const TRandom& Rng, std::uint64_t Position, std::int32_t N) {
  const auto Range = static_cast<std::uint32_t>(N);
  return static_cast<std::uint32_t>((Rng.PeekOutput(Position) >> 32) * Range) < Range;
}

// Every try and group draw of a run is what RandomAhead draws at its position, with as many
// draws, or kUnsure where a draw might be rejected.
void ExpectRunDrawsAsRandomAhead(const TRandom& Rng, const setup::TPlacementRun& Run,
                                 const RunCase& Case) {
  int Unsure = 0;
  for (std::size_t K = 0; K < setup::TPlacementRun::kLength; ++K) {
    const std::uint64_t Position = Run.Begin() + K;
    std::uint64_t Ahead = Position;
    const std::int32_t X = setup::RandomAhead(Rng, Ahead, Case.Cols);
    const std::int32_t Y = setup::RandomAhead(Rng, Ahead, Case.Rows);
    if (Run.CellAt(K) != setup::TPlacementRun::kUnsure) {
      ASSERT_EQ(Run.CellAt(K), static_cast<std::uint32_t>(Y * Case.Cols + X))
          << "position " << Position;
      ASSERT_EQ(Ahead, Position + 2) << "position " << Position;
    } else {
      ++Unsure;
      ASSERT_TRUE(MightReject(Rng, Position, Case.Cols) ||
                  MightReject(Rng, Position + 1, Case.Rows))
          << "position " << Position;
    }
    Ahead = Position;
    const std::int32_t Group = setup::RandomAhead(Rng, Ahead, Case.Groups);
    if (Run.GroupAt(K) >= 0) {
      ASSERT_EQ(Run.GroupAt(K), Group) << "position " << Position;
      ASSERT_EQ(Ahead, Position + 1) << "position " << Position;
    } else {
      ASSERT_TRUE(MightReject(Rng, Position, Case.Groups)) << "position " << Position;
    }
  }
  if (Case.Rejects) {
    EXPECT_GT(Unsure, 0);
  } else {
    EXPECT_EQ(Unsure, 0) << "a few in four billion";
  }
}

}  // namespace

TEST(PlacementRun, DrawsAsRandomAheadDoes) {
  for (const RunCase& Case : kRunCases) {
    SCOPED_TRACE(std::to_string(Case.Cols) + " x " + std::to_string(Case.Rows));
    const TRandom Rng = TRandom::FromSeed(static_cast<std::uint64_t>(Case.Cols + Case.Rows));
    for (const bool Wide : {false, setup::TPlacementRun::Wide()}) {
      setup::TPlacementRun Run;
      for (const std::uint64_t From :
           {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{1} << 40}) {
        Run.Fill(Rng, From, Case.Cols, Case.Rows, Case.Groups, Wide);
        ASSERT_EQ(Run.Begin(), From);
        ASSERT_NO_FATAL_FAILURE(ExpectRunDrawsAsRandomAhead(Rng, Run, Case)) << "wide " << Wide;
      }
    }
  }
}

// Where the processor has them, the wide lanes fill a run as the plain way does, at every
// position of every grid, from positions at any offset, also those of rejected draws.
TEST(PlacementRun, WideFillsAsPlain) {
  if (!setup::TPlacementRun::Wide()) GTEST_SKIP() << "this processor has no AVX-512";
  for (const RunCase& Case : kRunCases) {
    SCOPED_TRACE(std::to_string(Case.Cols) + " x " + std::to_string(Case.Rows));
    for (const std::uint64_t Seed : {1u, 2u, 3u}) {
      const TRandom Rng = TRandom::FromSeed(Seed);
      for (const std::uint64_t From :
           {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{1} << 63}) {
        setup::TPlacementRun Plain;
        setup::TPlacementRun Wide;
        Plain.Fill(Rng, From, Case.Cols, Case.Rows, Case.Groups, false);
        Wide.Fill(Rng, From, Case.Cols, Case.Rows, Case.Groups, true);
        for (std::size_t K = 0; K < setup::TPlacementRun::kLength; ++K) {
          ASSERT_EQ(Wide.CellAt(K), Plain.CellAt(K)) << From + K;
          ASSERT_EQ(Wide.GroupAt(K), Plain.GroupAt(K)) << From + K;
        }
      }
    }
  }
}

namespace {

// A world set up again must be the world a fresh one gets from the same draws, whatever it
// held before: a bigger or smaller grid, as many cells in another geometry, other models,
// agents added by hand, a kept state put back.
struct AgainCase {
  const char* Name;
  int Agents, CellSize, Area;
  TCenterMode Mode;
  TModel Model{};
  bool RestoreFirst = false;  // put back the state kept after the last setup before this one
};

// Combines several model settings at once. In the chain of setups below it follows two default
// ones with the same 1600 cells, so anything carried over because the cell count matches would
// show.
TModel SmallComparisonModel() {
  TModel Model;
  Model.Activation = acRandomOrder;
  Model.Edges = edBounded;
  Model.MinAlike = {3};
  Model.Move = mmAnywhere;
  Model.Density = 0.625;
  return Model;
}

// Compares what the grid keeps per cell beside the cells themselves. The sizes are checked first
// because the loop indexes both grids. A fatal failure leaves only this function, so callers wrap
// it in ASSERT_NO_FATAL_FAILURE.
void ExpectSameCopies(const TWorld& A, const TWorld& B) {
  const std::size_t Cells = A.Cells().All().size();
  ASSERT_EQ(Cells, B.Cells().All().size());
  for (std::size_t I = 0; I < Cells; ++I) {
    ASSERT_TRUE(A.Cells().Taken()[I] == B.Cells().Taken()[I] &&
                A.Cells().Marks()[I] == B.Cells().Marks()[I] &&
                A.Cells().Residents()[I] == B.Cells().Residents()[I])
        << "cell " << I;
  }
}

}  // namespace

TEST(SetupWorld, SettingUpAgainGivesTheWorldAFreshOneGets) {
  // The order matters, as each case starts from the world the previous one left. The restoring
  // cases follow one with the same 20 x 20 grid, so the kept state fits.
  const AgainCase Cases[] = {
      {"default", 1200, 10, 404, cmNoCenter},
      {"defaultAgain", 1200, 10, 404, cmNoCenter},
      {"smallComparisonSameCells", 0, 10, 400, cmNoCenter, SmallComparisonModel()},
      // 40 x 40 cells again, at other pixel positions, which the centre is measured from.
      {"oneCenterHalfCells", 900, 5, 202, cmOneCenter, TModel{3, {}, 2, mmNearby}},
      {"bigger", 10000, 2, 404, cmTenCenters},
      {"smaller", 300, 20, 404, cmOneCenter, TModel{5, {1, 2, 3, 2, 1}, 1, mmAnywhere}},
      {"restored", 300, 20, 404, cmTenCenters, {}, true},
      {"noAgents", 0, 20, 404, cmNoCenter},
      {"crowded", 2000, 20, 404, cmNoCenter, {}, true},
      {"defaultLast", 1200, 10, 404, cmNoCenter},
  };
  TRandom Rng;
  TWorld Again(Rng);
  TRecordingCanvas AgainCanvas;
  std::vector<TCell> KeptCells;
  std::vector<TAgent> KeptAgents;
  std::uint64_t Seed = 500;
  for (const AgainCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ++Seed;
    if (Case.RestoreFirst) {
      // Goes back to the state before the four steps of the previous case, which is when the
      // copies were taken.
      Again.RestoreState(KeptCells, KeptAgents, 0, 0, 0);
      // One more agent than the setup made room for.
      Again.PutAgent(0, 1, 1, true);
    }
    // Assigned in place because the world goes on drawing from this same object.
    Rng = TRandom::FromSeed(Seed);
    AgainCanvas.Calls.clear();
    Again.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, Case.Area, Case.Area, Case.Model,
                     AgainCanvas);
    KeptCells = Again.Cells().All();
    KeptAgents = Again.Agents();

    TRandom FreshRng = TRandom::FromSeed(Seed);
    TWorld Fresh(FreshRng);
    TRecordingCanvas FreshCanvas;
    Fresh.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, Case.Area, Case.Area, Case.Model,
                     FreshCanvas);
    ASSERT_NO_FATAL_FAILURE(ExpectSameWorld(Again, Fresh));
    ASSERT_NO_FATAL_FAILURE(ExpectSameCopies(Again, Fresh));
    EXPECT_EQ(AgainCanvas.Calls, FreshCanvas.Calls) << "the same drawing, call by call";
    // The agent added by hand may have made the storage grow, and a setup must not keep that
    // surplus.
    EXPECT_EQ(Again.Agents().capacity(), Fresh.Agents().capacity()) << "room for its agents";
    EXPECT_EQ(Again.Cells().All().capacity(), Fresh.Cells().All().capacity()) << "and cells";

    // What the cells do not show, the nearest centre distance and the kept counts among it,
    // shows in the steps.
    for (int Step = 0; Step < 4; ++Step) {
      Again.DoStep(50, AgainCanvas);
      Fresh.DoStep(50, FreshCanvas);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameWorld(Again, Fresh));
    ASSERT_NO_FATAL_FAILURE(ExpectSameCopies(Again, Fresh));
    EXPECT_EQ(Again.DriftCount(), Fresh.DriftCount());
    EXPECT_EQ(Again.JumpCount(), Fresh.JumpCount());
    EXPECT_EQ(AgainCanvas.Calls, FreshCanvas.Calls);
    // Equal next numbers show that both generators stand at the same point, which equal worlds
    // alone would not prove.
    EXPECT_EQ(Rng.Real(), FreshRng.Real()) << "both took the same number of draws";
  }
}

// On a grid 50000 cells long, Lemire's method rejects about one output in 86000 as a column:
// the placement's reading ahead must then take the tries one by one and place every agent
// where drawing through the plain interface does, with as many draws.
TEST(SetupWorld, PlacementReadingAheadMeetsRejectedDraws) {
  constexpr std::uint64_t kSeed = 112;
  TRandom FastRng = TRandom::FromSeed(kSeed);
  TWorld Fast(FastRng);
  TRandom InnerRng = TRandom::FromSeed(kSeed);
  // Wraps an equally seeded generator so that the world sees only the plain interface and has to
  // draw number by number, which makes it the reference for the faster path.
  TForwardingRandom PlainRng(InnerRng);
  TWorld Plain(PlainRng);
  TNullCanvas Canvas;
  Fast.SetupWorld(400000, 2, cmNoCenter, 100000, 24, Canvas);
  Plain.SetupWorld(400000, 2, cmNoCenter, 100000, 24, Canvas);
  ASSERT_EQ(Fast.ColCount(), 50000);
  ExpectSameWorld(Fast, Plain);

  // The placement starts after the second re-seeding: some of its draws were rejected.
  TRandom Placement = TRandom::FromSeed(kSeed);
  // Repeats the two re-seedings of SetupWorld. With another number of them, the count of draws
  // below would start from an unrelated sequence.
  Placement.Reseed();
  Placement.Reseed();
  // Must be read before the final comparison, which takes one more draw from FastRng.
  const std::uint64_t Draws = FastRng.DrawsSince(Placement);
  std::uint64_t Rejected = 0;
  for (std::uint64_t K = 0; K < Draws; ++K) {
    // The upper half of the product is the column and the lower half decides on acceptance:
    // Lemire's method takes an output at once when that half is at least 50000. The product needs
    // 64 bits, as it can reach nearly 2^48.
    const std::uint64_t AsColumn = (Placement.PeekOutput(K) >> 32) * 50000u;
    Rejected += static_cast<std::uint32_t>(AsColumn) < 50000u ? 1 : 0;
  }
  // Guards the test itself: with a seed that never gives such an output, the two worlds would
  // agree without the special path being needed.
  EXPECT_GT(Rejected, 0u) << Draws << " draws";
  EXPECT_EQ(FastRng.Real(), InnerRng.Real()) << "both took the same number of draws";
}
