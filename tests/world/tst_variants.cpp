// The model's variants: groups and their shares, a threshold per group, the radius of the
// neighbourhood and moves anywhere. That every variant at its default is the classic rule is
// held by the stored CSV of the classic program (batch_cli_tests) and by the other world tests,
// which build every world with the defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "HandBuiltWorld.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"
#include "Random.h"
#include "ScriptedRandom.h"
#include "Statistics.h"
#include "World.h"
#include "WorldPrinters.h"

using namespace enclave;

namespace {

constexpr int kArea = 404;

using VariantFixture = THandBuiltWorld;

// The agent's distance on the torus from (X, Y), the larger of the two axes' distances.
int TorusDistance(const TWorld& World, const TAgent& Agent, int X, int Y) {
  const auto Axis = [](int A, int B, int Size) {
    const int Plain = std::abs(A - B);
    return std::min(Plain, Size - Plain);
  };
  return std::max(Axis(Agent.GridX, X, World.ColCount()), Axis(Agent.GridY, Y, World.RowCount()));
}

// Every cell within Radius of (X, Y), the cell itself left out, row by row.
std::vector<std::pair<int, int>> Around(int X, int Y, int Radius) {
  std::vector<std::pair<int, int>> Cells;
  for (int DY = -Radius; DY <= Radius; ++DY) {
    for (int DX = -Radius; DX <= Radius; ++DX) {
      if (DX != 0 || DY != 0) Cells.emplace_back((X + DX + 12) % 12, (Y + DY + 12) % 12);
    }
  }
  return Cells;
}

}  // namespace

// Equal shares keep the classic draw, Random(Groups); other shares take one real and give the
// first group whose cumulative share exceeds it.
TEST(GroupShares, EqualSharesDrawAnIntegerOthersOneReal) {
  const struct {
    TModel Model;
    double Real;  // the draw after the position, when shares are unequal
    std::int32_t Integer;
    std::int32_t Group;
  } Cases[] = {
      {TModel{}, -1, 1, 1},
      {TModel{3, {}, 1, mmNearby}, -1, 2, 2},
      {TModel{2, {50, 50}, 1, mmNearby}, -1, 0, 0},  // alike shares are equal shares
      {TModel{2, {70, 30}, 1, mmNearby}, 0.0, -1, 0},
      {TModel{2, {70, 30}, 1, mmNearby}, 0.6999, -1, 0},
      {TModel{2, {70, 30}, 1, mmNearby}, 0.7001, -1, 1},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, 0.2499, -1, 0},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, 0.25, -1, 1},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, 0.7499, -1, 1},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, 0.75, -1, 2},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, std::nextafter(1.0, 0.0), -1, 2},
  };
  for (const auto& Case : Cases) {
    TScriptedRandom Rng;
    TWorld World(Rng);
    TNullCanvas Canvas;
    Rng.AddPosition(3, 4);
    if (Case.Integer >= 0) Rng.Integers.push_back(Case.Integer);
    if (Case.Real >= 0) Rng.Reals.push_back(Case.Real);
    World.SetupWorld(1, 20, cmNoCenter, 240, 240, Case.Model, Canvas);
    EXPECT_EQ(World.Agents()[0].Group, Case.Group) << Case.Real << " " << Case.Integer;
    EXPECT_TRUE(Rng.Reals.empty() && Rng.Integers.empty()) << "one draw for the group";
  }
}

