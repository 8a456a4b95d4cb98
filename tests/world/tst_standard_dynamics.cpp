// The field's usual dynamics: random-order activation, at least N alike, bounded edges, the von
// Neumann neighbourhood, a density of agents and an upper bound, with hand-worked cases, the
// fast counting held to the plain one, and random-order runs held to an independent plain
// implementation written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HandBuiltWorld.h"
#include "Random.h"
#include "SameWorld.h"
#include "Statistics.h"
#include "World.h"

using namespace enclave;

namespace {

using DynamicsFixture = THandBuiltWorld;

// A step seed whose moments put agent First's turn before agent Second's.
std::uint64_t SeedPutting(std::uint32_t First, std::uint32_t Second) {
  std::uint64_t Seed = 0;
  while (!TurnsBefore(TurnMoment(Seed, First), First, TurnMoment(Seed, Second), Second)) ++Seed;
  return Seed;
}

TModel With(TEdges Edges, TNeighbourhood Shape, std::int32_t Radius = 1) {
  TModel Model;
  Model.Edges = Edges;
  Model.Neighbourhood = Shape;
  Model.NeighbourhoodRadius = Radius;
  return Model;
}

}  // namespace

// With every cell of the 12 x 12 grid taken, a cell's neighbours are all the cells its shape
// reaches: at a bounded grid's corner and border fewer, on a torus all of them.
TEST_F(DynamicsFixture, NeighboursOfACellByShapeAndEdges) {
  const struct {
    TEdges Edges;
    TNeighbourhood Shape;
    int Radius, X, Y, Neighbours;
  } Cases[] = {
      {edBounded, nbMoore, 1, 0, 0, 3},       {edBounded, nbVonNeumann, 1, 0, 0, 2},
      {edBounded, nbMoore, 1, 11, 11, 3},     {edBounded, nbVonNeumann, 1, 0, 11, 2},
      {edBounded, nbMoore, 1, 5, 0, 5},       {edBounded, nbVonNeumann, 1, 5, 0, 3},
      {edBounded, nbMoore, 1, 5, 5, 8},       {edBounded, nbVonNeumann, 1, 5, 5, 4},
      {edBounded, nbMoore, 2, 0, 0, 8},       {edBounded, nbVonNeumann, 2, 0, 0, 5},
      {edBounded, nbVonNeumann, 2, 5, 5, 12}, {edBounded, nbVonNeumann, 3, 5, 5, 24},
      {edWrap, nbMoore, 1, 0, 0, 8},          {edWrap, nbVonNeumann, 1, 0, 0, 4},
      {edWrap, nbVonNeumann, 2, 11, 0, 12},   {edWrap, nbVonNeumann, 3, 0, 11, 24},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Edges == edBounded ? "bounded " : "wrap ") +
                 (Case.Shape == nbMoore ? "Moore" : "von Neumann") + " radius " +
                 std::to_string(Case.Radius) + " at " + std::to_string(Case.X) + "," +
                 std::to_string(Case.Y));
    Build(cmNoCenter, With(Case.Edges, Case.Shape, Case.Radius));
    for (int Y = 0; Y < 12; ++Y) {
      for (int X = 0; X < 12; ++X) Place(0, X, Y);
    }
    World.CountNeighbours(Case.X, Case.Y);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].SameCount, Case.Neighbours);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].OtherCount, 0);
    // The evaluating pass counts the same.
    World.EvaluateAgents(37.5);
    EXPECT_EQ(World.Cells()[Case.X][Case.Y].SameCount, Case.Neighbours);
    // So does the measure: every agent's neighbours are all of its group.
    EXPECT_EQ(MeasureWorld(World).SameGroupShare, 1.0);
  }
}

