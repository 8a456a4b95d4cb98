#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingRandom.h"
#include "HandBuiltWorld.h"
#include "ImageCanvas.h"
#include "RecordingCanvas.h"
#include "SameWorld.h"
#include "World.h"
#include "WorldPrinters.h"

using namespace enclave;

namespace {

struct PathCase {
  const char* Name;
  int Agents, CellSize;
  TCenterMode Mode;
  double Threshold;
  TModel Model{};
  std::vector<double> GroupThresholds{};  // one per group instead of Threshold
};

void PrintTo(const PathCase& Case, std::ostream* Out) { *Out << Case.Name; }

template <class Canvas>
void StepOnce(TWorld& World, const PathCase& Case, Canvas& Surface) {
  World.DoStep(Case.GroupThresholds.empty() ? TThresholds(Case.Threshold)
                                            : TThresholds::PerGroup(Case.GroupThresholds),
               Surface);
}

class Paths : public testing::TestWithParam<PathCase> {};

// Paints every figure on the image as soon as it is drawn, with nothing left pending.
class TEagerImage final : public TCanvas {
 public:
  explicit TEagerImage(TImageCanvas& Image) : Image_(&Image) {}
  void SetPenWidth(int Width) override { Image_->SetPenWidth(Width); }
  void SetPenColor(TColor Color) override { Image_->SetPenColor(Color); }
  void SetBrushColor(TColor Color) override { Image_->SetBrushColor(Color); }
  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    Image_->Rectangle(X1, Y1, X2, Y2);
    Image_->Flush();
  }
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    Image_->Ellipse(X1, Y1, X2, Y2);
    Image_->Flush();
  }

 private:
  TImageCanvas* Image_;
};

}  // namespace

// The world built on the program's generator and painting on the image directly must draw,
// move and paint exactly as one that reaches both through their plain interfaces and has
// every figure painted at once, where the image would drop the figures painted over.
TEST_P(Paths, InterfacesAndConcreteTypesGiveTheSameWorld) {
  constexpr int kArea = 404;
  const PathCase& Case = GetParam();

  TRandom FastRng = TRandom::FromSeed(77);
  TWorld Fast(FastRng);
  TImageCanvas FastImage(kArea, kArea);

  TRandom InnerRng = TRandom::FromSeed(77);
  TForwardingRandom PlainRng(InnerRng);
  TWorld Plain(PlainRng);
  TImageCanvas PlainImage(kArea, kArea);
  TEagerImage Eager(PlainImage);
  TRecordingCanvas Recorder(Eager);
  TCanvas& PlainCanvas = Recorder;

  Fast.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, Case.Model, FastImage);
  Plain.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, Case.Model, PlainCanvas);
  for (int Step = 0; Step < 12; ++Step) {
    // Read the changes after every step, as the window does: in crowded worlds that turns on
    // the noting of figures, so that painted-over ones are dropped.
    FastImage.TakeChangedBoxes();
    StepOnce(Fast, Case, FastImage);
    Recorder.Calls.clear();  // only the image matters here
    StepOnce(Plain, Case, PlainCanvas);
  }
  ExpectSameWorld(Fast, Plain);
  EXPECT_EQ(
      std::memcmp(FastImage.Pixels(), PlainImage.Pixels(), sizeof(std::uint32_t) * kArea * kArea),
      0);
  EXPECT_EQ(FastRng.Real(), InnerRng.Real()) << "both took the same number of draws";
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, Paths,
    testing::Values(PathCase{"default", 1200, 10, cmNoCenter, 37.5},
                    PathCase{"crammed", 10000, 10, cmNoCenter, 37.5},
                    PathCase{"oneCenter", 2000, 8, cmOneCenter, 50},
                    PathCase{"tenCenters", 3000, 5, cmTenCenters, 62.5},
                    PathCase{"smallCells", 10000, 2, cmNoCenter, 75},
                    PathCase{"oddCells", 800, 3, cmOneCenter, 25},
                    // Squares overlapping their neighbours by a pixel, painted lazily.
                    PathCase{"overlapping7", 1500, 7, cmTenCenters, 50},
                    PathCase{"overlapping11", 1000, 11, cmOneCenter, 37.5},
                    PathCase{"crammedGaps9", 10000, 9, cmTenCenters, 50},
                    PathCase{"crammedOverlapping11", 10000, 11, cmNoCenter, 37.5},
                    // The model's variants: each its own loop, on both paths.
                    PathCase{"threeGroupsRadius2", 2000, 5, cmOneCenter, 40, {3, {}, 2}},
                    PathCase{"fiveGroupsAnywhere", 3000, 5, cmNoCenter, 50,
                             TModel{5, {1, 2, 3, 2, 1}, 1, mmAnywhere}},
                    PathCase{"crammedAnywhere", 10000, 10, cmTenCenters, 37.5,
                             TModel{2, {}, 1, mmAnywhere}},
                    PathCase{"radius3PerGroup",
                             1500,
                             8,
                             cmTenCenters,
                             0,
                             TModel{2, {70, 30}, 3, mmNearby},
                             {30, 60}},
                    // Random order: its turns by the moments and its tries two from a draw, on a
                    // grid with room and on a full one where every try fails; and its moves
                    // nearby.
                    PathCase{"randomOrderAnywhere", 2500, 5, cmNoCenter, 0,
                             TModel{2, {}, 1, mmAnywhere, acRandomOrder, {3}, edBounded}},
                    PathCase{"randomOrderFull", 10000, 10, cmNoCenter, 62.5,
                             TModel{3, {}, 2, mmAnywhere, acRandomOrder}},
                    PathCase{"randomOrderNearby", 3000, 5, cmOneCenter, 50,
                             TModel{2, {}, 1, mmNearby, acRandomOrder}}),
    [](const testing::TestParamInfo<PathCase>& Info) { return std::string(Info.param.Name); });

