#pragma once

// The time step, in the order it runs: DoStep, then its three passes MoveAgents, EvaluateAgents
// (with CountNeighbours) and DriftToCenters, each followed by the operations only it uses; the
// two rules the moving passes share, trying a heading and moving, come with the first.
// The operations that draw or take random values are templates over the canvas and the
// generator, defined here so that each caller instantiates them for what it passes; World.h
// includes this file.
//
// Where the program's own generator or a concrete canvas allows a faster way, a note names the
// test that holds it equal to the plain way.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "Rule.h"
#include "World.h"

namespace enclave {

namespace time_step {

constexpr std::uint64_t kLowBytes = ~std::uint64_t{0} / 255;  // 0x0101...01
constexpr std::uint64_t kHighBits = kLowBytes << 7;           // 0x8080...80

// The high bit of each byte of Marks that equals Mark (given as Mark * kLowBytes): each zero
// byte of their difference.
inline std::uint64_t BytesEqual(std::uint64_t Marks, std::uint64_t Mark) {
  const std::uint64_t Other = Marks ^ Mark;
  return ~(((Other & ~kHighBits) + ~kHighBits) | Other) & kHighBits;
}

// Heading offsets straight from TRandom's output bits, with no conversion to a real.
// tst_agent: TRoundBetweenTable.MatchesRandomBetweenForEveryBitPattern holds it equal to
// RandomBetween(-kMaxStep, kMaxStep).
inline const TRoundBetweenTable kHeadingTable(-world_rules::kMaxStep, world_rules::kMaxStep);

// A heading reaches kMaxStep + 1 cells, which the single fold of WrapPosition and the fold
// tables bring back only on sides longer than that.
static_assert(settings::kMinCellsPerSide > world_rules::kMaxStep + 1);

// The share of the own group in percent for s own and o other neighbours (s + o <= N, the
// cells within the radius), as Ratio[s][o]: computed in extended precision and held as a
// double; 0 without neighbours.
template <std::size_t N>
using TShareTable = std::array<std::array<double, N + 1>, N + 1>;

template <std::size_t N>
TShareTable<N> MakeShareTable() {
  TShareTable<N> Result{};
  for (std::size_t S = 0; S <= N; ++S) {
    for (std::size_t O = 0; S + O <= N; ++O) {
      const long double Share =
          S + O > 0 ? static_cast<long double>(S) / static_cast<long double>(S + O) * 100 : 0;
      Result[S][O] = static_cast<double>(Share);
    }
  }
  return Result;
}

// Cells around an agent's own within Radius.
constexpr std::size_t NeighbourCount(std::int32_t Radius) {
  return static_cast<std::size_t>((2 * Radius + 1) * (2 * Radius + 1) - 1);
}

// tst_paths: RatioTable.JudgesEveryNeighbourhoodByTheExactShare holds it equal to the share itself.
using TRatioTable = TShareTable<8>;
inline const TRatioTable kRatioTable = MakeShareTable<8>();
// The tables of the wider neighbourhoods, made when a world first needs them.
template <std::int32_t Radius>
const TShareTable<NeighbourCount(Radius)>& WideShareTable() {
  static const TShareTable<NeighbourCount(Radius)> Table = MakeShareTable<NeighbourCount(Radius)>();
  return Table;
}

// The judgement of the rule's variants: discontented above the upper bound, else content with
// at least the least number of same-group neighbours where one is given, else with a share at
// or above the threshold.
struct TVariantJudge {
  TVariantJudge(const TModel& Model, const TThresholds& Thresholds)
      : Shares(&WideShareTable<settings::kRadiusMax>()),
        Upper(Model.UpperPercent),
        ByCount(!Model.MinAlike.empty()),
        CountOnly(ByCount && Upper >= 100) {
    for (std::int32_t Group = 0; Group < settings::kGroupsMax; ++Group) {
      const auto At = static_cast<std::size_t>(Group);
      Threshold[At] = Thresholds.IsPerGroup() && Group >= Thresholds.Count()
                          ? Thresholds[0]
                          : Thresholds.For(Group);
      // A group the world does not have reads the first count, as its threshold does.
      if (ByCount) Least[At] = Model.MinAlike[At < Model.MinAlike.size() ? At : 0];
    }
  }
  bool operator()(std::int32_t Same, std::int32_t Other, std::int32_t Group) const {
    // No share exceeds 100 %: a count alone decides, without the share's look-up.
    if (CountOnly) return Same >= Least[static_cast<std::size_t>(Group)];
    const double Share = (*Shares)[static_cast<std::size_t>(Same)][static_cast<std::size_t>(Other)];
    if (Share > Upper) return false;
    const auto At = static_cast<std::size_t>(Group);
    return ByCount ? Same >= Least[At] : Share >= Threshold[At];
  }