// The evaluating pass's counting, by offsets away from the edges and by steps near them, gives
// what the plain counting of each position gives, on crowded random grids of every shape.
TEST(StandardDynamics, EvaluatingCountsAsCountNeighboursDoesForEveryShape) {
  for (const TEdges Edges : {edWrap, edBounded}) {
    for (const TNeighbourhood Shape : {nbMoore, nbVonNeumann}) {
      for (int Radius = 1; Radius <= 3; ++Radius) {
        SCOPED_TRACE(std::to_string(Edges) + " " + std::to_string(Shape) + " " +
                     std::to_string(Radius));
        TRandom Rng = TRandom::FromSeed(static_cast<std::uint64_t>(7 + Radius));
        TWorld World(Rng);
        TNullCanvas Canvas;
        TModel Model = With(Edges, Shape, Radius);
        Model.Groups = 3;
        World.SetupWorld(300, 10, cmNoCenter, 200, 160, Model, Canvas);
        World.EvaluateAgents(37.5);
        std::vector<std::pair<int, int>> Fast;
        for (int Y = 0; Y < World.RowCount(); ++Y) {
          for (int X = 0; X < World.ColCount(); ++X) {
            Fast.emplace_back(World.Cells()[X][Y].SameCount, World.Cells()[X][Y].OtherCount);
          }
        }
        int Checked = 0;
        for (int Y = 0; Y < World.RowCount(); ++Y) {
          for (int X = 0; X < World.ColCount(); ++X) {
            if (!World.Cells()[X][Y].Occupied) continue;
            World.CountNeighbours(X, Y);
            const auto& Expected = Fast[static_cast<std::size_t>(Y * World.ColCount() + X)];
            ASSERT_EQ(World.Cells()[X][Y].SameCount, Expected.first) << X << "," << Y;
            ASSERT_EQ(World.Cells()[X][Y].OtherCount, Expected.second) << X << "," << Y;
            ++Checked;
          }
        }
        EXPECT_GT(Checked, 200);
      }
    }
  }
}