// A move anywhere in random order reads two draws' tries ahead; where a half of either could
// be one of the values RandomPair draws again, it must fall back and draw as RandomPair does.
// The step's first draw seeds its order and its first seek reads the next two: each case puts
// a biased half into one of those, in the first agent's try or in the second draw it only
// reads, and the world must move and draw exactly as through the plain interfaces.
TEST(Paths, ReadingTriesAheadDrawsAgainAsRandomPairDoes) {
  constexpr int kArea = 404;  // 40 x 40 cells
  constexpr std::uint64_t kCells = 1600;
  constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;
  constexpr auto kBiasedBelow = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % kCells);
  const TModel Model{2, {}, 1, mmAnywhere, acRandomOrder, {3}, edBounded};
  const auto Biased = [&](std::uint64_t Output) {
    return static_cast<std::uint32_t>((Output >> 32) * kCells) < kBiasedBelow ||
           static_cast<std::uint32_t>((Output & 0xFFFFFFFFu) * kCells) < kBiasedBelow;
  };
  for (const std::uint64_t Ahead : {std::uint64_t{1}, std::uint64_t{2}}) {
    // A state whose output Ahead draws after the seed's is biased.
    std::uint64_t State = 0;
    while (!Biased(SplitMix64(State + Ahead * kGamma))) ++State;
    SCOPED_TRACE(testing::Message() << "biased draw " << Ahead << " at state " << State);

    TRandom FastRng = TRandom::FromSeed(5);
    TWorld Fast(FastRng);
    TRandom InnerRng = TRandom::FromSeed(5);
    TForwardingRandom PlainRng(InnerRng);
    TWorld Plain(PlainRng);
    TNullCanvas FastSurface;
    TNullCanvas PlainSurface;
    TCanvas& PlainCanvas = PlainSurface;
    Fast.SetupWorld(1000, 10, cmNoCenter, kArea, kArea, Model, FastSurface);
    Plain.SetupWorld(1000, 10, cmNoCenter, kArea, kArea, Model, PlainCanvas);
    FastRng.Seed(State);
    InnerRng.Seed(State);
    Fast.DoStep(TThresholds(0), FastSurface);
    Plain.DoStep(TThresholds(0), PlainCanvas);
    EXPECT_GT(Fast.JumpCount(), 0);
    ExpectSameWorld(Fast, Plain);
    EXPECT_EQ(FastRng.Real(), InnerRng.Real()) << "both took the same number of draws";
  }
}

