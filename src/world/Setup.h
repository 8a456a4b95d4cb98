#pragma once

// Setup of a world, in the order it runs: the grid and its cells, the centres, then the agents.
// The operations that draw or take random values are templates over the canvas and the
// generator, defined here so that each caller instantiates them for what it passes; World.h
// includes this file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "Rule.h"
#include "World.h"

namespace enclave {

namespace setup {

// TRandom::Random(N) read off the generator's outputs ahead of it, Ahead being the first unread
// one: Ahead moves past the outputs the draw takes, one per try of Lemire's method.
// tst_setup: RandomAhead.DrawsAsRandomDoes holds the two equal, rejected tries included.
inline std::int32_t RandomAhead(const TRandom& Rng, std::uint64_t& Ahead, std::int32_t N) {
  const auto Range = static_cast<std::uint32_t>(N);
  std::uint64_t Product = (Rng.PeekOutput(Ahead++) >> 32) * Range;
  auto Low = static_cast<std::uint32_t>(Product);
  if (Low < Range) [[unlikely]] {
    const std::uint32_t Threshold = (0u - Range) % Range;
    while (Low < Threshold) {
      Product = (Rng.PeekOutput(Ahead++) >> 32) * Range;
      Low = static_cast<std::uint32_t>(Product);
    }
  }
  return static_cast<std::int32_t>(Product >> 32);
}

// TRandom::Real() read off the generator's outputs ahead of it, as RandomAhead reads Random: a
// real is the top 53 bits of one output. tst_setup: RandomAhead.RealsAsRealDoes holds the two
// equal.
inline double RealOf(std::uint64_t Output) { return static_cast<double>(Output >> 11) * 0x1.0p-53; }
inline double RealAhead(const TRandom& Rng, std::uint64_t& Ahead) {
  return RealOf(Rng.PeekOutput(Ahead++));
}

// The placement's tries and group draws read ahead of the generator, for a run of positions
// (draws since its state): at each, the cell that a try starting there hits and the group that
// Random(Groups) there gives, or kUnsure where Lemire's method might reject a draw, which the
// placement then takes by RandomAhead. Made in one go, apart from the tries that read them,
// they cost few instructions a position, fewer still on a processor whose vector lanes
// multiply 64-bit numbers (AVX-512), and a try waits for no arithmetic, only its look-ups.
// tst_setup: PlacementRun.DrawsAsRandomAheadDoes holds them to RandomAhead, and
// PlacementRun.WideFillsAsPlain the two ways of filling to each other.
class TPlacementRun {
 public:
  static constexpr std::size_t kLength = 256;
  // The cell of a try whose draws Random might take again, above every cell; such a group
  // is -1.
  static constexpr std::uint32_t kUnsure = 0x80000000u;

  // Whether this processor has the vector lanes of the wide fill.
  static bool Wide();
  // Holds positions From .. From + kLength - 1 for a grid of ColCount x RowCount cells, row
  // after row, and up to 127 groups; Wide fills it with the wide lanes, which only a processor
  // that has them may ask for.
  void Fill(const TRandom& Rng, std::uint64_t From, std::int32_t ColCount, std::int32_t RowCount,
            std::int32_t Groups, bool Wide);
  // The first position held.
  std::uint64_t Begin() const { return Begin_; }
  // The cell and the group at the K-th position held.
  std::uint32_t CellAt(std::size_t K) const { return Cells_[K]; }
  std::int32_t GroupAt(std::size_t K) const { return Groups_[K]; }

 private:
  std::array<std::uint32_t, kLength> Cells_;
  std::array<std::int8_t, kLength> Groups_;
  std::uint64_t Begin_ = 0;
};

}  // namespace setup

template <std::derived_from<TCanvas> Canvas>
void TWorld::SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                        std::int32_t AreaWidth, std::int32_t AreaHeight, Canvas& Surface) {
  SetupWorld(AgentCount, CellSize, CenterMode, AreaWidth, AreaHeight, TModel{}, Surface);
}

