#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "HandBuiltWorld.h"
#include "SameWorld.h"
#include "ScriptedRandom.h"
#include "World.h"

using namespace enclave;

namespace {

// Hand-built worlds whose draws are scripted heading by heading.
class StepFixture : public THandBuiltWorld {
 protected:
  // Scripts Count headings that are all (StepX, StepY).
  void Repeat(int Count, int StepX, int StepY) {
    for (int K = 0; K < Count; ++K) Rng.AddHeading(StepX, StepY);
  }
};

// The eight neighbours of (5, 5), row by row.
const std::pair<int, int> kAround[8] = {{4, 4}, {5, 4}, {6, 4}, {4, 5},
                                        {6, 5}, {4, 6}, {5, 6}, {6, 6}};

}  // namespace

TEST_F(StepFixture, CountNeighboursCountsOccupiedCellsAcrossTheEdges) {
  Build();
  Place(0, 0, 0);
  Place(0, 11, 11);  // diagonal across both edges
  Place(1, 0, 11);
  Place(1, 1, 0);
  Place(0, 11, 1);
  Place(0, 2, 0);  // two columns away: not a neighbour
  World.CountNeighbours(0, 0);
  EXPECT_EQ(World.Cells()[0][0].SameCount, 2);
  EXPECT_EQ(World.Cells()[0][0].OtherCount, 2);
  World.CountNeighbours(2, 0);
  EXPECT_EQ(World.Cells()[2][0].SameCount, 0);
  EXPECT_EQ(World.Cells()[2][0].OtherCount, 1);
}

TEST_F(StepFixture, ContentWhenTheOwnGroupShareReachesTheThreshold) {
  const struct {
    int Same, Other;
    double Threshold;
    bool Content;
  } Cases[] = {
      {3, 5, 37.5, true}, {2, 6, 37.5, false}, {0, 0, 0.0, true},  {0, 0, 12.5, false},
      {1, 0, 100, true},  {1, 1, 100, false},  {0, 4, 0.0, true},  {8, 0, 100, true},
      {1, 7, 12.5, true}, {1, 2, 33.4, false}, {2, 4, 33.3, true}, {5, 3, 62.5, true},
      {7, 1, 87.5, true}, {6, 2, 87.5, false},
  };
  for (const auto& Case : Cases) {
    Build();
    const int Judged = Place(0, 5, 5, !Case.Content);
    for (int K = 0; K < Case.Same + Case.Other; ++K) {
      Place(K < Case.Same ? 0 : 1, kAround[K].first, kAround[K].second);
    }
    World.EvaluateAgents(Case.Threshold);
    EXPECT_EQ(World.Cells()[5][5].SameCount, Case.Same);
    EXPECT_EQ(World.Cells()[5][5].OtherCount, Case.Other);
    EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Judged)].Content, Case.Content)
        << Case.Same << " own, " << Case.Other << " other at " << Case.Threshold;
  }
  EXPECT_EQ(Rng.RealsDrawn + Rng.IntegersDrawn, 0) << "judging draws nothing";
}

TEST_F(StepFixture, OnlyTheAgentTheCellNamesIsJudged) {
  Build();
  const int Hidden = Place(0, 5, 5, true);
  const int Named = Place(1, 5, 5, true);  // the cell now names this one
  const int Freed = Place(0, 8, 8, true);
  World.SetOccupied(8, 8, false);  // as after a sharer's departure
  World.EvaluateAgents(12.5);      // no neighbours: ratio 0, discontent
  EXPECT_TRUE(World.Agents()[static_cast<std::size_t>(Hidden)].Content);
  EXPECT_FALSE(World.Agents()[static_cast<std::size_t>(Named)].Content);
  EXPECT_TRUE(World.Agents()[static_cast<std::size_t>(Freed)].Content);
}

TEST_F(StepFixture, DiscontentedAgentJumpsAcrossTheTorusEdge) {
  Build();
  Place(1, 1, 1);
  Rng.AddHeading(-5, 11);  // to (-4, 12), folded onto (8, 0)
  World.MoveAgents(Canvas);
  const TAgent& Agent = World.Agents()[0];
  EXPECT_EQ(std::pair(Agent.GridX, Agent.GridY), std::pair(8, 0));
  EXPECT_EQ(std::pair(Agent.PixelX, Agent.PixelY), std::pair(170, 10));
  EXPECT_FALSE(World.Cells()[1][1].Occupied);
  EXPECT_TRUE(World.Cells()[8][0].Occupied);
  EXPECT_EQ(World.Cells()[8][0].State, 1);
  EXPECT_EQ(Canvas.Calls,
            (std::vector<std::string>{"PenWidth(0)", "PenColor(808080)", "BrushColor(B4B4B4)",
                                      "Rectangle(20,20,40,40)",  // the old cell, over the disc
                                      "PenWidth(1)", "PenColor(FFFFFF)", "BrushColor(FFFFFF)",
                                      "Ellipse(161,1,179,19)"}));
}