// The fold tables SeekFreeCell reads must fold every position within one grid size of the
// grid exactly as WrapPosition does, on square and oblong grids, the smallest included.
TEST(TGrid, FoldTablesFoldAsWrapPositionDoes) {
  const std::pair<int, int> Sizes[] = {{12, 12}, {40, 30}, {13, 50}, {202, 202}};
  for (const auto& [Cols, Rows] : Sizes) {
    TGrid Grid;
    Grid.Reset(Cols, Rows);
    for (int X = -Cols; X < 2 * Cols; ++X) {
      int Column = X, Row = 0;
      Grid.WrapPosition(Column, Row);
      ASSERT_EQ(Grid.FoldedColumns()[X], Column) << "column " << X << " of " << Cols;
    }
    for (int Y = -Rows; Y < 2 * Rows; ++Y) {
      int Column = 0, Row = Y;
      Grid.WrapPosition(Column, Row);
      ASSERT_EQ(static_cast<std::size_t>(Grid.FoldedRowStarts()[Y]), Grid.IndexOf(0, Row))
          << "row " << Y << " of " << Rows;
    }
  }
}

// A move anywhere in random order finds its cell's row by RowOf: it must divide exactly on
// every width, for every cell of the grid and far beyond, up to where Index * width reaches
// 2^64, where the multiplication is no longer exact.
TEST(TGrid, RowOfDividesExactly) {
  for (const std::int32_t Cols : {12, 13, 40, 64, 100, 333, 4096, 49999, 50000}) {
    TGrid Grid;
    Grid.Reset(Cols, 12);
    const auto Width = static_cast<std::uint64_t>(Cols);
    for (std::uint64_t Index = 0; Index < 5000; ++Index) {
      ASSERT_EQ(Grid.RowOf(Index), static_cast<std::int32_t>(Index / Width))
          << Index << " / " << Cols;
    }
    // Around every multiple of the width in a range far past any grid's cells, and at the top
    // of the 32-bit range.
    for (std::uint64_t Row = 0; Row < 100000; Row += 7) {
      const std::uint64_t Start = (std::uint64_t{1} << 31) / Width * Width + Row * Width;
      for (const std::uint64_t Index : {Start - 1, Start, Start + 1, Start + Width - 1}) {
        ASSERT_EQ(static_cast<std::uint64_t>(Grid.RowOf(Index)), Index / Width)
            << Index << " / " << Cols;
      }
    }
  }
}

namespace {

void ExpectTakenFollowsOccupied(const TWorld& World, const std::string& When) {
  const std::vector<TCell>& All = World.Cells().All();
  for (std::size_t I = 0; I < All.size(); ++I) {
    ASSERT_EQ(World.Cells().Taken()[I], All[I].Occupied ? 1 : 0) << "cell " << I << " " << When;
  }
}

}  // namespace

// The occupancy bytes SeekFreeCell tests must say what the cells' Occupied says after every
// change: setup, each pass of a step (moves, registrations, drifts), arranging by hand, and a
// new setup over an old world.
TEST(TGrid, TakenBytesFollowOccupied) {
  const PathCase Cases[] = {{"crammed", 10000, 10, cmNoCenter, 37.5},
                            {"oneCenter", 2000, 8, cmOneCenter, 50},
                            {"tenCenters", 3000, 5, cmTenCenters, 62.5}};
  TRandom Rng = TRandom::FromSeed(78);
  TWorld World(Rng);
  TNullCanvas Canvas;
  for (const PathCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    World.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, 404, 404, Canvas);
    ExpectTakenFollowsOccupied(World, "after setup");
    for (int Step = 0; Step < 5; ++Step) {
      World.MoveAgents(Canvas);
      ExpectTakenFollowsOccupied(World, "after MoveAgents");
      World.EvaluateAgents(Case.Threshold);
      World.DriftToCenters(Canvas);
      ExpectTakenFollowsOccupied(World, "after DriftToCenters");
    }
  }
  World.SetupWorld(0, 20, cmNoCenter, 240, 240, Canvas);
  World.PutAgent(1, 3, 4, false);
  World.PutAgent(0, 11, 11, true);
  World.SetOccupied(3, 4, false);
  World.SetOccupied(0, 0, true);
  ExpectTakenFollowsOccupied(World, "after arranging by hand");
}

namespace {

void ExpectCopiesFollowCells(const TWorld& World, const std::string& When) {
  const std::vector<TCell>& All = World.Cells().All();
  for (std::size_t I = 0; I < All.size(); ++I) {
    const int Mark = All[I].Occupied ? All[I].State + 1 : 0;
    ASSERT_EQ(World.Cells().Marks()[I], Mark) << "cell " << I << " " << When;
    ASSERT_EQ(World.Cells().Residents()[I], All[I].AgentIndex) << "cell " << I << " " << When;
  }
}

}  // namespace