// At least N alike judges the count of same-group neighbours, for every group or per group,
// whatever their share; an upper bound makes too alike a neighbourhood discontented, and at
// 100 % changes nothing.
TEST_F(DynamicsFixture, AtLeastNAlikeAndTheUpperBound) {
  const struct {
    std::vector<std::int32_t> MinAlike;
    double Threshold;
    double Upper;
    int Same;  // of the group-0 agent's eight neighbours, the rest of group 1
    bool Content;
  } Cases[] = {
      {{3}, 37.5, 100, 3, true},    {{4}, 37.5, 100, 3, false},    {{0}, 37.5, 100, 0, true},
      {{3, 8}, 37.5, 100, 3, true}, {{4, 0}, 37.5, 100, 3, false}, {{}, 37.5, 100, 3, true},
      {{}, 37.5, 100, 8, true},     {{}, 37.5, 87.5, 8, false},    {{}, 37.5, 87.5, 7, true},
      {{}, 0, 0, 0, true},          {{1}, 37.5, 50, 5, false},     {{1}, 37.5, 50, 4, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE("same " + std::to_string(Case.Same) + " upper " + std::to_string(Case.Upper));
    TModel Model;
    Model.MinAlike = Case.MinAlike;
    Model.UpperPercent = Case.Upper;
    Build(cmNoCenter, Model);
    const int Judged = Place(0, 5, 5);
    int K = 0;
    for (int DY = -1; DY <= 1; ++DY) {
      for (int DX = -1; DX <= 1; ++DX) {
        if (DX == 0 && DY == 0) continue;
        Place(K++ < Case.Same ? 0 : 1, 5 + DX, 5 + DY);
      }
    }
    World.EvaluateAgents(Case.Threshold);
    EXPECT_EQ(World.Agents()[static_cast<std::size_t>(Judged)].Content, Case.Content);
  }
}

// At least 0 alike: everyone is content, alone or not, in either activation.
TEST(StandardDynamics, AtLeastZeroAlikeContentsEveryone) {
  for (const TActivation Activation : {acPasses, acRandomOrder}) {
    TRandom Rng = TRandom::FromSeed(3);
    TWorld World(Rng);
    TNullCanvas Canvas;
    TModel Model;
    Model.MinAlike = {0};
    Model.Activation = Activation;
    Model.Groups = 3;
    World.SetupWorld(900, 10, cmNoCenter, 404, 404, Model, Canvas);
    World.DoStep(100.0, Canvas);
    World.DoStep(100.0, Canvas);
    EXPECT_EQ(MeasureWorld(World).ContentShare, 1.0);
    EXPECT_EQ(World.JumpCount(), 0);
  }
}

// An upper bound of 100 % is no bound: a world with it runs as one without.
TEST(StandardDynamics, AnUpperBoundOfAHundredPercentChangesNothing) {
  for (const bool Bounded : {false, true}) {
    TModel Model;
    if (Bounded) Model.Edges = edBounded;
    TModel Upper = Model;
    Upper.UpperPercent = 100;
    TModel Below = Model;
    Below.UpperPercent = 99.9;
    const auto Run = [](const TModel& With) {
      TRandom Rng = TRandom::FromSeed(11);
      TWorld World(Rng);
      TNullCanvas Canvas;
      World.SetupWorld(1200, 10, cmNoCenter, 404, 404, With, Canvas);
      for (int Step = 0; Step < 10; ++Step) World.DoStep(37.5, Canvas);
      std::vector<std::int32_t> Places;
      for (const TAgent& Agent : World.Agents()) {
        Places.push_back(Agent.GridX);
        Places.push_back(Agent.GridY);
      }
      return Places;
    };
    EXPECT_EQ(Run(Upper), Run(Model));
    // A bound just below makes agents among their own alone move, so the check can fail.
    EXPECT_NE(Run(Below), Run(Model));
  }
}

// A density gives Round(density x cells) agents, whatever the agent count passed.
TEST(StandardDynamics, ADensityGivesTheAgentsItPromises) {
  const struct {
    double Density;
    int Area, CellSize;
    std::size_t Agents;
  } Cases[] = {
      {0.625, 400, 10, 1000},                      // 40 x 40
      {0.8, 1000, 10, 8000},                       // 100 x 100
      {1.0, 120, 10, 144},    {0.3, 120, 10, 43},  // 43.2
      {0.5, 404, 10, 800},    {0.001, 120, 10, 0},
  };
  for (const auto& Case : Cases) {
    TRandom Rng = TRandom::FromSeed(5);
    TWorld World(Rng);
    TNullCanvas Canvas;
    TModel Model;
    Model.Density = Case.Density;
    World.SetupWorld(1200, Case.CellSize, cmNoCenter, Case.Area, Case.Area, Model, Canvas);
    EXPECT_EQ(World.Agents().size(), Case.Agents) << Case.Density;
    // Below full, every agent finds a cell of its own.
    EXPECT_EQ(MeasureWorld(World).SharedCells, 0) << Case.Density;
  }
}

// Random order: each agent takes one turn, in the order of the moments the step's seed gives,
// and judges the grid as the earlier turns left it. Two lone agents of one group that need one
// alike neighbour: whichever goes first moves next to the other, which is then content and
// stays.
TEST_F(DynamicsFixture, RandomOrderMovesEachAgentAtMostOnceAndLaterOnesSeeEarlierMoves) {
  const struct {
    int Mover;  // the agent whose moment comes first
    int ToX, ToY;
  } Cases[] = {{0, 6, 7}, {1, 1, 0}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE("agent " + std::to_string(Case.Mover) + " first");
    TModel Model;
    Model.Activation = acRandomOrder;
    Model.MinAlike = {1};
    Model.Move = mmAnywhere;
    Build(cmNoCenter, Model);
    const int A = Place(0, 0, 0);
    const int B = Place(0, 6, 6);
    Rng.Words.push_back(Case.Mover == A ? SeedPutting(0, 1) : SeedPutting(1, 0));
    // The move's first try, the cell at (ToX, ToY) of the 12 x 12 grid, and the second of the
    // same draw, which is not needed.
    Rng.Integers.push_back(Case.ToY * 12 + Case.ToX);
    Rng.Integers.push_back(0);
    World.DoStep(37.5, Canvas);
    // The script holds the draws for one move only: a second move would run out of them.
    EXPECT_TRUE(Rng.Integers.empty());
    EXPECT_TRUE(Rng.Words.empty());
    EXPECT_EQ(Rng.RealsDrawn, 0);
    EXPECT_EQ(World.JumpCount(), 1);
    const TAgent& Mover = World.Agents()[static_cast<std::size_t>(Case.Mover)];
    const TAgent& Stayer = World.Agents()[static_cast<std::size_t>(Case.Mover == A ? B : A)];
    EXPECT_EQ(std::make_pair(Mover.GridX, Mover.GridY), std::make_pair(Case.ToX, Case.ToY));
    EXPECT_FALSE(Mover.Content) << "judged before it moved";
    EXPECT_TRUE(Stayer.Content) << "saw the mover beside it";
    EXPECT_EQ(std::make_pair(Stayer.GridX, Stayer.GridY),
              Case.Mover == A ? std::make_pair(6, 6) : std::make_pair(0, 0));
  }
}

// On a bounded grid a heading off the grid fails as a taken cell does; when the last one tried
// leaves the grid, the agent stays where it stands.
TEST_F(DynamicsFixture, OnABoundedGridAMoveOffTheGridFails) {
  for (const bool Lands : {true, false}) {
    TModel Model;
    Model.Activation = acRandomOrder;
    Model.Edges = edBounded;
    Build(cmNoCenter, Model);
    const int Agent = Place(0, 0, 0);
    Place(1, 3, 2);                          // a taken cell on the grid fails as well
    Rng.Words.push_back(SeedPutting(0, 1));  // the first agent's turn first
    Rng.AddHeading(3, 2);
    for (int Try = 1; Try < 99; ++Try) Rng.AddHeading(-1, 4);
    if (Lands)
      Rng.AddHeading(2, 3);
    else
      Rng.AddHeading(4, -2);
    // The other agent, alone, moves too; its heading off the grid keeps it in place.
    for (int Try = 0; Try < 100; ++Try) Rng.AddHeading(10, 0);
    World.DoStep(37.5, Canvas);
    const TAgent& Moved = World.Agents()[static_cast<std::size_t>(Agent)];
    EXPECT_EQ(std::make_pair(Moved.GridX, Moved.GridY),
              Lands ? std::make_pair(2, 3) : std::make_pair(0, 0));
    EXPECT_EQ(World.JumpCount(), Lands ? 1 : 0);
    EXPECT_TRUE(Rng.Reals.empty());
  }
}

namespace {

// The comparison's small case written plainly and apart from the world: 40 x 40 bounded cells,
// 1000 agents of two groups on distinct random cells; every step each agent once in a fresh
// random order counts its alike among the eight cells around and, with fewer than 3, moves to
// a uniformly random empty cell. Returns the mean over agents with an occupied neighbour cell
// of the share of alike ones among them, after 20 steps.
double PlainSmallCase(std::mt19937_64& Gen) {
  constexpr int kSide = 40;
  constexpr int kAgents = 1000;
  std::vector<int> Grid(kSide * kSide, -1);  // group, -1 for empty
  std::vector<std::pair<int, int>> Where(kAgents);
  std::vector<int> Group(kAgents);
  std::vector<int> Cells(kSide * kSide);
  for (int K = 0; K < kSide * kSide; ++K) Cells[static_cast<std::size_t>(K)] = K;
  std::shuffle(Cells.begin(), Cells.end(), Gen);
  std::uniform_int_distribution<int> Coin(0, 1);
  for (int A = 0; A < kAgents; ++A) {
    const int Cell = Cells[static_cast<std::size_t>(A)];
    Where[static_cast<std::size_t>(A)] = {Cell % kSide, Cell / kSide};
    Group[static_cast<std::size_t>(A)] = Coin(Gen);
    Grid[static_cast<std::size_t>(Cell)] = Group[static_cast<std::size_t>(A)];
  }
  std::vector<int> Empty(Cells.begin() + kAgents, Cells.end());
  const auto Around = [&Grid](int X, int Y, int Own, int& Same, int& Occupied) {
    Same = Occupied = 0;
    for (int NY = std::max(0, Y - 1); NY <= std::min(kSide - 1, Y + 1); ++NY) {
      for (int NX = std::max(0, X - 1); NX <= std::min(kSide - 1, X + 1); ++NX) {
        if (NX == X && NY == Y) continue;
        const int G = Grid[static_cast<std::size_t>(NY * kSide + NX)];
        Occupied += G >= 0;
        Same += G == Own;
      }
    }
  };
  std::vector<int> Order(kAgents);
  for (int A = 0; A < kAgents; ++A) Order[static_cast<std::size_t>(A)] = A;
  for (int Step = 0; Step < 20; ++Step) {
    std::shuffle(Order.begin(), Order.end(), Gen);
    for (const int A : Order) {
      auto& [X, Y] = Where[static_cast<std::size_t>(A)];
      int Same = 0;
      int Occupied = 0;
      Around(X, Y, Group[static_cast<std::size_t>(A)], Same, Occupied);
      if (Same >= 3) continue;
      // A uniform pick among the empty cells, whose place in the list the vacated cell takes.
      int& Pick = Empty[std::uniform_int_distribution<std::size_t>(0, Empty.size() - 1)(Gen)];
      const int To = Pick;
      Pick = Y * kSide + X;
      Grid[static_cast<std::size_t>(Y * kSide + X)] = -1;
      X = To % kSide;
      Y = To / kSide;
      Grid[static_cast<std::size_t>(To)] = Group[static_cast<std::size_t>(A)];
    }
  }
  double Sum = 0;
  int Counted = 0;
  for (int A = 0; A < kAgents; ++A) {
    const auto [X, Y] = Where[static_cast<std::size_t>(A)];
    int Same = 0;
    int Occupied = 0;
    Around(X, Y, Group[static_cast<std::size_t>(A)], Same, Occupied);
    if (Occupied == 0) continue;
    Sum += static_cast<double>(Same) / Occupied;
    ++Counted;
  }
  return Sum / Counted;
}

struct TMeanAndError {
  double Mean = 0;
  double Error = 0;  // standard error of the mean
};

TMeanAndError MeanOf(const std::vector<double>& Values) {
  double Sum = 0;
  for (const double V : Values) Sum += V;
  const double Mean = Sum / static_cast<double>(Values.size());
  double Squares = 0;
  for (const double V : Values) Squares += (V - Mean) * (V - Mean);
  const auto N = static_cast<double>(Values.size());
  return {Mean, std::sqrt(Squares / (N - 1) / N)};
}

}  // namespace

// Random-order runs of the small case reach the mean share of alike neighbours that the plain
// implementation reaches, within sampling error (four standard errors of the difference: a
// false alarm about once in 16,000 runs of the test).
TEST(StandardDynamics, RandomOrderRunsMatchAPlainImplementation) {
  constexpr int kRuns = 300;
  TModel Model;
  Model.Activation = acRandomOrder;
  Model.Edges = edBounded;
  Model.MinAlike = {3};
  Model.Move = mmAnywhere;
  Model.Density = 0.625;
  std::vector<double> Ours;
  std::vector<double> Plain;
  std::vector<double> Before;
  std::mt19937_64 Gen(2024);
  for (int Run = 0; Run < kRuns; ++Run) {
    TRandom Rng = TRandom::FromSeed(static_cast<std::uint64_t>(1000 + Run));
    TWorld World(Rng);
    TNullCanvas Canvas;
    World.SetupWorld(0, 10, cmNoCenter, 400, 400, Model, Canvas);
    ASSERT_EQ(World.Agents().size(), 1000u);
    if (Run < 30) Before.push_back(MeasureWorld(World).SameGroupShare);
    for (int Step = 0; Step < 20; ++Step) World.DoStep(37.5, Canvas);
    Ours.push_back(MeasureWorld(World).SameGroupShare);
    Plain.push_back(PlainSmallCase(Gen));
  }
  const TMeanAndError A = MeanOf(Ours);
  const TMeanAndError B = MeanOf(Plain);
  const double Error = std::sqrt(A.Error * A.Error + B.Error * B.Error);
  EXPECT_LT(std::abs(A.Mean - B.Mean), 4 * Error) << A.Mean << " vs " << B.Mean;
  // The runs segregate, so the check compares more than the starting mix.
  EXPECT_GT(A.Mean, MeanOf(Before).Mean + 0.2);
}

// Random order keeps every cell's neighbour counts as agents move instead of counting at each
// turn. Two worlds from one seed, one counting afresh, must stay the same step by step for
// every shape, edge, radius and rule, also where agents share cells, where a step's moves go
// to cells nearby, and after the grid was changed by hand between steps.
TEST(StandardDynamics, KeptCountsRunAsCountingAfresh) {
  const struct {
    const char* Name;
    TEdges Edges;
    TNeighbourhood Shape;
    int Radius;
    std::vector<std::int32_t> MinAlike;
    double Threshold, Upper;
    TMoveMode Move;
    int Groups;
    int Agents, Side;  // Side in cells of 10 pixels
    double Density;
  } Cases[] = {
      {"small case", edBounded, nbMoore, 1, {3}, 37.5, 100, mmAnywhere, 2, 0, 40, 0.625},
      {"large case", edBounded, nbMoore, 2, {8}, 37.5, 100, mmAnywhere, 2, 0, 60, 0.8},
      {"torus, share", edWrap, nbMoore, 1, {}, 50, 100, mmAnywhere, 2, 0, 30, 0.7},
      {"torus, radius 2, nearby", edWrap, nbMoore, 2, {}, 45, 100, mmNearby, 3, 500, 30, 0},
      {"torus, radius 3, per group",
       edWrap,
       nbMoore,
       3,
       {10, 14, 12},
       0,
       100,
       mmAnywhere,
       3,
       0,
       25,
       0.75},
      {"bounded diamond, nearby", edBounded, nbVonNeumann, 1, {2}, 0, 100, mmNearby, 2, 0, 30, 0.6},
      {"torus diamond 2, upper", edWrap, nbVonNeumann, 2, {}, 40, 80, mmAnywhere, 4, 0, 30, 0.8},
      {"bounded diamond 3", edBounded, nbVonNeumann, 3, {8}, 0, 85, mmAnywhere, 2, 0, 20, 0.8},
      {"bounded square 3, share", edBounded, nbMoore, 3, {}, 60, 95, mmNearby, 5, 0, 20, 0.85},
      // More agents than cells: some share a cell, whose mark names the last one registered.
      {"crowded, shared cells", edWrap, nbMoore, 1, {}, 50, 100, mmAnywhere, 2, 170, 12, 0},
      {"crowded bounded", edBounded, nbVonNeumann, 2, {3}, 0, 100, mmNearby, 3, 170, 12, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TModel Model = With(Case.Edges, Case.Shape, Case.Radius);
    Model.Activation = acRandomOrder;
    Model.MinAlike = Case.MinAlike;
    Model.UpperPercent = Case.Upper;
    Model.Move = Case.Move;
    Model.Groups = Case.Groups;
    Model.Density = Case.Density;
    TRandom KeptRng = TRandom::FromSeed(31);
    TRandom PlainRng = TRandom::FromSeed(31);
    TWorld Kept(KeptRng);
    TWorld Plain(PlainRng);
    Plain.SetPlainCounting(true);
    TNullCanvas Canvas;
    const int Area = Case.Side * 10;
    Kept.SetupWorld(Case.Agents, 10, cmNoCenter, Area, Area, Model, Canvas);
    Plain.SetupWorld(Case.Agents, 10, cmNoCenter, Area, Area, Model, Canvas);
    std::int64_t Jumps = 0;
    for (int Step = 0; Step < 12; ++Step) {
      SCOPED_TRACE("step " + std::to_string(Step));
      if (Step == 6) {
        // By hand, between steps: a row of cells freed and an agent put down.
        for (int X = 0; X < Kept.ColCount(); X += 2) {
          Kept.SetOccupied(X, 3, false);
          Plain.SetOccupied(X, 3, false);
        }
        Kept.PutAgent(1, 0, 0, false);
        Plain.PutAgent(1, 0, 0, false);
      }
      Kept.DoStep(Case.Threshold, Canvas);
      Plain.DoStep(Case.Threshold, Canvas);
      ASSERT_TRUE(Kept.CountsKept());
      ASSERT_FALSE(Plain.CountsKept());
      ASSERT_EQ(Kept.JumpCount(), Plain.JumpCount());
      Jumps += Kept.JumpCount();
      ASSERT_NO_FATAL_FAILURE(ExpectSameWorld(Kept, Plain));
      const TWorldStatistics A = MeasureWorld(Kept);
      const TWorldStatistics B = MeasureWorld(Plain);
      ASSERT_EQ(A.SameGroupShare, B.SameGroupShare);
      ASSERT_EQ(A.ContentShare, B.ContentShare);
    }
    // The runs move agents, so the kept counts were put to work.
    EXPECT_GT(Jumps, 20);
  }
}
