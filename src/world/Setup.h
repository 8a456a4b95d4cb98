#pragma once

// Setup of a world, in the order it runs: the grid and its cells, the centres, then the agents.
// The operations that draw or take random values are templates over the canvas and the
// generator, defined here so that each caller instantiates them for what it passes; World.h
// includes this file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>

#include "Rule.h"
#include "World.h"

namespace enclave {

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

  Agents_ = {};
  Cells_.Reset(Cols, Rows);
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
      SweepCells(Surface, [](TCell& Cell, std::int32_t, std::int32_t) {
        Cell.CenterDistance = world_rules::kNoCenterDistance;
      });
      break;
    case cmOneCenter:
      SetupOneCenter(Surface);
      break;
    case cmTenCenters:
      SetupTenCenters(Rng, Surface);
      break;
  }
  FindNearestCenterDistance();
}

template <class Canvas, class Distance>
void TWorld::SweepCells(Canvas& Surface, Distance&& SetDistance) {
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    for (std::int32_t X = 0; X < Cols; ++X) {
      TCell& Cell = Cells_[X][Y];
      Cells_.SetOccupied(Cell, false);
      Cell.IsCenter = false;
      Cell.GrayLevel = world_rules::kCellGray;
      SetDistance(Cell, X, Y);
      Cell.Draw(Surface);
    }
  }
}

// The centre is the middle cell; distances are measured in pixels between the cells' centres.
template <class Canvas>
void TWorld::SetupOneCenter(Canvas& Surface) {
  TCell& Middle = Cells_[Round(ColCount() / 2.0)][Round(RowCount() / 2.0)];
  const std::int32_t MiddleX = Middle.PositionX;
  const std::int32_t MiddleY = Middle.PositionY;
  SweepCells(Surface, [MiddleX, MiddleY](TCell& Cell, std::int32_t, std::int32_t) {
    Cell.CenterDistance = CellDistance(Cell.PositionX, Cell.PositionY, MiddleX, MiddleY);
  });
  MarkCenter(Middle, Surface);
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

inline void TWorld::FindNearestCenterDistance() {
  NearestCenterDistance_ = std::numeric_limits<std::int32_t>::max();
  std::int32_t Farthest = std::numeric_limits<std::int32_t>::min();
  for (const TCell& Cell : Cells_.All()) {
    NearestCenterDistance_ = std::min(NearestCenterDistance_, Cell.CenterDistance);
    Farthest = std::max(Farthest, Cell.CenterDistance);
  }
  AllAtNearestCenter_ = Farthest == NearestCenterDistance_;
}

inline void TWorld::CreateAgents(std::int32_t AgentCount) {
  if (AgentCount <= 0) return;
  const std::size_t Count = Agents_.size() + static_cast<std::size_t>(AgentCount);
  Agents_.reserve(Count);
  AdviseLargePages(Agents_.data(), Count * sizeof(TAgent));
  Agents_.resize(Count);
}

template <class Generator, class Canvas>
void TWorld::PlaceAgents(Generator& Rng, Canvas& Surface) {
  Rng.Reseed();
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  // The occupancy bytes, not the cells: a crowded large grid takes many tries per agent.
  const std::uint8_t* const Taken = Cells_.Taken();
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    PollStop(Index);
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    // When every try hits an occupied cell, the agent shares the cell of the last try.
    for (int Try = 0; Try < world_rules::kPlaceTries; ++Try) {
      Agent.GridX = Rng.Random(Cols);
      Agent.GridY = Rng.Random(Rows);
      if (Taken[Cells_.IndexOf(Agent.GridX, Agent.GridY)] == 0) break;
    }
    Agent.PixelX = PixelOf(Agent.GridX);
    Agent.PixelY = PixelOf(Agent.GridY);
    Agent.Radius = AgentRadius_;
    Agent.Group = DrawGroup(Rng);
    Agent.Content = false;
    Agent.Draw(Surface);
    // The cell keeps the index it names until the first step registers every agent.
    const std::size_t Cell = Cells_.IndexOf(Agent.GridX, Agent.GridY);
    Cells_.Register(Cells_.All()[Cell], Agent.Group, Cells_.Residents()[Cell]);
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