// The marks and agent indices the step reads instead of the cells must follow every change
// of the cells: setup, each pass (moves, shared cells, registrations, drifts), every group of
// five and the move anywhere, arranging by hand, a kept state put back over a world that went
// on, and a new setup over an old world.
TEST(TGrid, CompactCopiesFollowTheCells) {
  const PathCase Cases[] = {
      {"crammed", 10000, 10, cmNoCenter, 37.5},
      {"tenCenters", 3000, 5, cmTenCenters, 62.5},
      {"fiveGroupsAnywhere", 3000, 5, cmOneCenter, 50, {5, {}, 1, mmAnywhere}},
      {"radius2", 3000, 5, cmNoCenter, 50, {3, {1, 2, 3}, 2}}};
  TRandom Rng = TRandom::FromSeed(79);
  TWorld World(Rng);
  TNullCanvas Canvas;
  for (const PathCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    World.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, 404, 404, Case.Model, Canvas);
    ExpectCopiesFollowCells(World, "after setup");
    const std::vector<TCell> KeptCells = World.Cells().All();
    const std::vector<TAgent> KeptAgents = World.Agents();
    for (int Step = 0; Step < 4; ++Step) {
      World.MoveAgents(Canvas);
      ExpectCopiesFollowCells(World, "after MoveAgents");
      World.EvaluateAgents(Case.Threshold);
      World.DriftToCenters(Canvas);
      ExpectCopiesFollowCells(World, "after DriftToCenters");
    }
    World.RestoreState(KeptCells, KeptAgents, 0, 0, 0);
    ExpectCopiesFollowCells(World, "after RestoreState");
    World.DoStep(Case.Threshold, Canvas);
    ExpectCopiesFollowCells(World, "after a step from the restored state");
  }
  World.SetupWorld(0, 20, cmNoCenter, 240, 240, TModel{3, {}, 1, mmNearby}, Canvas);
  World.PutAgent(2, 3, 4, false);
  World.PutAgent(0, 11, 11, true);
  World.PutAgent(1, 11, 11, true);  // a sharer names the cell after the first
  World.SetOccupied(3, 4, false);
  World.SetOccupied(5, 5, true);  // occupied with the State a fresh cell has
  World.SetOccupied(3, 4, true);  // again, with the group it kept
  ExpectCopiesFollowCells(World, "after arranging by hand");
}

// The step skips the tries of an agent whose whole reach (-10 .. 11 cells on each axis) is
// taken, since every one of them fails: one free cell anywhere in the reach must stop that,
// one just outside must not, and a reach across the side edges is left to the tries.
TEST(TGrid, ReachIsFullOnlyWhenEveryCellInItIsTaken) {
  const struct {
    const char* Name;
    int X, Y;                               // the agent's cell
    std::vector<std::pair<int, int>> Free;  // cells left free
    bool Full;
  } Cases[] = {
      {"allTaken", 20, 20, {}, true},
      {"freeAtTopLeft", 20, 20, {{10, 10}}, false},
      {"freeAtBottomRight", 20, 20, {{31, 31}}, false},
      {"freeAtTopRight", 20, 20, {{31, 10}}, false},
      {"freeInTheMiddleRow", 20, 20, {{25, 20}}, false},
      {"freeOwnCell", 20, 20, {{20, 20}}, false},
      {"freeJustLeft", 20, 20, {{9, 20}}, true},
      {"freeJustRight", 20, 20, {{32, 20}}, true},
      {"freeJustAbove", 20, 20, {{20, 9}}, true},
      {"freeJustBelow", 20, 20, {{20, 32}}, true},
      {"freeAcrossTheTopEdge", 20, 2, {{15, 32}}, false},  // row 2 - 10 folds to 32
      {"allTakenAcrossTheTopEdge", 20, 2, {{15, 31}}, true},
      {"nearTheLeftEdge", 9, 20, {}, false},
      {"nearTheRightEdge", 29, 20, {}, false},
      {"lastColumnsInside", 10, 20, {}, true},
      {"lastColumnsInsideRight", 28, 20, {}, true},
  };
  TRandom Rng = TRandom::FromSeed(80);
  TWorld World(Rng);
  TNullCanvas Canvas;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    World.SetupWorld(0, 10, cmNoCenter, 404, 404, Canvas);  // 40 x 40 cells
    ASSERT_EQ(World.ColCount(), 40);
    for (int Y = 0; Y < 40; ++Y) {
      for (int X = 0; X < 40; ++X) World.SetOccupied(X, Y, true);
    }
    for (const auto& [X, Y] : Case.Free) World.SetOccupied(X, Y, false);
    EXPECT_EQ(time_step::AllTakenInReach(World.Cells(), Case.X, Case.Y), Case.Full);
  }
}