TEST_F(StepFixture, TriesStopAtTheFirstFreeCell) {
  Build();
  Place(0, 5, 5);
  Place(1, 7, 5, true);
  Rng.AddHeading(2, 0);  // occupied by the contented agent
  Rng.AddHeading(0, 0);  // its own cell, occupied by itself
  Rng.AddHeading(0, 3);  // free
  World.MoveAgents(Canvas);
  EXPECT_EQ(Rng.RealsDrawn, 6);
  EXPECT_EQ(std::pair(World.Agents()[0].GridX, World.Agents()[0].GridY), std::pair(5, 8));
  EXPECT_EQ(World.Cells()[5][8].AgentIndex, 0);
  EXPECT_EQ(Canvas.Count("Ellipse"), 2) << "every agent is drawn once";
  EXPECT_EQ(Canvas.Count("Rectangle"), 1) << "only the agent that moved clears its cell";
}

TEST_F(StepFixture, AfterAHundredFailuresTheAgentSharesTheLastCellTried) {
  Build();
  const int Resident = Place(0, 6, 5, true);
  const int Mover = Place(1, 5, 5);
  Repeat(100, 1, 0);
  World.MoveAgents(Canvas);
  EXPECT_TRUE(Rng.Reals.empty()) << "exactly 100 headings";
  EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Mover)].GridX, 6);
  EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Resident)].GridX, 6);
  EXPECT_EQ(World.Cells()[6][5].AgentIndex, Mover);
  EXPECT_EQ(World.Cells()[6][5].State, 1);
  EXPECT_FALSE(World.Cells()[5][5].Occupied);
}

TEST_F(StepFixture, AgentTakesItsOwnCellWhenASharerLeftIt) {
  Build();
  const int Leaver = Place(0, 5, 5);
  const int Stayer = Place(1, 5, 5);
  Rng.AddHeading(3, 0);  // the first leaves and marks (5, 5) free
  Rng.AddHeading(0, 0);  // so the second's own cell is a free target
  World.MoveAgents(Canvas);
  EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Leaver)].GridX, 8);
  const TAgent& Agent = World.Agents()[static_cast<std::size_t>(Stayer)];
  EXPECT_EQ(std::pair(Agent.GridX, Agent.GridY), std::pair(5, 5));
  EXPECT_TRUE(World.Cells()[5][5].Occupied);
  EXPECT_EQ(World.Cells()[5][5].AgentIndex, Stayer);
  EXPECT_EQ(World.Cells()[5][5].State, 1);
  EXPECT_EQ(Canvas.Count("Rectangle(100,100,120,120)"), 2) << "both moves clear (5, 5)";
}

TEST_F(StepFixture, ContentedAgentReRegistersOnItsCell) {
  Build();
  const int First = Place(0, 4, 4, true);
  const int Second = Place(1, 4, 4, true);
  World.SetOccupied(4, 4, false);
  World.MoveAgents(Canvas);
  // Each registers in list order, so the shared cell names the last one again.
  EXPECT_TRUE(World.Cells()[4][4].Occupied);
  EXPECT_EQ(World.Cells()[4][4].AgentIndex, Second);

  // When the second leaves, the first still stands on a cell marked free that names it.
  World.SetContent(Second, false);
  Rng.AddHeading(2, 2);
  World.MoveAgents(Canvas);
  EXPECT_EQ(World.Agents()[static_cast<std::size_t>(First)].GridX, 4);
  EXPECT_FALSE(World.Cells()[4][4].Occupied);
  EXPECT_EQ(World.Cells()[4][4].AgentIndex, First);
  EXPECT_EQ(World.Cells()[4][4].State, 0);
  EXPECT_EQ(Rng.RealsDrawn, 2);
}