  const TShareTable<NeighbourCount(settings::kRadiusMax)>* Shares;
  double Upper;
  bool ByCount;
  bool CountOnly;
  std::array<std::int32_t, settings::kGroupsMax> Least{};
  std::array<double, settings::kGroupsMax> Threshold{};
};

// The radius a neighbourhood reaches must not wrap onto itself: on the narrowest grid the
// cells within it are all distinct.
static_assert(settings::kMinCellsPerSide >= 2 * settings::kRadiusMax + 1);

// Same-group and other-group neighbours of a cell of group State, given its own column X, the
// folded columns beside it, and the three rows around it (the cell itself counted as same).
struct TCounts {
  std::int32_t Same = 0;
  std::int32_t Other = 0;
};

// Counting the occupied cells and the same-group ones, the other group's being the rest, keeps
// fewer values live than counting both groups: the loop that calls this for every occupied
// cell is short of registers, and ran 7 % faster so.
inline TCounts CountAround(const TCell* const Rows[3], std::int32_t Left, std::int32_t X,
                           std::int32_t Right, std::int32_t State) {
  std::int32_t Same = 0;
  std::int32_t Occupied = 0;
  const auto Count = [State, &Same, &Occupied](const TCell& Neighbour) {
    Same += Neighbour.Occupied & (Neighbour.State == State);
    Occupied += Neighbour.Occupied;
  };
  for (int Row = 0; Row < 3; ++Row) {
    Count(Rows[Row][Left]);
    Count(Rows[Row][X]);
    Count(Rows[Row][Right]);
  }
  return {Same, Occupied - Same};
}

// The same from the grid's marks (TGrid::Marks), for the cell whose mark is Own: a byte a cell
// instead of a whole cell, so that a large grid's rows stay in the cache.
inline TCounts CountMarksAround(const std::uint8_t* const Rows[3], std::int32_t Left,
                                std::int32_t X, std::int32_t Right, std::uint8_t Own) {
  std::int32_t Same = 0;
  std::int32_t Occupied = 0;
  const auto Count = [Own, &Same, &Occupied](std::uint8_t Mark) {
    Same += Mark == Own;
    Occupied += Mark != 0;
  };
  for (int Row = 0; Row < 3; ++Row) {
    Count(Rows[Row][Left]);
    Count(Rows[Row][X]);
    Count(Rows[Row][Right]);
  }
  return {Same, Occupied - Same};
}

// Whether every cell a heading from (X, Y) reaches is taken, told from the occupancy bytes a
// row at a time; false also where the reach wraps across the side edges, which is left to the
// tries. The bytes are 0 or 1, so a run of taken ones reads as a word of ones.
inline bool AllTakenInReach(const TGrid& Grid, std::int32_t X, std::int32_t Y) {
  using world_rules::kMaxStep;
  constexpr std::int32_t kSpan = 2 * kMaxStep + 2;  // -kMaxStep .. kMaxStep + 1
  static_assert(kSpan > 16 && kSpan <= 24);
  if (X < kMaxStep || X + kMaxStep + 1 >= Grid.ColCount()) return false;
  constexpr std::uint64_t kAllTaken = 0x0101010101010101ull;
  const std::int32_t* const RowStarts = Grid.FoldedRowStarts();
  for (std::int32_t DY = -kMaxStep; DY <= kMaxStep + 1; ++DY) {
    const std::uint8_t* const Line = Grid.Taken() + RowStarts[Y + DY] + (X - kMaxStep);
    std::uint64_t Words[3];
    std::memcpy(&Words[0], Line, 8);
    std::memcpy(&Words[1], Line + 8, 8);
    std::memcpy(&Words[2], Line + kSpan - 8, 8);
    if ((Words[0] & Words[1] & Words[2]) != kAllTaken) return false;
  }
  return true;
}

}  // namespace time_step

// tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld holds a step on a concrete canvas
// and on TRandom equal to one through the interfaces of both.
template <std::derived_from<TCanvas> Canvas>
void TWorld::DoStep(const TThresholds& Thresholds, Canvas& Surface) {
  CheckThresholds(Model_, Thresholds);
  JumpCount_ = DriftCount_ = 0;
  if (Model_.Activation == acRandomOrder) {
    WithGenerator(
        [this, &Thresholds, &Surface](auto& Rng) { StepInRandomOrder(Thresholds, Rng, Surface); });
  } else {
    MoveAgents(Surface);
    EvaluateAgents(Thresholds);
    DriftToCenters(Surface);
  }
  ++StepCount_;
}

// Pass 1: every discontented agent jumps, every contented one registers again where it stands,
// and every agent is drawn.

template <std::derived_from<TCanvas> Canvas>
void TWorld::MoveAgents(Canvas& Surface) {
  WithGenerator([this, &Surface](auto& Rng) {
    if (Model_.Move == mmAnywhere)
      MoveAgentsAnywhere(Rng, Surface);
    else if (Model_.Edges == edBounded)
      MoveAgentsBounded(Rng, Surface);
    else
      MoveAgents<mmNearby>(Rng, Surface);
  });
}

// Out of line, so that the compiler keeps inlining the classic pass into the step as it did
// before there was a choice: inlined as well, both came out of line and the step ran 10 %
// slower (bench/bench_world.cpp, BM_DoStep).
template <class Generator, class Canvas>
[[gnu::noinline]] void TWorld::MoveAgentsAnywhere(Generator& Rng, Canvas& Surface) {
  MoveAgents<mmAnywhere>(Rng, Surface);
}

template <class Generator, class Canvas>
[[gnu::noinline]] void TWorld::MoveAgentsBounded(Generator& Rng, Canvas& Surface) {
  MoveAgents<mmNearby, true>(Rng, Surface);
}

template <TMoveMode Mode, bool Bounded, class Generator, class Canvas>
void TWorld::MoveAgents(Generator& Rng, Canvas& Surface) {
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    PollStop(Index);
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    if (!Agent.Content) {
      // After 100 failures the agent still lands on the last cell tried, sharing it.
      // The agent's far-away cell is written as it leaves: fetched now, it arrives while the
      // agent tries its headings.
      __builtin_prefetch(&Cells_.All()[Cells_.IndexOf(Agent.GridX, Agent.GridY)], 1);
      std::int32_t X = 0;
      std::int32_t Y = 0;
      if constexpr (Mode == mmAnywhere) {
        SeekFreeCellAnywhere(X, Y, Rng);
      } else if constexpr (Bounded) {
        // The last heading tried left the grid: the agent stays where it stands.
        if (!SeekFreeCellBounded(Agent, Rng, X, Y)) {
          Cells_.Register(Cells_[Agent.GridX][Agent.GridY], Agent.Group, Index);
          Agent.Draw(Surface);
          continue;
        }
      } else {
        SeekFreeCell(Agent, Rng);
        X = Agent.GridX + Agent.StepX;
        Y = Agent.GridY + Agent.StepY;
        WrapPosition(X, Y);
      }
      Move(Index, X, Y, Surface);
      ++JumpCount_;
    } else {
      // Mostly the agent's cell already says so; the compact copies tell without reaching the
      // cell, which lies anywhere in a large grid.
      const std::size_t Cell = Cells_.IndexOf(Agent.GridX, Agent.GridY);
      if (!Cells_.Holds(Cell, Agent.Group, Index))
        Cells_.Register(Cells_.All()[Cell], Agent.Group, Index);
    }
    Agent.Draw(Surface);
  }
}

template <class Generator>
void TWorld::SeekFreeCell(TAgent& Agent, Generator& Rng) {
  if constexpr (std::is_same_v<Generator, TRandom>) {
    // The hot loop of a crowded world, where an agent may try dozens of headings: the draws are
    // read ahead of the generator and paid for at the end, the fold and the occupancy test are
    // table look-ups, and nothing is stored until the heading is chosen.
    // tst_random: TRandom.PeekingAheadMatchesDrawing holds the reading ahead equal to drawing;
    // tst_paths: TGrid.FoldTablesFoldAsWrapPositionDoes and TGrid.TakenBytesFollowOccupied hold
    // the tables equal to WrapPosition and Occupied, and Paths.* this loop equal to the other.
    const std::int32_t* const Columns = Cells_.FoldedColumns() + Agent.GridX;
    const std::int32_t* const RowStarts = Cells_.FoldedRowStarts() + Agent.GridY;
    const std::uint8_t* const Taken = Cells_.Taken();
    std::int32_t StepX = 0;
    std::int32_t StepY = 0;
    std::uint64_t Draws = 0;
    if (time_step::AllTakenInReach(Cells_, Agent.GridX, Agent.GridY)) {
      // Every try fails whatever it draws, as on a full grid: only the last heading counts.
      // tst_paths: Paths.* hold this to the tries on crammed grids.
      Draws = 2 * world_rules::kMoveTries - 2;
    }
    do {
      StepX = time_step::kHeadingTable.FromOutput(Rng.PeekOutput(Draws));
      StepY = time_step::kHeadingTable.FromOutput(Rng.PeekOutput(Draws + 1));
      Draws += 2;
    } while (Taken[RowStarts[StepY] + Columns[StepX]] != 0 && Draws < 2 * world_rules::kMoveTries);
    Rng.DiscardReals(static_cast<std::int64_t>(Draws));
    Agent.StepX = StepX;
    Agent.StepY = StepY;
  } else {
    for (int Try = 0; Try < world_rules::kMoveTries; ++Try) {
      ChangeHeading(Agent, Rng);
      std::int32_t X = Agent.GridX + Agent.StepX;
      std::int32_t Y = Agent.GridY + Agent.StepY;
      WrapPosition(X, Y);
      if (!Cells_[X][Y].Occupied) break;
    }
  }
}

