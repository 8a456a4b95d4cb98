#pragma once

#include <cstdint>
#include <vector>

#include "Agent.h"
#include "Canvas.h"
#include "Cell.h"
#include "Random.h"
#include "Settings.h"

namespace enclave {

// The grid of cells, read as Cells[x][y] (column first). The cells are stored row after row in
// one block, so that a sweep over rows walks memory in order.
class TGrid {
 public:
  template <class Cell>
  class TColumn {
   public:
    TColumn(Cell* Top, std::int32_t Stride) : Top_(Top), Stride_(Stride) {}
    Cell& operator[](std::int32_t Y) const {
      return Top_[static_cast<std::ptrdiff_t>(Y) * Stride_];
    }

   private:
    Cell* Top_;
    std::int32_t Stride_;
  };

  TColumn<TCell> operator[](std::int32_t X) { return {Cells_.data() + X, ColCount_}; }
  TColumn<const TCell> operator[](std::int32_t X) const { return {Cells_.data() + X, ColCount_}; }

  std::int32_t ColCount() const { return ColCount_; }
  std::int32_t RowCount() const { return RowCount_; }
  // Every cell, row after row.
  std::vector<TCell>& All() { return Cells_; }
  const std::vector<TCell>& All() const { return Cells_; }

  // Makes room for a ColCount x RowCount grid, empty until cells are added row after row.
  void Reset(std::int32_t ColCount, std::int32_t RowCount);
  void Add(const TCell& Cell) { Cells_.push_back(Cell); }
  // Releases every cell; the grid becomes 0 x 0.
  void Clear();

 private:
  std::vector<TCell> Cells_;
  std::int32_t ColCount_ = 0;
  std::int32_t RowCount_ = 0;
};

// The simulation: a torus of cells with agents on it, built by SetupWorld and advanced by
// DoStep. Every random value comes from the generator given at construction, which must outlive
// the world; all drawing goes to the canvas passed to each call.
class TWorld {
 public:
  explicit TWorld(TRandomSource& Rng) : Rng_(&Rng) {}

  // Builds a fresh world: sizes the grid from the area and cell size, creates and draws every
  // cell, sets up the centres, and creates, scatters and draws the agents.
  // Throws std::invalid_argument, leaving the world as it was, for a cell size below 2, an area
  // size below 1, or an area that gives fewer than 12 cells on a side. An agent count of 0 or
  // less creates no agents.
  void SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                  std::int32_t AreaWidth, std::int32_t AreaHeight, TCanvas& Canvas);
  // Releases agents and cells and resets StepCount; the grid becomes 0 x 0.
  void ClearWorld();

  // The steps of SetupWorld, in the order it runs them.
  void CreateCells();
  void SetupCenters(TCenterMode CenterMode, TCanvas& Canvas);
  void CreateAgents(std::int32_t AgentCount);
  void PlaceAgents(TCanvas& Canvas);

  // One time step with the tolerance threshold in percent: MoveAgents, EvaluateAgents,
  // DriftToCenters, then StepCount + 1.
  void DoStep(double Threshold, TCanvas& Canvas);
  void MoveAgents(TCanvas& Canvas);
  void EvaluateAgents(double Threshold);
  void DriftToCenters(TCanvas& Canvas);
  // Fills SameCount and OtherCount of the occupied cell (X, Y).
  void CountNeighbours(std::int32_t X, std::int32_t Y);

  // Folds a position at most one grid size off the grid back onto the torus.
  void WrapPosition(std::int32_t& X, std::int32_t& Y) const {
    if (X < 0)
      X += ColCount;
    else if (X > ColCount - 1)
      X -= ColCount;
    if (Y < 0)
      Y += RowCount;
    else if (Y > RowCount - 1)
      Y -= RowCount;
  }

  std::int32_t CellSize = 0;     // side of a cell in pixels
  std::int32_t HalfCell = 0;     // Round(CellSize / 2)
  std::int32_t AgentRadius = 0;  // Floor(CellSize / 2) - 1
  std::int32_t ColCount = 0;     // columns of the grid
  std::int32_t RowCount = 0;     // rows of the grid

  TGrid Cells;
  std::vector<TAgent> Agents;
  std::int64_t StepCount = 0;  // time steps since the last setup
  // Moves in the last step, counted from the start of DoStep; 0 after setup. A jump is every
  // move of a discontented agent in MoveAgents, also one onto a shared cell or back onto its
  // own; a drift is every move in DriftToCenters.
  std::int64_t JumpCount = 0;
  std::int64_t DriftCount = 0;

 private:
  template <class Generator, class Canvas>
  void SetupCentersWith(TCenterMode, Generator&, Canvas&);
  template <class Generator, class Canvas>
  void PlaceAgentsWith(Generator&, Canvas&);
  template <class Generator, class Canvas>
  void MoveAgentsWith(Generator&, Canvas&);
  template <class Generator, class Canvas>
  void DriftToCentersWith(Generator&, Canvas&);
  template <class Canvas>
  void Move(std::int32_t Index, std::int32_t X, std::int32_t Y, Canvas&);

  TRandomSource* Rng_;
  // The smallest CenterDistance of the grid, fixed by SetupCenters: an agent standing at it
  // can find no strictly nearer cell.
  std::int32_t NearestCenterDistance_ = 0;
};

}  // namespace enclave