// Over many worlds the groups come up in their shares, within four standard errors.
TEST(GroupShares, SharesAtSetupWithinSamplingError) {
  const struct {
    TModel Model;
    std::vector<double> Expected;
  } Cases[] = {
      {TModel{}, {0.5, 0.5}},
      {TModel{2, {70, 30}, 1, mmNearby}, {0.7, 0.3}},
      {TModel{3, {}, 1, mmNearby}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {TModel{3, {1, 2, 1}, 1, mmNearby}, {0.25, 0.5, 0.25}},
      {TModel{5, {5, 10, 20, 25, 40}, 1, mmNearby}, {0.05, 0.1, 0.2, 0.25, 0.4}},
  };
  constexpr int kSeeds = 20;
  constexpr int kAgents = 2000;
  for (const auto& Case : Cases) {
    std::vector<double> Counts(Case.Expected.size());
    for (int Seed = 0; Seed < kSeeds; ++Seed) {
      TRandom Rng = TRandom::FromSeed(static_cast<std::uint64_t>(Seed) * 7919);
      TWorld World(Rng);
      TNullCanvas Canvas;
      World.SetupWorld(kAgents, 10, cmNoCenter, kArea, kArea, Case.Model, Canvas);
      for (const TAgent& Agent : World.Agents()) ++Counts[static_cast<std::size_t>(Agent.Group)];
    }
    constexpr double kDraws = double{kSeeds} * kAgents;
    for (std::size_t Group = 0; Group < Counts.size(); ++Group) {
      const double P = Case.Expected[Group];
      EXPECT_NEAR(Counts[Group] / kDraws, P, 4 * std::sqrt(P * (1 - P) / kDraws))
          << "group " << Group << " of " << Case.Model.Groups;
    }
  }
}

// Each group's discs have their own colour, also where a disc is a single pixel, and no colour
// is a cell's grey or a centre's red.
TEST(GroupColors, EveryGroupShowsInItsColourAtEveryCellSize) {
  const std::array<TColor, 5> Expected = {clBlack, clWhite, 0xF0E442, 0x0072B2, 0x33DD77};
  EXPECT_EQ(kGroupColors, Expected);
  for (const TColor Color : Expected) {
    EXPECT_NE(Color, GrayOf(180));
    EXPECT_NE(Color, clGray);
    EXPECT_NE(Color, clRed);
    EXPECT_EQ(std::count(Expected.begin(), Expected.end(), Color), 1);
  }
  for (const int CellSize : {2, 3, 10}) {
    TRandom Rng = TRandom::FromSeed(5);
    TWorld World(Rng);
    TImageCanvas Image(kArea, kArea);
    World.SetupWorld(600, CellSize, cmNoCenter, kArea, kArea, TModel{5, {}, 1, mmNearby}, Image);
    std::array<int, 5> Seen{};
    for (const TAgent& Agent : World.Agents()) {
      // At cell size 3 the last column and row of the grid lie just beyond the image.
      if (Agent.PixelX >= kArea || Agent.PixelY >= kArea) continue;
      ASSERT_EQ(PixelAt(Image, Agent.PixelX, Agent.PixelY),
                kGroupColors[static_cast<std::size_t>(Agent.Group)])
          << "group " << Agent.Group << " at cell size " << CellSize;
      ++Seen[static_cast<std::size_t>(Agent.Group)];
    }
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 0), 0) << "every group placed";
  }
}

// Agents of either group with the same neighbourhood are judged each by its group's own
// threshold.
TEST_F(VariantFixture, EachGroupIsJudgedByItsOwnThreshold) {
  const struct {
    std::array<double, 2> Thresholds;
    bool ContentOf0;
    bool ContentOf1;
  } Cases[] = {
      {{37.5, 37.5}, true, true},  {{37.5, 50}, true, false}, {{50, 37.5}, false, true},
      {{50, 50}, false, false},    {{0, 100}, true, false},   {{37.5, 37.4}, true, true},
      {{37.6, 37.5}, false, true},
  };
  const auto Neighbourhood = [this](int Group, int X, int Y) {
    // 3 of the own group and 5 of the other among the eight: a share of 37.5 %.
    const auto Cells = Around(X, Y, 1);
    for (std::size_t K = 0; K < Cells.size(); ++K) {
      Place(K < 3 ? Group : 1 - Group, Cells[K].first, Cells[K].second);
    }
    return Place(Group, X, Y);
  };
  for (const auto& Case : Cases) {
    Build();
    const int Zero = Neighbourhood(0, 2, 2);
    const int One = Neighbourhood(1, 8, 8);
    World.EvaluateAgents(TThresholds::PerGroup({Case.Thresholds.begin(), Case.Thresholds.end()}));
    EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Zero)].Content, Case.ContentOf0)
        << Case.Thresholds[0] << ":" << Case.Thresholds[1];
    EXPECT_EQ(World.Agents()[static_cast<std::size_t>(One)].Content, Case.ContentOf1)
        << Case.Thresholds[0] << ":" << Case.Thresholds[1];
  }
}