template <class Generator>
bool TWorld::SeekFreeCellBounded(TAgent& Agent, Generator& Rng, std::int32_t& X, std::int32_t& Y) {
  const std::uint8_t* const Taken = Cells_.Taken();
  bool OnGrid = false;
  for (int Try = 0; Try < world_rules::kMoveTries; ++Try) {
    ChangeHeading(Agent, Rng);
    X = Agent.GridX + Agent.StepX;
    Y = Agent.GridY + Agent.StepY;
    OnGrid = X >= 0 && Y >= 0 && X < ColCount() && Y < RowCount();
    if (OnGrid && Taken[Cells_.IndexOf(X, Y)] == 0) break;
  }
  return OnGrid;
}

// Positions are drawn as setup draws them, column first; the agent's own cell counts as
// occupied, so the agent moves, unless a sharer's departure has marked it free.
template <class Generator>
void TWorld::SeekFreeCellAnywhere(std::int32_t& X, std::int32_t& Y, Generator& Rng) {
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  const std::uint8_t* const Taken = Cells_.Taken();
  for (int Try = 0; Try < world_rules::kMoveTries; ++Try) {
    X = Rng.Random(Cols);
    Y = Rng.Random(Rows);
    if (Taken[Cells_.IndexOf(X, Y)] == 0) break;
  }
}

// Trying a heading, shared by the moving passes: ChangeHeading(kMaxStep), two draws, x first,
// with the same results from any generator.
template <class Generator>
void TWorld::ChangeHeading(TAgent& Agent, Generator& Rng) {
  if constexpr (std::is_same_v<Generator, TRandom>) {
    // Reading the result off the bits spares the conversion to a real and its rounding.
    // tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld holds it equal to the draws.
    Agent.StepX = time_step::kHeadingTable.FromOutput(Rng.PeekOutput(0));
    Agent.StepY = time_step::kHeadingTable.FromOutput(Rng.PeekOutput(1));
    Rng.DiscardReals(2);
  } else {
    Agent.ChangeHeading(world_rules::kMaxStep, Rng);
  }
}

// Moving, shared by the moving passes: the agent's old cell is freed and drawn over its disc,
// and the agent is registered on the target.
template <class Canvas>
void TWorld::Move(std::int32_t Index, std::int32_t X, std::int32_t Y, Canvas& Surface) {
  TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
  TCell& Old = Cells_[Agent.GridX][Agent.GridY];
  Cells_.SetOccupied(Old, false);
  Old.Draw(Surface);
  Agent.GridX = X;
  Agent.GridY = Y;
  Agent.PixelX = PixelOf(X);
  Agent.PixelY = PixelOf(Y);
  Cells_.Register(Cells_[X][Y], Agent.Group, Index);
}

// Pass 2: every occupied cell counts its neighbours and judges the agent it names; no draws.

inline void TWorld::EvaluateAgents(const TThresholds& Thresholds) {
  CheckThresholds(Model_, Thresholds);
  if (!Model_.ClassicRule()) {
    EvaluateVariants(Thresholds);
    return;
  }
  // One threshold for all keeps the classic judgement a single comparison.
  if (!Thresholds.IsPerGroup()) {
    const double Threshold = Thresholds[0];
    const auto Judge = [Threshold](double Share, std::int32_t) { return Share >= Threshold; };
    if (Model_.NeighbourhoodRadius == 1)
      EvaluateEight(Judge);
    else
      EvaluateWide(Judge);
    return;
  }
  const auto Judge = [Thresholds](double Share, std::int32_t Group) {
    return Share >= Thresholds[Group];
  };
  if (Model_.NeighbourhoodRadius == 1)
    EvaluateEight(Judge);
  else
    EvaluateWide(Judge);
}

// Out of line, like MoveAgentsAnywhere, so that the step keeps the classic pass inlined.
template <class Judge>
[[gnu::noinline]] void TWorld::EvaluateWide(Judge IsContent) {
  if (Model_.NeighbourhoodRadius == 2)
    EvaluateWithin<2>(IsContent);
  else
    EvaluateWithin<3>(IsContent);
}

template <class Judge>
[[gnu::always_inline]] inline void TWorld::EvaluateEight(Judge IsContent) {
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  std::vector<TCell>& All = Cells_.All();
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t* const Residents = Cells_.Residents();
  std::uint8_t* const Verdicts = BeginVerdicts();
  // CountNeighbours for every occupied cell, with the rows around each row found once, counted
  // from the marks; the cells themselves are only written.
  // tst_paths: StepPaths.EvaluatingCountsAsCountNeighboursDoes holds the two equal.
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    const std::int32_t Up = Y == 0 ? Rows - 1 : Y - 1;
    const std::int32_t Down = Y == Rows - 1 ? 0 : Y + 1;
    const std::uint8_t* const Around[3] = {Marks + Cells_.IndexOf(0, Up),
                                           Marks + Cells_.IndexOf(0, Y),
                                           Marks + Cells_.IndexOf(0, Down)};
    const std::size_t First = Cells_.IndexOf(0, Y);
    for (std::int32_t X = 0; X < Cols; ++X) {
      const std::uint8_t Own = Around[1][X];
      if (Own == 0) continue;
      const std::int32_t Left = X == 0 ? Cols - 1 : X - 1;
      const std::int32_t Right = X == Cols - 1 ? 0 : X + 1;
      const time_step::TCounts Counts = time_step::CountMarksAround(Around, Left, X, Right, Own);
      TCell& Cell = All[First + static_cast<std::size_t>(X)];
      Cell.SameCount = Counts.Same - 1;
      Cell.OtherCount = Counts.Other;
      const double Share = time_step::kRatioTable[static_cast<std::size_t>(Cell.SameCount)]
                                                 [static_cast<std::size_t>(Cell.OtherCount)];
      // Only the agent the cell names is judged; other sharers keep their verdict.
      Verdicts[static_cast<std::size_t>(Residents[First + static_cast<std::size_t>(X)])] =
          IsContent(Share, Own - 1);
    }
  }
  ApplyVerdicts();
}