TEST_F(StepFixture, ContentedAgentDriftsOnlyToAFreeStrictlyNearerCell) {
  Build(cmOneCenter);  // centre at (6, 6)
  ASSERT_TRUE(World.Cells()[6][6].IsCenter);
  Place(0, 6, 6, false);                     // blocks the centre
  const int Drifter = Place(1, 5, 5, true);  // 28 pixels from the centre
  Rng.AddHeading(1, 1);                      // the centre, occupied
  Rng.AddHeading(2, 0);                      // (7, 5): 28 pixels too, not strictly nearer
  Rng.AddHeading(-1, 0);                     // (4, 5): 45 pixels, farther
  Repeat(7, 0, 0);                           // its own cell
  World.DriftToCenters(Canvas);
  EXPECT_EQ(Rng.RealsDrawn, 20);
  EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Drifter)].GridX, 5);
  EXPECT_TRUE(Canvas.Calls.empty());

  World.SetOccupied(6, 6, false);
  Rng.AddHeading(1, 1);
  World.DriftToCenters(Canvas);
  const TAgent& Agent = World.Agents()[static_cast<std::size_t>(Drifter)];
  EXPECT_EQ(std::pair(Agent.GridX, Agent.GridY), std::pair(6, 6));
  EXPECT_EQ(std::pair(Agent.PixelX, Agent.PixelY), std::pair(130, 130));
  EXPECT_EQ(World.Cells()[6][6].AgentIndex, Drifter);
  EXPECT_EQ(World.Cells()[6][6].State, 1);
  EXPECT_FALSE(World.Cells()[5][5].Occupied);
  // Only the old cell is drawn; the disc reappears when the next step draws every agent.
  EXPECT_EQ(Canvas.Calls,
            (std::vector<std::string>{"PenWidth(0)", "PenColor(808080)", "BrushColor(B4B4B4)",
                                      "Rectangle(100,100,120,120)"}));
}

TEST_F(StepFixture, WithoutCentersNoAgentDriftsButEachDrawsTenHeadings) {
  Build();
  Place(0, 3, 3, true);
  Place(1, 9, 9, true);
  Repeat(9, 1, 0);
  Rng.AddHeading(2, -3);
  Repeat(10, 0, 1);
  World.DriftToCenters(Canvas);
  EXPECT_TRUE(Rng.Reals.empty());
  EXPECT_EQ(World.Agents()[0].GridX, 3);
  EXPECT_EQ(World.Agents()[1].GridY, 9);
  EXPECT_EQ(std::pair(World.Agents()[0].StepX, World.Agents()[0].StepY), std::pair(2, -3))
      << "the agent keeps its last heading";
  EXPECT_TRUE(Canvas.Calls.empty());
}

// An agent standing where no cell is strictly nearer a centre cannot drift, whichever free cells
// its headings find; it still takes its ten headings' draws and keeps the last heading.
TEST_F(StepFixture, OnTheNearestCellNoAgentDriftsButEachDrawsTenHeadings) {
  Build(cmOneCenter);  // centre at (6, 6), the one cell at distance 0
  const int OnCenter = Place(0, 6, 6, true);
  Repeat(9, 1, 0);  // (7, 6): free, but farther
  Rng.AddHeading(-2, 3);
  World.DriftToCenters(Canvas);
  EXPECT_TRUE(Rng.Reals.empty()) << "exactly ten headings";
  const TAgent& Agent = World.Agents()[static_cast<std::size_t>(OnCenter)];
  EXPECT_EQ(std::pair(Agent.GridX, Agent.GridY), std::pair(6, 6));
  EXPECT_EQ(std::pair(Agent.StepX, Agent.StepY), std::pair(-2, 3));
  EXPECT_TRUE(Canvas.Calls.empty());
}

TEST_F(StepFixture, StepDrawsInOrderAndCountsItself) {
  Build();
  Place(0, 2, 2);
  Place(1, 9, 9);
  Rng.AddHeading(1, 0);   // agent 0 moves to (3, 2)
  Rng.AddHeading(-1, 0);  // agent 1 moves to (8, 9)
  Repeat(20, 0, 1);       // at threshold 0 both are content and try ten drift headings each
  World.DoStep(0, Canvas);
  EXPECT_TRUE(Rng.Reals.empty());
  EXPECT_EQ(Rng.IntegersDrawn, 0);
  EXPECT_EQ(Rng.Reseeds, 0) << "a step never re-seeds";
  EXPECT_EQ(World.StepCount(), 1);
  EXPECT_TRUE(World.Agents()[0].Content);
  EXPECT_TRUE(World.Agents()[1].Content);

  // Contented without centres, the agents now stay put and only re-register.
  Repeat(20, 0, 1);
  World.DoStep(0, Canvas);
  EXPECT_EQ(World.StepCount(), 2);
  EXPECT_EQ(World.Agents()[0].GridX, 3);
  EXPECT_EQ(World.Agents()[1].GridX, 8);
}

