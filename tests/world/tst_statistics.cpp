#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "HandBuiltWorld.h"
#include "ImageCanvas.h"
#include "Random.h"
#include "SameWorld.h"
#include "ScriptedRandom.h"
#include "Statistics.h"
#include "World.h"

using namespace enclave;

namespace {

// Statistics look only at the agents, so the cells are left as setup made them unless a test
// says otherwise.
using StatisticsFixture = THandBuiltWorld;

}  // namespace

TEST_F(StatisticsFixture, SmallClusterAndAnIsolatedAgent) {
  Build();
  Place(0, 5, 5, true);  // A: B same; C, D other          -> 1/3
  Place(0, 4, 4);        // B: A same                      -> 1
  Place(1, 6, 5, true);  // C: D same, A other             -> 1/2
  Place(1, 5, 6);        // D: C same, A other             -> 1/2
  Place(1, 0, 0);        // E: no occupied neighbour, left out of the mean
  const TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Agents, 5);
  EXPECT_EQ(Stats.OccupiedCells, 5);
  EXPECT_EQ(Stats.SharedCells, 0);
  EXPECT_DOUBLE_EQ(Stats.ContentShare, 2.0 / 5);
  EXPECT_EQ(Stats.AgentsWithNeighbours, 4);
  EXPECT_DOUBLE_EQ(Stats.SameGroupShare, (1.0 / 3 + 1 + 0.5 + 0.5) / 4);  // 7/12
}

TEST_F(StatisticsFixture, NeighboursWrapAcrossTheCornersOfTheTorus) {
  Build();
  // The four corner cells are mutual neighbours on the torus: each sees one of its own group
  // and two of the other.
  Place(0, 0, 0);
  Place(0, 11, 11);
  Place(1, 11, 0);
  Place(1, 0, 11);
  Place(0, 1, 1);  // sees only (0, 0): same -> 1; and makes (0, 0) see 2 same of 4
  const TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.AgentsWithNeighbours, 5);
  // (0,0): 2/4; (11,11): 1/3; (11,0): 1/3; (0,11): 1/3; (1,1): 1/1.
  EXPECT_DOUBLE_EQ(Stats.SameGroupShare, (0.5 + 1.0 / 3 + 1.0 / 3 + 1.0 / 3 + 1) / 5);
}

TEST_F(StatisticsFixture, SharedCellCountsOnceSplitBetweenItsGroups) {
  Build();
  Place(0, 5, 5);
  Place(1, 5, 5);  // shares with the first
  Place(0, 6, 5);
  // As after a sharer's departure: the flag says free while two agents still stand there.
  World.SetOccupied(5, 5, false);
  const TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Agents, 3);
  EXPECT_EQ(Stats.OccupiedCells, 2);
  EXPECT_EQ(Stats.SharedCells, 1);
  // The sharers see only (6, 5), never each other: 1 and 0. The third sees one cell held half
  // by its group: 1/2.
  EXPECT_EQ(Stats.AgentsWithNeighbours, 3);
  EXPECT_DOUBLE_EQ(Stats.SameGroupShare, (1 + 0 + 0.5) / 3);
}

TEST_F(StatisticsFixture, EmptyOrIsolatedWorldHasNoSameGroupShare) {
  Build();
  TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Agents, 0);
  EXPECT_EQ(Stats.ContentShare, 0);
  EXPECT_TRUE(std::isnan(Stats.SameGroupShare));
  Place(0, 2, 2, true);
  Place(1, 8, 8);
  Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.AgentsWithNeighbours, 0);
  EXPECT_TRUE(std::isnan(Stats.SameGroupShare));
  EXPECT_DOUBLE_EQ(Stats.ContentShare, 0.5);
}

TEST_F(StatisticsFixture, JumpsAndDriftsOfTheLastStepAreCountedApart) {
  Build(cmOneCenter);    // centre on (6, 6)
  Place(0, 5, 5, true);  // contented: stays in MoveAgents
  Place(1, 0, 0);        // discontented: jumps
  Rng.AddHeading(2, 0);  // agent 1 jumps to (2, 0)
  // Threshold 0 makes both content, so both try to drift.
  Rng.AddHeading(1, 1);  // agent 0 onto the centre
  Rng.AddHeading(1, 1);  // agent 1 to (3, 1), nearer the centre
  World.DoStep(0, Canvas);
  TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Jumps, 1);
  EXPECT_EQ(Stats.Drifts, 2);
  EXPECT_EQ(std::pair(World.Agents()[1].GridX, World.Agents()[1].GridY), std::pair(3, 1));

  // The next step counts afresh: nobody is discontented; both try ten headings in vain.
  for (int Try = 0; Try < 10; ++Try) Rng.AddHeading(0, 0);
  for (int Try = 0; Try < 10; ++Try) Rng.AddHeading(-1, -1);
  World.DoStep(0, Canvas);
  Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Jumps, 0);
  EXPECT_EQ(Stats.Drifts, 0);
}