// The same over the (2 Radius + 1)^2 cells around each, by the fold tables.
// tst_paths: StepPaths.EvaluatingCountsAsCountNeighboursDoes (radius2, radius3) holds the
// counts to CountNeighbours, which folds each position on its own.
template <std::int32_t Radius, class Judge>
void TWorld::EvaluateWithin(Judge IsContent) {
  constexpr std::int32_t Side = 2 * Radius + 1;
  const auto& Shares = time_step::WideShareTable<Radius>();
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  const std::int32_t* const Columns = Cells_.FoldedColumns();
  const std::int32_t* const RowStarts = Cells_.FoldedRowStarts();
  std::vector<TCell>& All = Cells_.All();
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t* const Residents = Cells_.Residents();
  std::uint8_t* const Verdicts = BeginVerdicts();
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    std::array<const std::uint8_t*, static_cast<std::size_t>(Side)> Around{};
    for (std::int32_t K = 0; K < Side; ++K) {
      Around[static_cast<std::size_t>(K)] = Marks + RowStarts[Y - Radius + K];
    }
    const std::size_t First = Cells_.IndexOf(0, Y);
    for (std::int32_t X = 0; X < Cols; ++X) {
      const std::uint8_t Own = Marks[First + static_cast<std::size_t>(X)];
      if (Own == 0) continue;
      std::int32_t Same = 0;
      std::int32_t Occupied = 0;
      for (const std::uint8_t* const Line : Around) {
        for (std::int32_t DX = -Radius; DX <= Radius; ++DX) {
          const std::uint8_t Mark = Line[Columns[X + DX]];
          Same += Mark == Own;
          Occupied += Mark != 0;
        }
      }
      // The cell itself was counted among its own group.
      TCell& Cell = All[First + static_cast<std::size_t>(X)];
      Cell.SameCount = Same - 1;
      Cell.OtherCount = Occupied - Same;
      const double Share = Shares[static_cast<std::size_t>(Cell.SameCount)]
                                 [static_cast<std::size_t>(Cell.OtherCount)];
      Verdicts[static_cast<std::size_t>(Residents[First + static_cast<std::size_t>(X)])] =
          IsContent(Share, Own - 1);
    }
  }
  ApplyVerdicts();
}

// The verdicts of a pass, one byte an agent, so that judging the agents in the order of their
// cells writes to a block that stays in the cache rather than all over the agents.
inline std::uint8_t* TWorld::BeginVerdicts() {
  Verdicts_.assign(Agents_.size(), kUnjudged);
  return Verdicts_.data();
}

// Content of every judged agent from its verdict, in one sweep in the agents' order; the
// others keep theirs.
inline void TWorld::ApplyVerdicts() {
  for (std::size_t Index = 0; Index < Verdicts_.size(); ++Index) {
    if (Verdicts_[Index] != kUnjudged) Agents_[Index].Content = Verdicts_[Index] != 0;
  }
}

inline void TWorld::CountNeighbours(std::int32_t X, std::int32_t Y) {
  if (Model_.Edges == edBounded || Model_.Neighbourhood == nbVonNeumann) {
    // Each position on its own, by its distance and the edges: the plain way the variants'
    // counting is held to.
    const std::int32_t Radius = Model_.NeighbourhoodRadius;
    TCell& Cell = Cells_[X][Y];
    Cell.SameCount = 0;
    Cell.OtherCount = 0;
    for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
      for (std::int32_t DX = -Radius; DX <= Radius; ++DX) {
        if (DX == 0 && DY == 0) continue;
        if (Model_.Neighbourhood == nbVonNeumann && std::abs(DX) + std::abs(DY) > Radius) continue;
        std::int32_t NX = X + DX;
        std::int32_t NY = Y + DY;
        if (Model_.Edges == edBounded) {
          if (NX < 0 || NY < 0 || NX >= ColCount() || NY >= RowCount()) continue;
        } else {
          WrapPosition(NX, NY);
        }
        const TCell& Neighbour = Cells_[NX][NY];
        if (!Neighbour.Occupied) continue;
        ++(Neighbour.State == Cell.State ? Cell.SameCount : Cell.OtherCount);
      }
    }
    return;
  }
  if (Model_.NeighbourhoodRadius > 1) {
    // Each position folded on its own: the plain way the evaluating pass is held to.
    TCell& Cell = Cells_[X][Y];
    Cell.SameCount = -1;  // the cell itself is counted among its own group below
    Cell.OtherCount = 0;
    for (std::int32_t DY = -Model_.NeighbourhoodRadius; DY <= Model_.NeighbourhoodRadius; ++DY) {
      for (std::int32_t DX = -Model_.NeighbourhoodRadius; DX <= Model_.NeighbourhoodRadius; ++DX) {
        std::int32_t NX = X + DX;
        std::int32_t NY = Y + DY;
        WrapPosition(NX, NY);
        const TCell& Neighbour = Cells_[NX][NY];
        if (!Neighbour.Occupied) continue;
        ++(Neighbour.State == Cell.State ? Cell.SameCount : Cell.OtherCount);
      }
    }
    return;
  }
  // The folded neighbour columns and rows, found once instead of folding all nine positions.
  // tst_step: StepFixture.CountNeighboursCountsOccupiedCellsAcrossTheEdges holds this to the
  // nine folded positions at the torus's corners.
  std::int32_t Left = X - 1, Right = X + 1, Up = Y - 1, Down = Y + 1;
  WrapPosition(Left, Up);
  WrapPosition(Right, Down);
  const TCell* const Rows[3] = {&Cells_[0][Up], &Cells_[0][Y], &Cells_[0][Down]};
  TCell& Cell = Cells_.All()[Cells_.IndexOf(X, Y)];
  const time_step::TCounts Counts = time_step::CountAround(Rows, Left, X, Right, Cell.State);
  // The cell itself was counted among its own group.
  Cell.SameCount = Counts.Same - 1;
  Cell.OtherCount = Counts.Other;
}

// Pass 3: every contented agent tries a few headings for a free cell strictly nearer a centre.