// Runs many random worlds and checks after every step what must always hold.
TEST(StepProperties, InvariantsHoldInRandomWorlds) {
  TRandom Settings = TRandom::FromSeed(2024);
  TNullCanvas Canvas;
  const TCenterMode Modes[] = {cmNoCenter, cmOneCenter, cmTenCenters};
  for (int Run = 0; Run < 30; ++Run) {
    const int CellSize = 2 + Settings.Random(19);
    const int AgentCount = 1 + Settings.Random(10000);
    const TCenterMode Mode = Modes[Settings.Random(3)];
    const double Threshold = settings::ThresholdPercent(Settings.Random(9));
    SCOPED_TRACE(testing::Message() << "cell size " << CellSize << ", " << AgentCount
                                    << " agents, mode " << Mode << ", threshold " << Threshold);
    TRandom Rng = TRandom::FromSeed(static_cast<std::uint64_t>(Run));
    TWorld World(Rng);
    World.SetupWorld(AgentCount, CellSize, Mode, 404, 404, Canvas);

    const auto CheckAgentsOnGrid = [&World] {
      for (const TAgent& Agent : World.Agents()) {
        ASSERT_GE(Agent.GridX, 0);
        ASSERT_LT(Agent.GridX, World.ColCount());
        ASSERT_GE(Agent.GridY, 0);
        ASSERT_LT(Agent.GridY, World.RowCount());
        ASSERT_EQ(Agent.PixelX, Agent.GridX * World.CellSize() + World.HalfCell());
        ASSERT_EQ(Agent.PixelY, Agent.GridY * World.CellSize() + World.HalfCell());
      }
    };
    const auto CheckCellsNameTheirAgents = [&World] {
      for (int Y = 0; Y < World.RowCount(); ++Y) {
        for (int X = 0; X < World.ColCount(); ++X) {
          const TCell& Cell = World.Cells()[X][Y];
          if (!Cell.Occupied) continue;
          const TAgent& Named = World.Agents().at(static_cast<std::size_t>(Cell.AgentIndex));
          ASSERT_EQ(std::pair(Named.GridX, Named.GridY), std::pair(X, Y));
          ASSERT_EQ(Cell.State, Named.Group);
        }
      }
    };

    for (int Step = 0; Step < 4; ++Step) {
      World.MoveAgents(Canvas);
      CheckAgentsOnGrid();
      CheckCellsNameTheirAgents();
      World.EvaluateAgents(Threshold);
      for (const TCell& Cell : World.Cells().All()) {
        if (!Cell.Occupied) continue;
        ASSERT_GE(Cell.SameCount, 0);
        ASSERT_GE(Cell.OtherCount, 0);
        ASSERT_LE(Cell.SameCount + Cell.OtherCount, 8);
      }
      World.DriftToCenters(Canvas);
      CheckAgentsOnGrid();
      CheckCellsNameTheirAgents();
      if (HasFatalFailure()) return;
    }
  }
}

// A replay puts a kept state into a world of its own: that world must then step exactly as the
// original does. The receiving world is set up from another seed, so that its own centres,
// occupancy and agents all differ from what it is given.
TEST(RestoreState, AWorldGivenAKeptStateStepsOnAsTheOriginal) {
  TNullCanvas Canvas;
  TRandom Rng = TRandom::FromSeed(3);
  TWorld Original(Rng);
  Original.SetupWorld(900, 5, cmTenCenters, 404, 404, Canvas);
  for (int Step = 0; Step < 20; ++Step) Original.DoStep(50, Canvas);
  const std::vector<TCell> Cells = Original.Cells().All();
  const std::vector<TAgent> Agents = Original.Agents();

  TRandom OtherRng = TRandom::FromSeed(4);
  TWorld Restored(OtherRng);
  Restored.SetupWorld(700, 5, cmTenCenters, 404, 404, Canvas);
  Restored.RestoreState(Cells, Agents, Original.StepCount(), Original.JumpCount(),
                        Original.DriftCount());
  OtherRng = Rng;
  ExpectSameWorld(Original, Restored);
  EXPECT_EQ(Restored.StepCount(), 20);
  EXPECT_EQ(Restored.JumpCount(), Original.JumpCount());
  EXPECT_EQ(Restored.DriftCount(), Original.DriftCount());
  for (int Step = 0; Step < 30; ++Step) {
    Original.DoStep(62.5, Canvas);
    Restored.DoStep(62.5, Canvas);
    ASSERT_EQ(Restored.DriftCount(), Original.DriftCount()) << "step " << Step;
    ASSERT_EQ(Restored.JumpCount(), Original.JumpCount()) << "step " << Step;
  }
  ExpectSameWorld(Original, Restored);
}

TEST(RestoreState, RefusesTheCellsOfAnotherGrid) {
  TNullCanvas Canvas;
  TRandom Rng = TRandom::FromSeed(3);
  TWorld Small(Rng);
  Small.SetupWorld(50, 20, cmNoCenter, 404, 404, Canvas);
  TWorld Large(Rng);
  Large.SetupWorld(60, 10, cmNoCenter, 404, 404, Canvas);
  const std::vector<TAgent> Before = Large.Agents();
  EXPECT_THROW(Large.RestoreState(Small.Cells().All(), Small.Agents(), 1, 0, 0),
               std::invalid_argument);
  EXPECT_EQ(Large.Agents().size(), Before.size());
  EXPECT_EQ(Large.StepCount(), 0);
}
