#pragma once

// The world's operations that draw or take random values. They are templates, defined here so
// that each caller instantiates them for the canvas it passes; World.h includes this file.

#include <array>
#include <cstddef>
#include <type_traits>

#include "World.h"

namespace enclave {

namespace world_rules {

inline constexpr int kPlaceTries = 1000;  // tries for a free cell per agent at setup
inline constexpr int kMoveTries = 100;    // headings a discontented agent tries
inline constexpr int kDriftTries = 10;    // headings a contented agent tries towards a centre
inline constexpr int kMaxStep = 10;       // headings reach -10 .. 11 cells per axis
inline constexpr int kNoCenterDistance = 1;
inline constexpr int kFarDistance = 10000;
inline constexpr int kCellGray = 180;
inline constexpr std::size_t kTenCenters = 10;

}  // namespace world_rules

namespace world_rules {

// The heading offsets straight from the program's generator's bits.
inline const TRoundBetweenTable kHeadingTable(-kMaxStep, kMaxStep);

}  // namespace world_rules

// ChangeHeading(kMaxStep): two draws, x first, with the same results from any generator.
template <class Generator>
void TWorld::ChangeHeading(TAgent& Agent, Generator& Rng) {
  if constexpr (std::is_same_v<Generator, TRandom>) {
    // Reading the result off the bits spares the conversion to a real and its rounding.
    Agent.StepX = world_rules::kHeadingTable.FromOutput(Rng.PeekOutput(0));
    Agent.StepY = world_rules::kHeadingTable.FromOutput(Rng.PeekOutput(1));
    Rng.DiscardReals(2);
  } else {
    Agent.ChangeHeading(world_rules::kMaxStep, Rng);
  }
}

template <std::derived_from<TCanvas> Canvas>
void TWorld::SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                        std::int32_t AreaWidth, std::int32_t AreaHeight, Canvas& Surface) {
  PrepareGrid(CellSize, AreaWidth, AreaHeight);
  WithGenerator(
      [this, CenterMode, &Surface](auto& Rng) { SetupCenters(CenterMode, Rng, Surface); });
  CreateAgents(AgentCount);
  WithGenerator([this, &Surface](auto& Rng) { PlaceAgents(Rng, Surface); });
  StepCount_ = 0;
  JumpCount_ = DriftCount_ = 0;
}

template <class Generator, class Canvas>
void TWorld::SetupCenters(TCenterMode CenterMode, Generator& Rng, Canvas& Surface) {
  using namespace world_rules;
  Rng.Reseed();
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  // Every mode initialises and draws all cells row by row, and only then marks its centres.
  const auto Sweep = [this, Cols, Rows, &Surface](auto&& SetDistance) {
    for (std::int32_t Y = 0; Y < Rows; ++Y) {
      for (std::int32_t X = 0; X < Cols; ++X) {
        TCell& Cell = Cells_[X][Y];
        Cells_.SetOccupied(Cell, false);
        Cell.IsCenter = false;
        Cell.GrayLevel = kCellGray;
        SetDistance(Cell, X, Y);
        Cell.Draw(Surface);
      }
    }
  };
  const auto MarkCenter = [&Surface](TCell& Cell) {
    Cell.IsCenter = true;
    Cell.Draw(Surface);
  };

  switch (CenterMode) {
    case cmNoCenter:
      Sweep(
          [](TCell& Cell, std::int32_t, std::int32_t) { Cell.CenterDistance = kNoCenterDistance; });
      break;
    case cmOneCenter: {
      TCell& Middle = Cells_[Round(Cols / 2.0)][Round(Rows / 2.0)];
      const std::int32_t MiddleX = Middle.PositionX;
      const std::int32_t MiddleY = Middle.PositionY;
      // Measured in pixels between the cells' centres.
      Sweep([MiddleX, MiddleY](TCell& Cell, std::int32_t, std::int32_t) {
        Cell.CenterDistance = CellDistance(Cell.PositionX, Cell.PositionY, MiddleX, MiddleY);
      });
      MarkCenter(Middle);
      break;
    }
    case cmTenCenters: {
      // Chosen independently, so two centres may fall on one cell.
      std::array<std::int32_t, kTenCenters> CenterX{};
      std::array<std::int32_t, kTenCenters> CenterY{};
      for (std::size_t K = 0; K < kTenCenters; ++K) {
        CenterX[K] = Rng.Random(Cols);
        CenterY[K] = Rng.Random(Rows);
      }
      // Measured in cells, not pixels.
      Sweep([&CenterX, &CenterY](TCell& Cell, std::int32_t X, std::int32_t Y) {
        Cell.CenterDistance = kFarDistance;
        for (std::size_t K = 0; K < kTenCenters; ++K) {
          const std::int32_t Distance = CellDistance(X, Y, CenterX[K], CenterY[K]);
          if (Distance < Cell.CenterDistance) Cell.CenterDistance = Distance;
        }
      });
      for (std::size_t K = 0; K < kTenCenters; ++K) MarkCenter(Cells_[CenterX[K]][CenterY[K]]);
      break;
    }
  }
  FindNearestCenterDistance();
}