TEST_F(StatisticsFixture, JumpOntoAnOccupiedCellAfterAHundredFailedTriesCounts) {
  Build();
  Place(0, 5, 5);
  Place(1, 6, 5, true);
  for (int Try = 0; Try < 100; ++Try) Rng.AddHeading(1, 0);  // always the other's cell
  // At 100 % nobody is content afterwards, so the drift pass draws nothing.
  World.DoStep(100, Canvas);
  const TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Jumps, 1);
  EXPECT_EQ(Stats.Drifts, 0);
  EXPECT_EQ(Stats.OccupiedCells, 1);
  EXPECT_EQ(Stats.SharedCells, 1);
}

TEST(Statistics, MeasuringAfterEveryStepChangesNothing) {
  // One centre, so that every kind of move happens.
  TRandom PlainRng = TRandom::FromSeed(2024);
  TRandom MeasuredRng = TRandom::FromSeed(2024);
  TWorld Plain(PlainRng);
  TWorld Measured(MeasuredRng);
  TImageCanvas PlainImage(404, 404);
  TImageCanvas MeasuredImage(404, 404);
  Plain.SetupWorld(1200, 10, cmOneCenter, 404, 404, PlainImage);
  Measured.SetupWorld(1200, 10, cmOneCenter, 404, 404, MeasuredImage);
  std::int64_t Drifts = 0;
  for (int Step = 0; Step < 40; ++Step) {
    Plain.DoStep(37.5, PlainImage);
    Measured.DoStep(37.5, MeasuredImage);
    Drifts += MeasureWorld(Measured).Drifts;
  }
  EXPECT_GT(Drifts, 0) << "the comparison should cover drifting worlds";
  ExpectSameWorld(Plain, Measured);
  EXPECT_EQ(std::memcmp(PlainImage.Pixels(), MeasuredImage.Pixels(), 404u * 404u * 4u), 0);
  EXPECT_EQ(PlainRng.Real(), MeasuredRng.Real()) << "no draw was taken for the statistics";
}

namespace {

// The mean same-group share worked out agent by agent, every neighbour cell split between the
// groups by head count, with none of MeasureWorld's tallying.
double PlainSameGroupShare(const TWorld& World, std::int64_t& AgentsWithNeighbours) {
  const TGrid& Grid = World.Cells();
  std::vector<std::array<int, 2>> Standing(Grid.All().size());
  for (const TAgent& Agent : World.Agents()) {
    ++Standing[Grid.IndexOf(Agent.GridX, Agent.GridY)][static_cast<std::size_t>(Agent.Group)];
  }
  double Sum = 0;
  AgentsWithNeighbours = 0;
  for (const TAgent& Agent : World.Agents()) {
    double Same = 0;
    int Occupied = 0;
    for (int DY = -1; DY <= 1; ++DY) {
      for (int DX = -1; DX <= 1; ++DX) {
        if (DX == 0 && DY == 0) continue;
        int X = Agent.GridX + DX;
        int Y = Agent.GridY + DY;
        Grid.WrapPosition(X, Y);
        const std::array<int, 2>& Cell = Standing[Grid.IndexOf(X, Y)];
        if (Cell[0] + Cell[1] == 0) continue;
        ++Occupied;
        Same +=
            static_cast<double>(Cell[static_cast<std::size_t>(Agent.Group)]) / (Cell[0] + Cell[1]);
      }
    }
    if (Occupied == 0) continue;
    ++AgentsWithNeighbours;
    Sum += Same / Occupied;
  }
  return Sum / static_cast<double>(AgentsWithNeighbours);
}

}  // namespace

// MeasureWorld tallies the agents whose neighbour cells hold one agent each by their whole
// counts and adds them up at the end; the mean must be the one worked out agent by agent, up to
// the order of the additions, in a world without shared cells and in a crowded one.
TEST(Statistics, TalliedSharesAgreeWithTheShareOfEachAgent) {
  const struct {
    int Agents, Steps;
    double Threshold;
  } Cases[] = {{1200, 20, 37.5}, {10000, 3, 50}, {1200, 0, 50}};
  for (const auto& Case : Cases) {
    TRandom Rng = TRandom::FromSeed(2025);
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(Case.Agents, 10, cmNoCenter, 404, 404, Canvas);
    for (int Step = 0; Step < Case.Steps; ++Step) World.DoStep(Case.Threshold, Canvas);
    std::int64_t Agents = 0;
    const double Plain = PlainSameGroupShare(World, Agents);
    const TWorldStatistics Stats = MeasureWorld(World);
    EXPECT_EQ(Stats.AgentsWithNeighbours, Agents) << Case.Agents << " agents";
    EXPECT_NEAR(Stats.SameGroupShare, Plain, 1e-12) << Case.Agents << " agents";
  }
}