template <std::derived_from<TCanvas> Canvas>
void TWorld::DriftToCenters(Canvas& Surface) {
  WithGenerator([this, &Surface](auto& Rng) { DriftToCenters(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::DriftToCenters(Generator& Rng, Canvas& Surface) {
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    PollStop(Index);
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    if (!Agent.Content) continue;
    // Where every cell is at the nearest distance (no centres), the agent's far-away cell
    // need not be read to know it.
    const std::int32_t Distance = AllAtNearestCenter_
                                      ? NearestCenterDistance_
                                      : Cells_[Agent.GridX][Agent.GridY].CenterDistance;
    if (Distance <= NearestCenterDistance_) {
      // No cell is strictly nearer, so all tries fail: skip the draws whose values cannot
      // matter and draw only the last heading, which the agent keeps.
      // tst_step: StepFixture.WithoutCentersNoAgentDriftsButEachDrawsTenHeadings and
      // StepFixture.OnTheNearestCellNoAgentDriftsButEachDrawsTenHeadings hold this to the tries.
      Rng.DiscardReals(2 * (world_rules::kDriftTries - 1));
      ChangeHeading(Agent, Rng);
      continue;
    }
    TryDrift(Index, Distance, Rng, Surface);
  }
}

template <class Generator, class Canvas>
void TWorld::TryDrift(std::int32_t Index, std::int32_t Distance, Generator& Rng, Canvas& Surface) {
  TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
  for (int Try = 0; Try < world_rules::kDriftTries; ++Try) {
    ChangeHeading(Agent, Rng);
    std::int32_t X = Agent.GridX + Agent.StepX;
    std::int32_t Y = Agent.GridY + Agent.StepY;
    if (Model_.Edges == edBounded) {
      if (X < 0 || Y < 0 || X >= ColCount() || Y >= RowCount()) continue;
    } else {
      WrapPosition(X, Y);
    }
    const TCell& Target = Cells_[X][Y];
    if (Target.CenterDistance < Distance && !Target.Occupied) {
      Move(Index, X, Y, Surface);
      ++DriftCount_;
      break;
    }
  }
}

// Random-order activation.

template <class Generator, class Canvas>
void TWorld::StepInRandomOrder(const TThresholds& Thresholds, Generator& Rng, Canvas& Surface) {
  const time_step::TVariantJudge IsContent(Model_, Thresholds);
  const std::uint64_t Seed = Rng.Word();
  // Without centres no agent drifts, and the kept counts need only follow the moves.
  if (PlainCounting_ || !AllAtNearestCenter_) {
    TakeTurns(IsContent, Seed, Rng, Surface);
    return;
  }
  if (TalliedChanges_ != Cells_.Changes() || (!IsContent.CountOnly && !KeepOccupiedTally_)) {
    PrepareKeptCounts(!IsContent.CountOnly, Surface);
  } else if (!(Thresholds == JudgedBy_)) {
    // Other thresholds may judge anyone otherwise.
    for (std::size_t Agent = 0; Agent < Agents_.size(); ++Agent)
      Recheck(static_cast<std::uint32_t>(Agent));
  }
  JudgedBy_ = Thresholds;
  // A step cut short leaves its turns half taken: the next one starts afresh.
  TalliedChanges_ = ~std::uint64_t{0};
  Judge_ = &IsContent;
  CountedBySquares_ = IsContent.CountOnly && Model_.Neighbourhood == nbMoore;
  for (std::size_t Mark = 1; Mark <= static_cast<std::size_t>(settings::kGroupsMax); ++Mark) {
    const auto Least = static_cast<std::uint64_t>(IsContent.Least[Mark - 1]);
    LeastBytes_[Mark] = Least * time_step::kLowBytes;
  }
  if (IsContent.CountOnly)
    TakeTurnsThatMatter<true>(IsContent, Seed, Rng, Surface);
  else
    TakeTurnsThatMatter<false>(IsContent, Seed, Rng, Surface);
  Judge_ = nullptr;
  TalliedChanges_ = Cells_.Changes();
}

// The turns counting afresh, where agents may drift: the plain way, which the tests hold the
// kept counts to.
template <class Generator, class Canvas>
void TWorld::TakeTurns(const time_step::TVariantJudge& IsContent, std::uint64_t Seed,
                       Generator& Rng, Canvas& Surface) {
  RegisterLoneAgents();
  const auto Count = static_cast<std::uint32_t>(Agents_.size());
  // Every agent in the order of its moment: the moments in Places_, the order in Rechecks_,
  // the storage the kept counts would use.
  Places_.resize(Count);
  Rechecks_.resize(Count);
  for (std::uint32_t Index = 0; Index < Count; ++Index) {
    Places_[Index] = TurnMoment(Seed, Index);
    Rechecks_[Index] = Index;
  }
  std::sort(Rechecks_.begin(), Rechecks_.end(), [this](std::uint32_t A, std::uint32_t B) {
    return TurnsBefore(Places_[A], A, Places_[B], B);
  });
  for (std::uint32_t Turn = 0; Turn < Count; ++Turn) {
    PollStop(static_cast<std::int32_t>(Turn));
    const auto Index = static_cast<std::int32_t>(Rechecks_[Turn]);
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    const auto Own = static_cast<std::uint8_t>(Agent.Group + 1);
    std::int32_t Same = 0;
    std::int32_t Occupied = 0;
    CountVariants(Agent.GridX, Agent.GridY, Own, Same, Occupied);
    Agent.Content = IsContent(Same, Occupied - Same, Agent.Group);
    if (!Agent.Content) {
      std::int32_t X = 0;
      std::int32_t Y = 0;
      if (SeekInTurn(Agent, X, Y, Rng)) {
        Move(Index, X, Y, Surface);
        ++JumpCount_;
      }
    } else {
      const std::size_t Cell = Cells_.IndexOf(Agent.GridX, Agent.GridY);
      if (!Cells_.Holds(Cell, Agent.Group, Index))
        Cells_.Register(Cells_.All()[Cell], Agent.Group, Index);
      // Only a cell strictly nearer a centre is worth the tries.
      if (!AllAtNearestCenter_) {
        const std::int32_t Distance = Cells_[Agent.GridX][Agent.GridY].CenterDistance;
        if (Distance > NearestCenterDistance_) TryDrift(Index, Distance, Rng, Surface);
      }
    }
    Agent.Draw(Surface);
  }
  // Scratch only: the kept counts, if any, no longer follow the agents.
  TalliedChanges_ = ~std::uint64_t{0};
}

template <class Canvas>
void TWorld::PrepareKeptCounts(bool KeepOccupied, Canvas& Surface) {
  RegisterLoneAgents();
  TallyNeighbourhoods(KeepOccupied);
  const std::size_t Count = Agents_.size();
  Waiting_.Reset(Count);
  Flags_.assign(Count, kRechecked);
  // Each list holds an agent at most once, and a place to spare.
  if (Rechecks_.capacity() != Count + 1) {
    Rechecks_ = std::vector<std::uint32_t>();
    Rechecks_.reserve(Count + 1);
  }
  Rechecks_.resize(Count + 1);
  if (Resets_.capacity() != Count + 1) {
    Resets_ = std::vector<std::uint32_t>();
    Resets_.reserve(Count + 1);
  }
  Resets_.resize(Count + 1);
  ResetCount_ = 0;
  for (std::size_t Agent = 0; Agent < Count; ++Agent) {
    Rechecks_[Agent] = static_cast<std::uint32_t>(Agent);
  }
  RecheckCount_ = Count;
  // A turn that changes nothing is not taken, so nothing draws its agent: each is drawn now, as
  // its turn would draw it. Those that take a turn are drawn again then, in their order.
  const std::uint8_t* const Marks = Cells_.Marks();
  for (std::size_t Agent = 0; Agent < Count; ++Agent) {
    TAgent& Resident = Agents_[Agent];
    const TTurn Place{Places_[Agent]};
    const bool Registered = Marks[Place.Cell()] == Place.Own() &&
                            Cells_.Residents()[Place.Cell()] == static_cast<std::int32_t>(Agent);
    // On no canvas drawing only sets the shade.
    if (!std::is_same_v<Canvas, TNullCanvas> && Registered)
      Resident.Draw(Surface);
    else
      Resident.Shade = Resident.Group * 255;
  }
}

// The turns with the kept counts. A turn that finds its agent content and registered changes
// nothing, so only the agents that may be otherwise take theirs: those found discontented or
// unregistered when the step starts, and those a move makes so before their moment. A turn
// reads its agent's place from its word, two count bytes and the cell's resident, and writes
// the verdict; everything else is out of line, so that this loop keeps its values in
// registers. tst_standard_dynamics: StandardDynamics.KeptCountsRunAsCountingAfresh holds it
// to every agent's turn counted afresh.
template <bool CountOnly, class Generator, class Canvas>
void TWorld::TakeTurnsThatMatter(const time_step::TVariantJudge& IsContent, std::uint64_t Seed,
                                 Generator& Rng, Canvas& Surface) {
  Seed_ = Seed;
  TAgent* const Agents = Agents_.data();
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t* const Residents = Cells_.Residents();
  const std::uint8_t* const Tallies = Tallies_.data();
  const std::uint64_t* const Places = Places_.data();
  const std::size_t PlaneSize = PlaneSize_;
  // The least count of own-group neighbours by mark.
  std::array<std::int32_t, 8> Least{};
  for (std::size_t Mark = 1; Mark <= static_cast<std::size_t>(settings::kGroupsMax); ++Mark)
    Least[Mark] = IsContent.Least[Mark - 1];
  // 1 for an agent discontented, 0 for one content. Verdicts fall by chance, which no branch
  // foresees: where a count decides, the verdict is the sign of its shortfall.
  const auto Discontented = [&](std::size_t At, std::uint8_t Own,
                                std::uint8_t Mark) -> std::uint32_t {
    // The tallies take in the cell itself, which counting leaves out.
    const std::int32_t Same = Tallies[Own * PlaneSize + At] - (Mark == Own ? 1 : 0);
    if constexpr (CountOnly) {
      return static_cast<std::uint32_t>(Same - Least[Own]) >> 31;
    } else {
      const std::int32_t Occupied = Tallies[At] - (Mark != 0 ? 1 : 0);
      return IsContent(Same, Occupied - Same, Own - 1) ? 0 : 1;
    }
  };
  std::uint32_t* const Resets = Resets_.data();
  for (std::size_t K = 0; K < ResetCount_; ++K) Agents[Resets[K]].Content = true;
  ResetCount_ = 0;
  // The agents that may take a turn; the rest are content, and were at their turn. Those that
  // take one are gathered first, without a branch on each verdict, then queued.
  std::uint32_t* const Gathered = Rechecks_.data();
  std::size_t Turns = 0;
  std::uint8_t* const Flags = Flags_.data();
  for (std::size_t K = 0; K < RecheckCount_; ++K) {
    const std::uint32_t Index = Gathered[K];
    Agents[Index].Content = true;
    const TTurn Place{Places[Index]};
    const std::size_t Cell = Place.Cell();
    const std::uint8_t Mark = Marks[Cell];
    const std::uint32_t Unregistered =
        static_cast<std::uint32_t>(Mark != Place.Own()) |
        static_cast<std::uint32_t>(Residents[Cell] != static_cast<std::int32_t>(Index));
    const std::uint32_t Takes = Unregistered | Discontented(PaddedOf(Place), Place.Own(), Mark);
    Flags[Index] = static_cast<std::uint8_t>(Takes * kWaiting);
    Gathered[Turns] = Index;
    Turns += Takes;
  }
  for (std::size_t Turn = 0; Turn < Turns; ++Turn) {
    Waiting_.Push(Gathered[Turn], TurnMoment(Seed, Gathered[Turn]));
  }
  RecheckCount_ = 0;
  std::uint32_t Taken = 0;
  std::uint32_t Index = 0;
  std::uint64_t Moment = 0;
  while (Waiting_.Pop(Index, Moment)) {
    if (++Taken % kStopPollAgents == 0) PollStop();
    NowMoment_ = Moment;
    NowAgent_ = Index;
    Flags[Index] = static_cast<std::uint8_t>(Flags[Index] & ~kWaiting);
    const TTurn Place{Places[Index]};
    const std::size_t Cell = Place.Cell();
    const std::uint8_t Own = Place.Own();
    const std::uint8_t Mark = Marks[Cell];
    const bool Content = Discontented(PaddedOf(Place), Own, Mark) == 0;
    TAgent& Agent = Agents[Index];
    Agent.Content = Content;
    const auto Named = static_cast<std::int32_t>(Index);
    if (!Content) {
      // Its verdict is reset when the next step starts, and looked at where it lands unless
      // it is content there: a later move that makes it discontented notes it then.
      // It is written to both lists and counted in the one it joins, without a branch, as where
      // it lands decides it by chance; its own move may have put it on the first already. Each
      // list has a place to spare for the write that does not count.
      const std::uint32_t Look = MoveInTurn(Named, Cell, Rng, Surface) ? 1 : 0;
      const std::uint32_t Unlisted = (Flags[Index] & kRechecked) == 0 ? 1 : 0;
      Rechecks_[RecheckCount_] = Index;
      Resets[ResetCount_] = Index;
      RecheckCount_ += Look & Unlisted;
      ResetCount_ += Look ^ 1;
      Flags[Index] = static_cast<std::uint8_t>(Flags[Index] | Look * kRechecked);
    } else if (Mark != Own || Residents[Cell] != Named) {
      RegisterInTurn(Named, Cell);
    }
    // On no canvas drawing only sets the shade, which the kept counts' preparing set.
    if constexpr (!std::is_same_v<Canvas, TNullCanvas>) Agent.Draw(Surface);
  }
}

// An agent waiting for its turn, or whose turn is to come, stays so; one whose turn has passed
// is looked at when the next step starts.
inline void TWorld::Note(std::uint32_t Agent) {
  if ((Flags_[Agent] & kWaiting) != 0) return;
  const std::uint64_t Moment = TurnMoment(Seed_, Agent);
  if (TurnsBefore(NowMoment_, NowAgent_, Moment, Agent)) {
    Flags_[Agent] |= kWaiting;
    Waiting_.Push(Agent, Moment);
  } else {
    Recheck(Agent);
  }
}

// Random order's move anywhere: up to kMoveTries uniform cells of the whole grid, two tries
// from one draw (RandomPair), stopping at the first free one; gives the last tried. The agent's
// own cell counts as taken, as in the passes. On the program's generator, two draws' four tries
// are read ahead and the draws used paid for afterwards (PeekOutput, DiscardReals): the same
// cells and the same draws as one draw at a time, with one branch the processor cannot foresee
// in four tries rather than one in two. tst_paths: Paths (randomOrderAnywhere, randomOrderFull)
// and Paths.ReadingTriesAheadDrawsAgainAsRandomPairDoes hold it to RandomPair.
template <class Generator>
[[gnu::always_inline]] inline void TWorld::SeekFreeCellInTurn(std::int32_t& X, std::int32_t& Y,
                                                              Generator& Rng) const {
  // No grid has 2^31 cells: their TCells alone would take 94 GB.
  const auto Cells = static_cast<std::int32_t>(Cells_.All().size());
  const std::uint8_t* const Taken = Cells_.Taken();
  static_assert(world_rules::kMoveTries % 4 == 0);
  // The occupancy bytes are 0 or 1: each choice is a mask, which the compiler would otherwise
  // turn into a branch of its own.
  const auto Choose = [](std::int32_t Cell, std::int32_t Other, std::int32_t Take) {
    return Cell ^ ((Cell ^ Other) & -Take);
  };
  std::int32_t Cell = 0;
  int Try = 0;
  if constexpr (std::is_same_v<Generator, TRandom>) {
    const auto Range = static_cast<std::uint64_t>(Cells);
    for (; Try < world_rules::kMoveTries; Try += 4) {
      const std::uint64_t Near = Rng.PeekOutput(0);
      const std::uint64_t Far = Rng.PeekOutput(1);
      const std::uint64_t Products[4] = {(Near >> 32) * Range, (Near & 0xFFFFFFFFu) * Range,
                                         (Far >> 32) * Range, (Far & 0xFFFFFFFFu) * Range};
      // A low part below the range may be one of the values RandomPair draws again: from
      // there the tries go one draw at a time.
      std::uint32_t Lowest = ~std::uint32_t{0};
      for (const std::uint64_t Product : Products)
        Lowest = std::min(Lowest, static_cast<std::uint32_t>(Product));
      if (Lowest < Range) [[unlikely]]
        break;
      std::int32_t Tried[4];
      for (int K = 0; K < 4; ++K) Tried[K] = static_cast<std::int32_t>(Products[K] >> 32);
      const std::int32_t First = Taken[Tried[0]];
      const std::int32_t Both = First & Taken[Tried[1]];
      const std::int32_t Three = Both & Taken[Tried[2]];
      Cell = Choose(Choose(Choose(Tried[0], Tried[1], First), Tried[2], Both), Tried[3], Three);
      Rng.DiscardReals(1 + Both);
      if ((Three & Taken[Tried[3]]) == 0) {
        Try = world_rules::kMoveTries;
        break;
      }
    }
  }
  for (; Try < world_rules::kMoveTries; Try += 2) {
    const auto [First, Second] = Rng.RandomPair(Cells, Cells);
    const std::int32_t FirstTaken = Taken[First];
    Cell = Choose(First, Second, FirstTaken);
    if ((FirstTaken & Taken[Second]) == 0) break;
  }
  Y = Cells_.RowOf(static_cast<std::size_t>(Cell));
  X = Cell - Y * ColCount();
}

// Where a discontented agent goes: its try for a free cell by the model's move.
template <class Generator>
[[gnu::always_inline]] inline bool TWorld::SeekInTurn(TAgent& Agent, std::int32_t& X,
                                                      std::int32_t& Y, Generator& Rng) {
  if (Model_.Move == mmAnywhere) {
    SeekFreeCellInTurn(X, Y, Rng);
    return true;
  }
  if (Model_.Edges == edBounded) return SeekFreeCellBounded(Agent, Rng, X, Y);
  SeekFreeCell(Agent, Rng);
  X = Agent.GridX + Agent.StepX;
  Y = Agent.GridY + Agent.StepY;
  WrapPosition(X, Y);
  return true;
}

template <class Generator, class Canvas>
[[gnu::noinline]] bool TWorld::MoveInTurn(std::int32_t Index, std::size_t Cell, Generator& Rng,
                                          Canvas& Surface) {
  TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
  std::int32_t X = 0;
  std::int32_t Y = 0;
  if (!SeekInTurn(Agent, X, Y, Rng)) return true;
  const std::size_t Target = Cells_.IndexOf(X, Y);
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::uint8_t LeftBefore = Marks[Cell];
  const std::uint8_t TargetBefore = Marks[Target];
  const std::int32_t LeftResident = Cells_.Residents()[Cell];
  const std::int32_t TargetResident = Cells_.Residents()[Target];
  const auto Own = static_cast<std::uint8_t>(Agent.Group + 1);
  ++JumpCount_;
  if (LeftBefore == Own && LeftResident == Index && TargetBefore == 0)
    return MoveToFreeCell(Index, Cell, Target, X, Y, Surface);
  const std::int32_t FromX = Agent.GridX;
  const std::int32_t FromY = Agent.GridY;
  Move(Index, X, Y, Surface);
  Places_[static_cast<std::size_t>(Index)] = TTurn::Of(static_cast<std::uint32_t>(Target), Own, Y);
  // A sharer leaving frees the cell under the agent registered there, and one landing on a
  // taken cell takes the registration of the agent standing there: either must register again.
  if (LeftBefore != 0 && LeftResident != Index) Note(static_cast<std::uint32_t>(LeftResident));
  if (Target != Cell && TargetBefore != 0) Note(static_cast<std::uint32_t>(TargetResident));
  if (Target != Cell) Retally(Cell, FromX, FromY, LeftBefore, Marks[Cell]);
  Retally(Target, X, Y, Target != Cell ? TargetBefore : LeftBefore, Marks[Target]);
  return true;
}

// Move, by the cells' positions, and the counts kept: where a count alone decides and both
// squares lie inside the planes, in rows of fixed length. What the writes would make the
// compiler read again is read before them.
template <class Canvas>
[[gnu::always_inline]] inline bool TWorld::MoveToFreeCell(std::int32_t Index, std::size_t Cell,
                                                          std::size_t Target, std::int32_t X,
                                                          std::int32_t Y, Canvas& Surface) {
  TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
  const std::int32_t FromX = Agent.GridX;
  const std::int32_t FromY = Agent.GridY;
  const std::int32_t Group = Agent.Group;
  const auto Own = static_cast<std::uint8_t>(Group + 1);
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  const bool Squares = CountedBySquares_ && (Model_.Edges == edBounded ||
                                             (SquareInside(FromX, FromY) && SquareInside(X, Y)));
  const std::size_t From = PaddedOf(Cell, FromY);
  const std::size_t To = PaddedOf(Target, Y);
  std::uint8_t* const Tallies = Tallies_.data();
  Places_[static_cast<std::size_t>(Index)] = TTurn::Of(static_cast<std::uint32_t>(Target), Own, Y);
  Agent.GridX = X;
  Agent.GridY = Y;
  Agent.PixelX = PixelOf(X);
  Agent.PixelY = PixelOf(Y);
  Cells_.MoveResident(Cell, Target, Group, Index);
  Cells_.All()[Cell].Draw(Surface);
  if (Squares) [[likely]] {
    switch (Radius) {
      case 1:
        RetallyMoveInside<1>(Cell, From, To, Own, Tallies);
        break;
      case 2:
        RetallyMoveInside<2>(Cell, From, To, Own, Tallies);
        break;
      default:
        RetallyMoveInside<3>(Cell, From, To, Own, Tallies);
        break;
    }
    // Content where it lands: it takes in itself, so it needs one more than the least.
    return Tallies[Own * PlaneSize_ + To] <= Judge_->Least[Own - 1U];
  }
  Retally(Cell, FromX, FromY, Own, 0);
  Retally(Target, X, Y, 0, Own);
  return true;
}

// The usual move where a count alone decides: an agent of mark Own leaving Left, at From in the
// planes, for the free cell at To, both squares inside the planes. The counts of Own fall by
// one around From and rise by one around To, a word a row; in the words around From, the cells
// marked Own whose count is now at most the least are those the move leaves discontented (the
// count takes in the agent itself, so a count at the least leaves one alike too few).
template <std::int32_t Radius>
[[gnu::always_inline]] inline void TWorld::RetallyMoveInside(std::size_t Left, std::size_t From,
                                                             std::size_t To, std::uint8_t Own,
                                                             std::uint8_t* Tallies) {
  using time_step::kLowBytes;
  constexpr std::int32_t Side = 2 * Radius + 1;
  constexpr std::uint64_t Ones = kLowBytes >> (8 * (8 - Side));
  const std::size_t Stride = PlaneStride_;
  std::uint8_t* const Plane = Tallies + Own * PlaneSize_;
  std::uint8_t* const PlaneMarks = Tallies + MarksPlane_;
  const std::uint64_t Least = LeastBytes_[Own];
  const std::uint64_t Group = Own * kLowBytes;
  const std::size_t Corner = From - Radius - Radius * Stride;
  const std::size_t Arrive = To - Radius - Radius * Stride;
  // The marks are read before the move's own are written, which the words would otherwise
  // wait for: the agent's old cell may then be found, which notes the agent, already noted.
  std::uint64_t Found = 0;
  for (std::int32_t Row = 0; Row < Side; ++Row) {
    const std::size_t At = Corner + static_cast<std::size_t>(Row) * Stride;
    std::uint64_t Word = 0;
    std::uint64_t Around = 0;
    std::memcpy(&Word, Plane + At, sizeof Word);
    std::memcpy(&Around, PlaneMarks + At, sizeof Around);
    Word -= Ones;
    std::memcpy(Plane + At, &Word, sizeof Word);
    const std::uint64_t Here =
        time_step::BytesEqual(Around, Group) & time_step::BytesEqual(Word, Least) & (Ones << 7);
    // Finds are rare: they are gathered, a bit for each row in the byte of each column.
    Found |= Here >> 7 << Row;
  }
  for (std::int32_t Row = 0; Row < Side; ++Row) {
    std::uint8_t* const Run = Plane + Arrive + static_cast<std::size_t>(Row) * Stride;
    std::uint64_t Word = 0;
    std::memcpy(&Word, Run, sizeof Word);
    Word += Ones;
    std::memcpy(Run, &Word, sizeof Word);
  }
  PlaneMarks[From] = 0;
  PlaneMarks[To] = Own;
  if (Found == 0) [[likely]]
    return;
  // Each byte of Found holds a bit for each row whose cell in that column was found.
  const auto Cols = static_cast<std::size_t>(ColCount());
  for (std::uint64_t Bits = Found; Bits != 0; Bits &= Bits - 1) {
    const auto Bit = static_cast<std::size_t>(std::countr_zero(Bits));
    const std::size_t Byte = Bit / 8;
    const std::size_t Row = Bit % 8;
    // The grid's cell of that byte: rows and columns from Left's.
    const std::size_t Cell = Left + (Row - Radius) * Cols + Byte - Radius;
    Note(static_cast<std::uint32_t>(Cells_.Residents()[Cell]));
  }
}

// A moving mark changes the counts of the cells within its neighbourhood: on a square
// neighbourhood that lies inside the planes, 2R + 1 runs of 2R + 1 counts, each changed as one
// word. A run is at most 7 counts and no count leaves 0 .. 49, so adding or taking one in each
// byte never carries into the next, and the bytes past the run add 0. Diamonds, and squares
// that wrap across a torus's edges, take the general way.
//
// Then the agents the change makes discontented take their turns. Where a count alone decides,
// only those of the group that lost a neighbour can be: they are found in the same words, as
// in RetallyMoveInside.
inline void TWorld::Retally(std::size_t Cell, std::int32_t X, std::int32_t Y, std::uint8_t Before,
                            std::uint8_t After) {
  if (Before == After) return;
  using time_step::kLowBytes;
  const std::size_t At = PaddedOf(Cell, Y);
  Tallies_[MarksPlane_ + At] = After;
  const bool CountOnly = Judge_->CountOnly;
  if (Model_.Neighbourhood != nbMoore || (Model_.Edges != edBounded && !SquareInside(X, Y))) {
    RetallyNearEdges(X, Y, Before, After);
    if (!CountOnly || Before != 0) NoteDiscontentAround(X, Y, CountOnly ? Before : 0);
    return;
  }
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  const std::size_t Stride = PlaneStride_;
  const auto Cols = static_cast<std::size_t>(ColCount());
  const std::uint64_t Ones = kLowBytes >> (8 * (8 - (2 * Radius + 1)));
  const auto R = static_cast<std::size_t>(Radius);
  const std::size_t Corner = At - R - R * Stride;
  std::uint8_t* const Tallies = Tallies_.data();
  const auto Add = [Tallies, Corner, Stride, Radius, Ones](std::size_t Plane, bool Up) {
    std::uint8_t* Run = Tallies + Plane + Corner;
    for (std::int32_t Row = 0; Row <= 2 * Radius; ++Row, Run += Stride) {
      std::uint64_t Word = 0;
      std::memcpy(&Word, Run, sizeof Word);
      Word = Up ? Word + Ones : Word - Ones;
      std::memcpy(Run, &Word, sizeof Word);
    }
  };
  if (Before != 0 && CountOnly) {
    const std::uint64_t Least = LeastBytes_[Before];
    const std::uint64_t Group = Before * kLowBytes;
    std::uint8_t* Run = Tallies + Before * PlaneSize_ + Corner;
    const std::uint8_t* MarkRun = Tallies + MarksPlane_ + Corner;
    for (std::size_t Row = 0; Row <= 2 * R; ++Row, Run += Stride, MarkRun += Stride) {
      std::uint64_t Word = 0;
      std::uint64_t Around = 0;
      std::memcpy(&Word, Run, sizeof Word);
      std::memcpy(&Around, MarkRun, sizeof Around);
      Word -= Ones;
      std::memcpy(Run, &Word, sizeof Word);
      std::uint64_t Found =
          time_step::BytesEqual(Around, Group) & time_step::BytesEqual(Word, Least) & (Ones << 7);
      while (Found != 0) [[unlikely]] {
          const auto Byte = static_cast<std::size_t>(std::countr_zero(Found) / 8);
          Note(static_cast<std::uint32_t>(Cells_.Residents()[Cell + (Row - R) * Cols + Byte - R]));
          Found &= Found - 1;
        }
    }
  } else if (Before != 0) {
    Add(Before * PlaneSize_, false);
  }
  if (After != 0) Add(After * PlaneSize_, true);
  if (KeepOccupiedTally_ && (Before == 0) != (After == 0)) Add(0, After != 0);
  if (!CountOnly) NoteDiscontentAround(X, Y, 0);
}

}  // namespace enclave