TEST_F(VariantFixture, AThresholdForEachGroupOrNoStep) {
  Build(cmNoCenter, TModel{3, {}, 1, mmNearby});
  const int Agent = Place(2, 5, 5, false);
  const std::vector<double> TooFew = {37.5, 37.5};
  const std::vector<double> TooMany = {37.5, 37.5, 37.5, 37.5};
  EXPECT_THROW(World.DoStep(TThresholds::PerGroup(TooFew), Canvas), std::invalid_argument);
  EXPECT_THROW(World.DoStep(TThresholds::PerGroup(TooMany), Canvas), std::invalid_argument);
  EXPECT_EQ(World.StepCount(), 0);
  EXPECT_EQ(Rng.RealsDrawn + Rng.IntegersDrawn, 0) << "nothing moved";
  // The third group, alone: share 0, content only at its threshold 0.
  World.EvaluateAgents(TThresholds::PerGroup({100, 100, 0}));
  EXPECT_TRUE(World.Agents()[static_cast<std::size_t>(Agent)].Content);
  World.EvaluateAgents(TThresholds::PerGroup({0, 0, 12.5}));
  EXPECT_FALSE(World.Agents()[static_cast<std::size_t>(Agent)].Content);
}

// A neighbourhood of radius R is the (2R + 1)^2 - 1 cells around, across the torus's edges,
// and no cell beyond.
TEST_F(VariantFixture, TheRadiusDecidesWhichCellsAreNeighbours) {
  const struct {
    int Radius, X, Y;
  } Cases[] = {{1, 5, 5}, {2, 5, 5}, {3, 5, 5}, {2, 0, 0}, {3, 11, 1}, {2, 1, 10}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE("radius " + std::to_string(Case.Radius) + " at " + std::to_string(Case.X) + "," +
                 std::to_string(Case.Y));
    Build(cmNoCenter, TModel{2, {}, Case.Radius, mmNearby});
    const int Judged = Place(0, Case.X, Case.Y);
    const auto Inside = Around(Case.X, Case.Y, Case.Radius);
    // Every cell within the radius, one in three of the agent's group; none just beyond.
    int Same = 0;
    for (std::size_t K = 0; K < Inside.size(); ++K) {
      Place(K % 3 == 0 ? 0 : 1, Inside[K].first, Inside[K].second);
      Same += K % 3 == 0 ? 1 : 0;
    }
    const auto Ring = Around(Case.X, Case.Y, Case.Radius + 1);
    for (const auto& Cell : Ring) {
      if (std::find(Inside.begin(), Inside.end(), Cell) == Inside.end())
        Place(0, Cell.first, Cell.second);
    }
    const int Count = (2 * Case.Radius + 1) * (2 * Case.Radius + 1) - 1;
    ASSERT_EQ(static_cast<int>(Inside.size()), Count);
    World.CountNeighbours(Case.X, Case.Y);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].SameCount, Same);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].OtherCount, Count - Same);
    // The evaluating pass counts the same and judges the share of them.
    const double Share = 100.0 * Same / Count;
    World.EvaluateAgents(Share + 1e-9);
    EXPECT_FALSE(World.Agents()[static_cast<std::size_t>(Judged)].Content);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].SameCount, Same);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].OtherCount, Count - Same);
    World.EvaluateAgents(Share - 1e-9);
    EXPECT_TRUE(World.Agents()[static_cast<std::size_t>(Judged)].Content);
  }
}

TEST_F(VariantFixture, ARadius2AgentCountsTwentyFourNeighbours) {
  Build(cmNoCenter, TModel{2, {}, 2, mmNearby});
  const int Judged = Place(1, 5, 5);
  // 9 of its own group and 15 of the other: 37.5 %, the default threshold in eighths.
  const auto Cells = Around(5, 5, 2);
  for (std::size_t K = 0; K < Cells.size(); ++K) {
    Place(K < 9 ? 1 : 0, Cells[K].first, Cells[K].second);
  }
  World.EvaluateAgents(settings::ThresholdPercent(3));
  EXPECT_EQ(World.Cells()[5][5].SameCount + World.Cells()[5][5].OtherCount, 24);
  EXPECT_EQ(World.Cells()[5][5].SameCount, 9);
  EXPECT_TRUE(World.Agents()[static_cast<std::size_t>(Judged)].Content);
  World.EvaluateAgents(settings::ThresholdPercent(4));
  EXPECT_FALSE(World.Agents()[static_cast<std::size_t>(Judged)].Content);
}