template <class Generator, class Canvas>
void TWorld::PlaceAgents(Generator& Rng, Canvas& Surface) {
  using namespace world_rules;
  Rng.Reseed();
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  for (TAgent& Agent : Agents_) {
    // When every try hits an occupied cell, the agent shares the cell of the last try.
    for (int Try = 0; Try < kPlaceTries; ++Try) {
      Agent.GridX = Rng.Random(Cols);
      Agent.GridY = Rng.Random(Rows);
      if (!Cells_[Agent.GridX][Agent.GridY].Occupied) break;
    }
    Agent.PixelX = PixelOf(Agent.GridX);
    Agent.PixelY = PixelOf(Agent.GridY);
    Agent.Radius = AgentRadius_;
    Agent.Group = Rng.Random(2);
    Agent.Content = false;
    Agent.Draw(Surface);
    // AgentIndex stays as it is until the first step registers every agent.
    TCell& Cell = Cells_[Agent.GridX][Agent.GridY];
    Cells_.SetOccupied(Cell, true);
    Cell.State = Agent.Group;
  }
}

template <std::derived_from<TCanvas> Canvas>
void TWorld::DoStep(double Threshold, Canvas& Surface) {
  JumpCount_ = DriftCount_ = 0;
  MoveAgents(Surface);
  EvaluateAgents(Threshold);
  DriftToCenters(Surface);
  ++StepCount_;
}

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
  TCell& Target = Cells_[X][Y];
  Cells_.SetOccupied(Target, true);
  Target.State = Agent.Group;
  Target.AgentIndex = Index;
}

template <class Generator>
void TWorld::SeekFreeCell(TAgent& Agent, Generator& Rng) {
  using namespace world_rules;
  if constexpr (std::is_same_v<Generator, TRandom>) {
    // The hot loop of a crowded world, where an agent may try dozens of headings: the draws are
    // read ahead of the generator and paid for at the end, the fold and the occupancy test are
    // table look-ups, and nothing is stored until the heading is chosen.
    const std::int32_t* const Columns = Cells_.FoldedColumns() + Agent.GridX;
    const std::int32_t* const RowStarts = Cells_.FoldedRowStarts() + Agent.GridY;
    const std::uint8_t* const Taken = Cells_.Taken();
    std::int32_t StepX = 0;
    std::int32_t StepY = 0;
    std::uint64_t Draws = 0;
    do {
      StepX = kHeadingTable.FromOutput(Rng.PeekOutput(Draws));
      StepY = kHeadingTable.FromOutput(Rng.PeekOutput(Draws + 1));
      Draws += 2;
    } while (Taken[RowStarts[StepY] + Columns[StepX]] != 0 && Draws < 2 * kMoveTries);
    Rng.DiscardReals(static_cast<std::int64_t>(Draws));
    Agent.StepX = StepX;
    Agent.StepY = StepY;
  } else {
    for (int Try = 0; Try < kMoveTries; ++Try) {
      ChangeHeading(Agent, Rng);
      std::int32_t X = Agent.GridX + Agent.StepX;
      std::int32_t Y = Agent.GridY + Agent.StepY;
      WrapPosition(X, Y);
      if (!Cells_[X][Y].Occupied) break;
    }
  }
}

template <std::derived_from<TCanvas> Canvas>
void TWorld::MoveAgents(Canvas& Surface) {
  WithGenerator([this, &Surface](auto& Rng) { MoveAgents(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::MoveAgents(Generator& Rng, Canvas& Surface) {
  using namespace world_rules;
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    if (!Agent.Content) {
      // After 100 failures the agent still lands on the last cell tried, sharing it.
      SeekFreeCell(Agent, Rng);
      std::int32_t X = Agent.GridX + Agent.StepX;
      std::int32_t Y = Agent.GridY + Agent.StepY;
      WrapPosition(X, Y);
      Move(Index, X, Y, Surface);
      ++JumpCount_;
    } else {
      TCell& Cell = Cells_[Agent.GridX][Agent.GridY];
      Cell.AgentIndex = Index;
      Cell.State = Agent.Group;
      Cells_.SetOccupied(Cell, true);
    }
    Agent.Draw(Surface);
  }
}

template <std::derived_from<TCanvas> Canvas>
void TWorld::DriftToCenters(Canvas& Surface) {
  WithGenerator([this, &Surface](auto& Rng) { DriftToCenters(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::DriftToCenters(Generator& Rng, Canvas& Surface) {
  using namespace world_rules;
  const auto Count = static_cast<std::int32_t>(Agents_.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
    if (!Agent.Content) continue;
    const std::int32_t Distance = Cells_[Agent.GridX][Agent.GridY].CenterDistance;
    if (Distance <= NearestCenterDistance_) {
      // No cell is strictly nearer, so all tries fail: skip the draws whose values cannot
      // matter and draw only the last heading, which the agent keeps.
      Rng.DiscardReals(2 * (kDriftTries - 1));
      ChangeHeading(Agent, Rng);
      continue;
    }
    for (int Try = 0; Try < kDriftTries; ++Try) {
      ChangeHeading(Agent, Rng);
      std::int32_t X = Agent.GridX + Agent.StepX;
      std::int32_t Y = Agent.GridY + Agent.StepY;
      WrapPosition(X, Y);
      const TCell& Target = Cells_[X][Y];
      if (Target.CenterDistance < Distance && !Target.Occupied) {
        Move(Index, X, Y, Surface);
        ++DriftCount_;
        break;
      }
    }
  }
}

}  // namespace enclave
