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

  // The agents' storage is kept for CreateAgents, which decides whether it fits.
  Agents_.clear();
  // A grid of the same size keeps its cells, which the sweep of SetupCenters writes afresh.
  if (Cells_.Reset(Cols, Rows)) return;
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    for (std::int32_t X = 0; X < Cols; ++X) {
      Cells_.Add(TCell(PixelOf(X), PixelOf(Y), HalfCell_));
    }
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
// setup (PrepareGrid) holds last run's agents and counts in them. The sweep also finds the
// nearest and farthest distance, which the marking of the centres does not change.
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
// kept from the last setup, any other is given back.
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
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  // The occupancy bytes, not the cells: a crowded large grid takes many tries per agent.
  const std::uint8_t* const Taken = Cells_.Taken();
  const std::int32_t* const RowStarts = Cells_.FoldedRowStarts();
  TAgent* const Agents = Agents_.data();
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  const auto ColRange = static_cast<std::uint32_t>(Cols);
  const auto RowRange = static_cast<std::uint32_t>(Rows);
  const bool EqualShares = CumulativeShares_.empty();
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    PollStop(Index);
    // When every try hits an occupied cell, the agent shares the cell of the last try.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Group = 0;
    if constexpr (std::is_same_v<Generator, TRandom>) {
      // The draws are read ahead of the generator and paid for once the agent has its place
      // and group, so that the tries keep everything in registers. Two tries are read at
      // once and the first free one taken, so that the processor seldom guesses wrong
      // whether a try ends the search, which a single try's outcome makes it do often.
      std::uint64_t Ahead = 0;
      int Try = 0;
      while (Try < world_rules::kPlaceTries) {
        if (Try + 2 <= world_rules::kPlaceTries) {
          const std::uint64_t FirstX = (Rng.PeekOutput(Ahead) >> 32) * ColRange;
          const std::uint64_t FirstY = (Rng.PeekOutput(Ahead + 1) >> 32) * RowRange;
          const std::uint64_t SecondX = (Rng.PeekOutput(Ahead + 2) >> 32) * ColRange;
          const std::uint64_t SecondY = (Rng.PeekOutput(Ahead + 3) >> 32) * RowRange;
          // Lemire's method keeps every product whose low half is at least the range; any
          // other leaves the pair to the tries one by one.
          const bool Kept = static_cast<std::uint32_t>(FirstX) >= ColRange &&
                            static_cast<std::uint32_t>(FirstY) >= RowRange &&
                            static_cast<std::uint32_t>(SecondX) >= ColRange &&
                            static_cast<std::uint32_t>(SecondY) >= RowRange;
          if (Kept) [[likely]] {
            const auto X1 = static_cast<std::int32_t>(FirstX >> 32);
            const auto Y1 = static_cast<std::int32_t>(FirstY >> 32);
            const auto X2 = static_cast<std::int32_t>(SecondX >> 32);
            const auto Y2 = static_cast<std::int32_t>(SecondY >> 32);
            const std::uint8_t FirstTaken = Taken[RowStarts[Y1] + X1];
            const std::uint8_t SecondTaken = Taken[RowStarts[Y2] + X2];
            Try += 2;
            if ((FirstTaken & SecondTaken) == 0 || Try == world_rules::kPlaceTries) {
              // Taken bytes are 0 or 1. The choice is arithmetic, not a branch to guess.
              const std::int32_t Second = -static_cast<std::int32_t>(FirstTaken);
              X = X1 + ((X2 - X1) & Second);
              Y = Y1 + ((Y2 - Y1) & Second);
              Ahead += 2u + 2u * FirstTaken;
              break;
            }
            // Both taken: the next pair's draws do not wait for these look-ups, as they would
            // if the count of draws taken were chosen by them.
            Ahead += 4;
            continue;
          }
        }
        X = setup::RandomAhead(Rng, Ahead, Cols);
        Y = setup::RandomAhead(Rng, Ahead, Rows);
        ++Try;
        if (Taken[RowStarts[Y] + X] == 0) break;
      }
      if (EqualShares) {
        Group = setup::RandomAhead(Rng, Ahead, Model_.Groups);
        Rng.DiscardReals(static_cast<std::int64_t>(Ahead));
      } else {
        Rng.DiscardReals(static_cast<std::int64_t>(Ahead));
        Group = DrawGroup(Rng);
      }
    } else {
      for (int Try = 0; Try < world_rules::kPlaceTries; ++Try) {
        X = Rng.Random(Cols);
        Y = Rng.Random(Rows);
        if (Taken[Cells_.IndexOf(X, Y)] == 0) break;
      }
      Group = DrawGroup(Rng);
    }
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
    Cells_.Occupy(static_cast<std::size_t>(RowStarts[Y]) + static_cast<std::size_t>(X), Group);
  }
}

// Equal shares draw Random(Groups), which for two groups is the classic rule's draw. Other
// shares draw one real r and take the first group whose cumulative weight exceeds r times the
// sum of the weights, so that group g comes up with probability weight g / sum.
template <class Generator>
std::int32_t TWorld::DrawGroup(Generator& Rng) const {
  if (CumulativeShares_.empty()) return Rng.Random(Model_.Groups);
  const double Point = Rng.Real() * CumulativeShares_.back();
  const auto Group = static_cast<std::int32_t>(
      std::upper_bound(CumulativeShares_.begin(), CumulativeShares_.end(), Point) -
      CumulativeShares_.begin());
  // Point stays below the sum, but rounding could in principle reach it.
  return std::min(Group, Model_.Groups - 1);
}

}  // namespace enclave