template <std::derived_from<TCanvas> Canvas>
void TWorld::SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                        std::int32_t AreaWidth, std::int32_t AreaHeight, const TModel& Model,
                        Canvas& Surface) {
  CheckModel(Model);
  PrepareGrid(CellSize, AreaWidth, AreaHeight);
  Model_ = Model;
  PrepareNeighbourhood();
  CumulativeShares_.clear();
  const std::vector<double>& Shares = Model.GroupShares;
  if (std::adjacent_find(Shares.begin(), Shares.end(), std::not_equal_to<>()) != Shares.end()) {
    double Sum = 0;
    for (const double Share : Shares) CumulativeShares_.push_back(Sum += Share);
  }
  WithGenerator(
      [this, CenterMode, &Surface](auto& Rng) { SetupCenters(CenterMode, Rng, Surface); });
  if (Model.Density > 0) {
    AgentCount = static_cast<std::int32_t>(settings::DensityAgents(
        Model.Density, std::int64_t{ColCount()} * std::int64_t{RowCount()}));
  }
  CreateAgents(AgentCount);
  WithGenerator([this, &Surface](auto& Rng) { PlaceAgents(Rng, Surface); });
  StepCount_ = 0;
  JumpCount_ = DriftCount_ = 0;
}

inline void TWorld::PrepareGrid(std::int32_t NewCellSize, std::int32_t AreaWidth,
                                std::int32_t AreaHeight) {
  CheckSettings(NewCellSize, AreaWidth, AreaHeight);
  CellSize_ = NewCellSize;
  AgentRadius_ = Floor(CellSize_ / 2.0) - 1;
  HalfCell_ = Round(CellSize_ / 2.0);
  const std::int32_t Cols = settings::CellsPerSide(AreaWidth, CellSize_);
  const std::int32_t Rows = settings::CellsPerSide(AreaHeight, CellSize_);

  // A grid of the same size keeps its cells, and a new one holds blank ones: the sweep of
  // SetupCenters writes each afresh.
  if (Cells_.Reset(Cols, Rows)) return;
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    Cells_.AddRow();
  }
}

// Every mode initialises and draws all cells row by row, and only then marks its centres.
template <class Generator, class Canvas>
void TWorld::SetupCenters(TCenterMode CenterMode, Generator& Rng, Canvas& Surface) {
  Rng.Reseed();
  switch (CenterMode) {
    case cmNoCenter:
      SweepCells(
          Surface,
          [](TCell& Cell, std::int32_t, std::int32_t) {
            Cell.CenterDistance = world_rules::kNoCenterDistance;
          },
          true);
      break;
    case cmOneCenter:
      SetupOneCenter(Surface);
      break;
    case cmTenCenters:
      SetupTenCenters(Rng, Surface);
      break;
  }
}

// Each cell is written whole, as a fresh cell: a grid that kept its cells from an earlier
// setup (PrepareGrid) holds last run's agents and counts in them, and a new one blank cells. The
// sweep also finds the nearest and farthest distance, which the marking of the centres does not
// change.
template <class Canvas, class Distance>
void TWorld::SweepCells(Canvas& Surface, Distance&& SetDistance, bool SameDistance) {
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  TCell* const All = Cells_.All().data();
  const std::int32_t Half = HalfCell_;
  std::int32_t Nearest = std::numeric_limits<std::int32_t>::max();
  std::int32_t Farthest = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    TCell* const Row = All + Cells_.IndexOf(0, Y);
    const std::int32_t PixelY = PixelOf(Y);
    if (SameDistance && Y > 0) {
      // Such a row is the first one lower down: copying it and moving each cell down is
      // cheaper than writing every field.
      std::memcpy(static_cast<void*>(Row), All, static_cast<std::size_t>(Cols) * sizeof(TCell));
      for (std::int32_t X = 0; X < Cols; ++X) {
        Row[X].PositionY = PixelY;
        Row[X].Draw(Surface);
      }
      continue;
    }
    for (std::int32_t X = 0; X < Cols; ++X) {
      TCell Cell(PixelOf(X), PixelY, Half);
      Cell.GrayLevel = world_rules::kCellGray;
      SetDistance(Cell, X, Y);
      Nearest = std::min(Nearest, Cell.CenterDistance);
      Farthest = std::max(Farthest, Cell.CenterDistance);
      Row[X] = Cell;
      Cell.Draw(Surface);
    }
  }
  NearestCenterDistance_ = Nearest;
  AllAtNearestCenter_ = Farthest == Nearest;
}

// The centre is the middle cell; distances are measured in pixels between the cells' centres.
template <class Canvas>
void TWorld::SetupOneCenter(Canvas& Surface) {
  const std::int32_t MiddleColumn = Round(ColCount() / 2.0);
  const std::int32_t MiddleRow = Round(RowCount() / 2.0);
  // The middle cell's centre, which the sweep is about to write.
  const std::int32_t MiddleX = PixelOf(MiddleColumn);
  const std::int32_t MiddleY = PixelOf(MiddleRow);
  SweepCells(Surface, [MiddleX, MiddleY](TCell& Cell, std::int32_t, std::int32_t) {
    Cell.CenterDistance = CellDistance(Cell.PositionX, Cell.PositionY, MiddleX, MiddleY);
  });
  MarkCenter(Cells_[MiddleColumn][MiddleRow], Surface);
}