// Moving anywhere: uniform positions over the whole grid, drawn as setup draws them, up to 100
// of them; after 100 occupied ones the agent shares the last.
TEST(MoveAnywhere, AnAgentLandsOnTheFirstFreePositionDrawnHoweverFar) {
  const struct {
    const char* Name;
    std::vector<std::pair<int, int>> Tries;  // positions drawn, in order
    std::pair<int, int> Landing;
    bool Shared;
  } Cases[] = {
      {"first free", {{150, 90}}, {150, 90}, false},
      {"after occupied ones", {{1, 1}, {0, 0}, {2, 0}, {100, 101}}, {100, 101}, false},
      {"all occupied", std::vector<std::pair<int, int>>(100, {1, 1}), {1, 1}, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScriptedRandom Rng;
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(0, 2, cmNoCenter, kArea, kArea, TModel{2, {}, 1, mmAnywhere}, Canvas);
    ASSERT_EQ(World.ColCount(), 202);
    const int Mover = World.PutAgent(0, 0, 0, false);
    World.PutAgent(1, 1, 1, true);
    World.PutAgent(1, 2, 0, true);
    for (const auto& [X, Y] : Case.Tries) Rng.AddPosition(X, Y);
    World.MoveAgents(Canvas);
    const TAgent& Agent = World.Agents()[static_cast<std::size_t>(Mover)];
    EXPECT_EQ(std::pair(Agent.GridX, Agent.GridY), Case.Landing);
    EXPECT_TRUE(Rng.Integers.empty()) << "every position scripted was drawn";
    EXPECT_EQ(Rng.RealsDrawn, 0) << "no heading";
    EXPECT_EQ(World.JumpCount(), 1);
    const TCell& Cell = World.Cells()[Case.Landing.first][Case.Landing.second];
    EXPECT_TRUE(Cell.Occupied);
    // A sharer registered after the mover is the one the cell names.
    EXPECT_EQ(Cell.AgentIndex, Case.Shared ? Mover + 1 : Mover);
    EXPECT_FALSE(World.Cells()[0][0].Occupied) << "the old cell is left";
    EXPECT_EQ(Case.Shared, Agent.GridX == 1 && Agent.GridY == 1);
  }
  // A heading reaches 11 cells at most; the first case lands 90 rows and 52 columns away.
  TScriptedRandom Rng;
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(0, 2, cmNoCenter, kArea, kArea, TModel{2, {}, 1, mmAnywhere}, Canvas);
  World.PutAgent(0, 0, 0, false);
  Rng.AddPosition(150, 90);
  World.MoveAgents(Canvas);
  EXPECT_GT(TorusDistance(World, World.Agents()[0], 0, 0), 11);
}

// In a world of the program's generator, discontented agents moving anywhere land farther away
// than any heading reaches; moving nearby, none does.
TEST(MoveAnywhere, DiscontentedAgentsLandBeyondTheReachOfAHeading) {
  for (const TMoveMode Move : {mmNearby, mmAnywhere}) {
    TRandom Rng = TRandom::FromSeed(3);
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(2000, 5, cmNoCenter, kArea, kArea, TModel{2, {}, 1, Move}, Canvas);
    std::vector<std::pair<int, int>> Before;
    for (const TAgent& Agent : World.Agents()) Before.emplace_back(Agent.GridX, Agent.GridY);
    World.DoStep(50, Canvas);  // every agent is discontented before its first evaluation
    int Far = 0;
    for (std::size_t K = 0; K < Before.size(); ++K) {
      Far += TorusDistance(World, World.Agents()[K], Before[K].first, Before[K].second) > 11;
    }
    if (Move == mmNearby)
      EXPECT_EQ(Far, 0);
    else
      EXPECT_GT(Far, 1500) << "on an 81 x 81 torus most cells are more than 11 away";
  }
}

TEST(SetupWorld, RejectsModelsOutsideTheirRangeAndKeepsTheWorld) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const TModel Bad[] = {
      TModel{1, {}, 1, mmNearby},
      TModel{6, {}, 1, mmNearby},
      TModel{2, {1, 2, 3}, 1, mmNearby},
      TModel{3, {1, 0, 1}, 1, mmNearby},
      TModel{2, {-1, 2}, 1, mmNearby},
      TModel{2, {1, kNaN}, 1, mmNearby},
      TModel{2, {1, kInfinity}, 1, mmNearby},
      TModel{2, {1e308, 1e308}, 1, mmNearby},
      TModel{2, {}, 0, mmNearby},
      TModel{2, {}, 4, mmNearby},
  };
  TRandom Rng = TRandom::FromSeed(1);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(50, 10, cmNoCenter, kArea, kArea, TModel{3, {}, 2, mmAnywhere}, Canvas);
  const std::vector<TAgent> Agents = World.Agents();
  for (const TModel& Model : Bad) {
    EXPECT_THROW(World.SetupWorld(10, 10, cmNoCenter, kArea, kArea, Model, Canvas),
                 std::invalid_argument)
        << Model.Groups << " groups, radius " << Model.NeighbourhoodRadius;
    EXPECT_EQ(World.Agents().size(), Agents.size());
    EXPECT_EQ(World.Model(), (TModel{3, {}, 2, mmAnywhere}));
  }
  EXPECT_THROW(World.PutAgent(3, 0, 0, false), std::invalid_argument) << "no group 3 of 3";
}