// EvaluateAgents counts every row with the rows around it found once; each occupied cell must
// get the counts CountNeighbours gives it, on the torus's edges and on shared cells too.
TEST(StepPaths, EvaluatingCountsAsCountNeighboursDoes) {
  const PathCase Cases[] = {{"default", 1200, 10, cmNoCenter, 37.5},
                            {"crammed", 10000, 10, cmNoCenter, 50},
                            {"smallest", 100, 20, cmOneCenter, 62.5},
                            {"tenCenters", 3000, 5, cmTenCenters, 25},
                            // The wider neighbourhoods, on the smallest grid too, where the
                            // reach of radius 3 nearly meets itself across the torus.
                            {"radius2", 3000, 5, cmNoCenter, 50, {3, {}, 2}},
                            {"radius3", 10000, 10, cmNoCenter, 50, {2, {}, 3}},
                            {"smallestRadius3", 100, 20, cmOneCenter, 62.5, {4, {}, 3}}};
  for (const PathCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRandom Rng = TRandom::FromSeed(79);
    TWorld World(Rng);
    TNullCanvas Canvas;
    const int Side = Case.CellSize == 20 ? 240 : 404;  // 12 cells on a side at cell size 20
    World.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, Side, Side, Case.Model, Canvas);
    for (int Step = 0; Step < 3; ++Step) {
      World.MoveAgents(Canvas);
      World.EvaluateAgents(Case.Threshold);
      for (int Y = 0; Y < World.RowCount(); ++Y) {
        for (int X = 0; X < World.ColCount(); ++X) {
          const TCell& Cell = World.Cells()[X][Y];
          if (!Cell.Occupied) continue;
          const std::pair Evaluated(Cell.SameCount, Cell.OtherCount);
          World.CountNeighbours(X, Y);
          ASSERT_EQ(Evaluated, std::pair(Cell.SameCount, Cell.OtherCount))
              << "cell " << X << "," << Y << " in step " << Step;
        }
      }
      World.DriftToCenters(Canvas);
    }
  }
}

namespace {

using RatioTable = THandBuiltWorld;

// The eight neighbours of (5, 5).
const std::pair<int, int> kAround[8] = {{4, 4}, {5, 4}, {6, 4}, {4, 5},
                                        {6, 5}, {4, 6}, {5, 6}, {6, 6}};

}  // namespace

// EvaluateAgents reads the own-group share from a table. For every neighbourhood and every
// threshold step k/8, and just above and below it, the verdict must be the exact share's:
// s / (s + o) >= k / 8, that is 8 s >= k (s + o), and without neighbours only at threshold 0.
TEST_F(RatioTable, JudgesEveryNeighbourhoodByTheExactShare) {
  for (int Same = 0; Same <= 8; ++Same) {
    for (int Other = 0; Same + Other <= 8; ++Other) {
      Build();
      const int Judged = Place(0, 5, 5);
      for (int K = 0; K < Same + Other; ++K) {
        Place(K < Same ? 0 : 1, kAround[K].first, kAround[K].second);
      }
      for (int Eighths = 0; Eighths <= 8; ++Eighths) {
        const double Step = settings::ThresholdPercent(Eighths);
        const bool AtStep = Same + Other > 0 ? 8 * Same >= Eighths * (Same + Other) : Eighths == 0;
        const bool AboveStep = Same + Other > 0 && 8 * Same > Eighths * (Same + Other);
        // No share lies strictly between two steps, so just below a step judges as at it.
        const struct {
          double Threshold;
          bool Content;
        } Verdicts[] = {{std::nextafter(Step, -1.0), AtStep},
                        {Step, AtStep},
                        {std::nextafter(Step, 101.0), AboveStep}};
        for (const auto& Verdict : Verdicts) {
          World.SetContent(Judged, !Verdict.Content);
          World.EvaluateAgents(Verdict.Threshold);
          ASSERT_EQ(World.Agents()[static_cast<std::size_t>(Judged)].Content, Verdict.Content)
              << Same << " own, " << Other << " other at " << Verdict.Threshold;
        }
      }
    }
  }
}