// The centres are chosen independently, so two may fall on one cell; distances are measured
// in cells, not pixels.
template <class Generator, class Canvas>
void TWorld::SetupTenCenters(Generator& Rng, Canvas& Surface) {
  using world_rules::kTenCenters;
  std::array<std::int32_t, kTenCenters> CenterX{};
  std::array<std::int32_t, kTenCenters> CenterY{};
  for (std::size_t K = 0; K < kTenCenters; ++K) {
    CenterX[K] = Rng.Random(ColCount());
    CenterY[K] = Rng.Random(RowCount());
  }
  SweepCells(Surface, [&CenterX, &CenterY](TCell& Cell, std::int32_t X, std::int32_t Y) {
    Cell.CenterDistance = world_rules::kFarDistance;
    for (std::size_t K = 0; K < kTenCenters; ++K) {
      const std::int32_t Distance = CellDistance(X, Y, CenterX[K], CenterY[K]);
      if (Distance < Cell.CenterDistance) Cell.CenterDistance = Distance;
    }
  });
  for (std::size_t K = 0; K < kTenCenters; ++K) {
    MarkCenter(Cells_[CenterX[K]][CenterY[K]], Surface);
  }
}

// A centre is drawn again, red, over the square the sweep drew.
template <class Canvas>
void TWorld::MarkCenter(TCell& Cell, Canvas& Surface) {
  Cell.IsCenter = true;
  Cell.Draw(Surface);
}

// The world holds room for exactly its agents (EstimateWorldBytes): storage of that size is
// kept from the last setup, any other is given back. Agents kept in it are stale until
// PlaceAgents writes each one whole, as it does every agent: filling them first would only
// write them twice.
inline void TWorld::CreateAgents(std::int32_t AgentCount) {
  const std::size_t Count = AgentCount > 0 ? static_cast<std::size_t>(AgentCount) : 0;
  if (Agents_.capacity() != Count) {
    Agents_ = std::vector<TAgent>();
    if (Count == 0) return;
    Agents_.reserve(Count);
    AdviseLargePages(Agents_.data(), Count * sizeof(TAgent));
  }
  Agents_.resize(Count);
}

template <class Generator, class Canvas>
void TWorld::PlaceAgents(Generator& Rng, Canvas& Surface) {
  Rng.Reseed();
  if constexpr (std::is_same_v<Generator, TRandom>) {
    PlaceAgentsAhead(Rng, Surface);
  } else {
    const std::int32_t Cols = ColCount();
    const std::int32_t Rows = RowCount();
    // The occupancy bytes, not the cells: a crowded large grid takes many tries per agent.
    const std::uint8_t* const Taken = Cells_.Taken();
    for (std::int32_t Index = 0; Index < static_cast<std::int32_t>(Agents_.size()); ++Index) {
      PollStop(Index);
      // When every try hits an occupied cell, the agent shares the cell of the last try.
      std::int32_t X = 0;
      std::int32_t Y = 0;
      for (int Try = 0; Try < world_rules::kPlaceTries; ++Try) {
        X = Rng.Random(Cols);
        Y = Rng.Random(Rows);
        if (Taken[Cells_.IndexOf(X, Y)] == 0) break;
      }
      TAgent Agent;
      Agent.GridX = X;
      Agent.GridY = Y;
      Agent.PixelX = PixelOf(X);
      Agent.PixelY = PixelOf(Y);
      Agent.Radius = AgentRadius_;
      Agent.Group = DrawGroup(Rng);
      Agent.Draw(Surface);
      Agents_[static_cast<std::size_t>(Index)] = Agent;
      // The cell keeps the index it names until the first step registers every agent.
      Cells_.Occupy(Cells_.IndexOf(X, Y), Agent.Group);
    }
  }
}