// The shares of each group are those of its agents alone, over the world's radius.
TEST_F(VariantFixture, StatisticsOfEachGroup) {
  Build(cmNoCenter, TModel{4, {}, 2, mmNearby});
  Place(0, 5, 5, true);  // sees B (2 away, within radius 2) and C: 1/2
  Place(0, 7, 5);        // B: sees A and C: 1/2
  Place(2, 6, 6, true);  // C: sees A and B, both of group 0: 0
  Place(1, 0, 0);        // D: alone, left out of the same-group mean; group 3 has nobody
  const TWorldStatistics Stats = MeasureWorld(World);
  EXPECT_EQ(Stats.Groups, 4);
  EXPECT_EQ(Stats.AgentsWithNeighbours, 3);
  EXPECT_DOUBLE_EQ(Stats.SameGroupShare, (0.5 + 0.5 + 0) / 3);
  EXPECT_DOUBLE_EQ(Stats.GroupSameGroupShare[0], 0.5);
  EXPECT_TRUE(std::isnan(Stats.GroupSameGroupShare[1])) << "its one agent has no neighbour";
  EXPECT_DOUBLE_EQ(Stats.GroupSameGroupShare[2], 0);
  EXPECT_TRUE(std::isnan(Stats.GroupSameGroupShare[3]));
  EXPECT_DOUBLE_EQ(Stats.ContentShare, 2.0 / 4);
  EXPECT_DOUBLE_EQ(Stats.GroupContentShare[0], 0.5);
  EXPECT_DOUBLE_EQ(Stats.GroupContentShare[1], 0);
  EXPECT_DOUBLE_EQ(Stats.GroupContentShare[2], 1);
  EXPECT_TRUE(std::isnan(Stats.GroupContentShare[3])) << "no agent of group 3";
}

// One type carries both kinds of threshold: one for every group, or one for each.
TEST(Thresholds, OneForEveryGroupOrOnePerGroup) {
  const TThresholds Classic;
  EXPECT_FALSE(Classic.IsPerGroup());
  EXPECT_EQ(Classic, TThresholds(37.5)) << "the default is 3/8";
  for (std::int32_t Group = 0; Group < settings::kGroupsMax; ++Group) {
    EXPECT_EQ(TThresholds(50).For(Group), 50);
  }
  const TThresholds Each = TThresholds::PerGroup({10, 20, 30});
  EXPECT_TRUE(Each.IsPerGroup());
  EXPECT_EQ(Each.Count(), 3);
  EXPECT_EQ(Each.For(2), 30);
  EXPECT_EQ(Each.Values(), (std::vector<double>{10, 20, 30}));
  // A list of one is the threshold of every group; equal values per group are still per group.
  EXPECT_EQ(TThresholds::PerGroup({50}), TThresholds(50));
  EXPECT_NE(TThresholds::PerGroup({50, 50}), TThresholds(50));
  EXPECT_NE(TThresholds::PerGroup({50, 50}), TThresholds::PerGroup({50, 50, 50}));
  EXPECT_THROW(TThresholds::PerGroup({}), std::invalid_argument);
  EXPECT_THROW(TThresholds::PerGroup(std::vector<double>(6, 50)), std::invalid_argument);
}