// PlaceAgents on the program's generator: the draws are read ahead of it, off runs made ahead
// (TPlacementRun), and paid for before each look at the stop flag and at the end. Two tries
// are read at once and the first free one taken, so that the processor seldom guesses wrong
// whether a try ends the search, which a single try's outcome makes it do often.
// tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld holds it to the plain way.
template <class Canvas>
void TWorld::PlaceAgentsAhead(TRandom& Rng, Canvas& Surface) {
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  const std::int32_t Groups = Model_.Groups;
  const std::uint8_t* const Taken = Cells_.Taken();
  const std::int32_t* const RowStarts = Cells_.FoldedRowStarts();
  TAgent* const Agents = Agents_.data();
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  const bool EqualShares = CumulativeShares_.empty();
  const bool Wide = setup::TPlacementRun::Wide();
  constexpr std::size_t kLength = setup::TPlacementRun::kLength;
  // The draws taken since the generator's state are Run.Begin() + At: the tries count in the
  // run, which spares their look-ups an instruction each.
  setup::TPlacementRun Run;
  std::size_t At = 0;
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    if (Index % kStopPollAgents == 0) {
      Rng.DiscardReals(static_cast<std::int64_t>(Run.Begin() + At));
      Run.Fill(Rng, 0, Cols, Rows, Groups, Wide);
      At = 0;
      PollStop();
    }
    // When every try hits an occupied cell, the agent shares the cell of the last try.
    std::size_t Cell = 0;
    int Try = 0;
    while (Try < world_rules::kPlaceTries) {
      // A pair and the group after it.
      if (At + 5 > kLength) {
        Run.Fill(Rng, Run.Begin() + At, Cols, Rows, Groups, Wide);
        At = 0;
      }
      const std::uint32_t First = Run.CellAt(At);
      const std::uint32_t Second = Run.CellAt(At + 2);
      // A draw Lemire's method might reject leaves the pair to the tries one by one.
      if (((First | Second) & setup::TPlacementRun::kUnsure) == 0 &&
          Try + 2 <= world_rules::kPlaceTries) [[likely]] {
        const std::uint8_t FirstTaken = Taken[First];
        const std::uint8_t SecondTaken = Taken[Second];
        Try += 2;
        if ((FirstTaken & SecondTaken) == 0 || Try == world_rules::kPlaceTries) {
          // Taken bytes are 0 or 1. The choice is arithmetic, not a branch to guess.
          Cell = First + ((Second - First) & (0u - FirstTaken));
          At += 2u + 2u * FirstTaken;
          break;
        }
        // Both taken: the next pair's draws do not wait for these look-ups, as they would if
        // the count of draws taken were chosen by them.
        At += 4;
        continue;
      }
      std::uint64_t Drawn = Run.Begin() + At;
      const std::int32_t X = setup::RandomAhead(Rng, Drawn, Cols);
      const std::int32_t Y = setup::RandomAhead(Rng, Drawn, Rows);
      At = Drawn - Run.Begin();
      ++Try;
      Cell = static_cast<std::size_t>(RowStarts[Y]) + static_cast<std::size_t>(X);
      if (Taken[Cell] == 0) break;
    }
    std::int32_t Group = 0;
    if (const std::int32_t Sure = At < kLength ? Run.GroupAt(At) : -1; EqualShares && Sure >= 0)
        [[likely]] {
      Group = Sure;
      ++At;
    } else {
      std::uint64_t Drawn = Run.Begin() + At;
      Group = EqualShares ? setup::RandomAhead(Rng, Drawn, Groups)
                          : GroupOfShares(setup::RealAhead(Rng, Drawn));
      At = Drawn - Run.Begin();
    }
    const std::int32_t Y = Cells_.RowOf(Cell);
    const std::int32_t X = static_cast<std::int32_t>(Cell) - RowStarts[Y];
    TAgent Agent;
    Agent.GridX = X;
    Agent.GridY = Y;
    Agent.PixelX = PixelOf(X);
    Agent.PixelY = PixelOf(Y);
    Agent.Radius = AgentRadius_;
    Agent.Group = Group;
    Agent.Draw(Surface);
    Agents[Index] = Agent;
    // The cell keeps the index it names until the first step registers every agent.
    Cells_.Occupy(Cell, Group);
  }
  Rng.DiscardReals(static_cast<std::int64_t>(Run.Begin() + At));
}

// Equal shares draw Random(Groups), which for two groups is the classic rule's draw. Other
// shares draw one real r and take the first group whose cumulative weight exceeds r times the
// sum of the weights, so that group g comes up with probability weight g / sum.
template <class Generator>
std::int32_t TWorld::DrawGroup(Generator& Rng) const {
  if (CumulativeShares_.empty()) return Rng.Random(Model_.Groups);
  return GroupOfShares(Rng.Real());
}

inline std::int32_t TWorld::GroupOfShares(double Real) const {
  const double Point = Real * CumulativeShares_.back();
  const auto Group = static_cast<std::int32_t>(
      std::upper_bound(CumulativeShares_.begin(), CumulativeShares_.end(), Point) -
      CumulativeShares_.begin());
  // Point stays below the sum, but rounding could in principle reach it.
  return std::min(Group, Model_.Groups - 1);
}

}  // namespace enclave
