#include "World.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

namespace enclave {

namespace {

// Ratio of own-group neighbours in percent for s own and o other neighbours (s + o <= 8), in
// extended precision and then held as a double; 0 without neighbours.
using TRatioTable = std::array<std::array<double, 9>, 9>;
const TRatioTable& Ratios() {
  static const TRatioTable Table = [] {
    TRatioTable Result{};
    for (int S = 0; S <= 8; ++S) {
      for (int O = 0; S + O <= 8; ++O) {
        const long double Share = S + O > 0 ? static_cast<long double>(S) / (S + O) * 100 : 0;
        Result[static_cast<std::size_t>(S)][static_cast<std::size_t>(O)] =
            static_cast<double>(Share);
      }
    }
    return Result;
  }();
  return Table;
}

void Reject(const std::string& Message) { throw std::invalid_argument(Message); }

void CheckSide(const char* Setting, const char* Cells, std::int32_t Area, std::int32_t CellSize) {
  if (Area < 1) {
    Reject(std::string(Setting) + " must be at least 1 pixel (got " + std::to_string(Area) + ")");
  }
  const std::int64_t Least = settings::LeastAreaSide(CellSize);
  if (Area < Least) {
    Reject(std::string(Setting) + " must be at least " + std::to_string(Least) +
           " pixels at cell size " + std::to_string(CellSize) + ", for " +
           std::to_string(settings::kMinCellsPerSide) + " " + Cells + " (got " +
           std::to_string(Area) + ")");
  }
}

bool Accepted(std::int32_t CellSize, std::int32_t AreaWidth, std::int32_t AreaHeight) {
  return CellSize >= settings::kCellSizeMin && AreaWidth >= 1 && AreaHeight >= 1 &&
         AreaWidth >= settings::LeastAreaSide(CellSize) &&
         AreaHeight >= settings::LeastAreaSide(CellSize);
}

}  // namespace

void TGrid::Reset(std::int32_t ColCount, std::int32_t RowCount) {
  const std::size_t Count = static_cast<std::size_t>(ColCount) * static_cast<std::size_t>(RowCount);
  Cells_.clear();
  Cells_.reserve(Count);
  Taken_.clear();
  Taken_.reserve(Count);
  ColCount_ = ColCount;
  RowCount_ = RowCount;
  FoldedColumns_.clear();
  for (std::int32_t X = -ColCount; X < 2 * ColCount; ++X) {
    std::int32_t Column = X, Row = 0;
    WrapPosition(Column, Row);
    FoldedColumns_.push_back(Column);
  }
  FoldedRowStarts_.clear();
  for (std::int32_t Y = -RowCount; Y < 2 * RowCount; ++Y) {
    std::int32_t Column = 0, Row = Y;
    WrapPosition(Column, Row);
    FoldedRowStarts_.push_back(Row * ColCount);
  }
}

void TGrid::Clear() {
  Cells_ = {};
  Taken_ = {};
  FoldedColumns_ = {};
  FoldedRowStarts_ = {};
  ColCount_ = 0;
  RowCount_ = 0;
}

void TWorld::PrepareGrid(std::int32_t NewCellSize, std::int32_t AreaWidth,
                         std::int32_t AreaHeight) {
  if (NewCellSize < settings::kCellSizeMin) {
    Reject("cell size must be at least " + std::to_string(settings::kCellSizeMin) + " (got " +
           std::to_string(NewCellSize) + ")");
  }
  CheckSide("area width", "columns", AreaWidth, NewCellSize);
  CheckSide("area height", "rows", AreaHeight, NewCellSize);

  CellSize_ = NewCellSize;
  AgentRadius_ = Floor(CellSize_ / 2.0) - 1;
  HalfCell_ = Round(CellSize_ / 2.0);
  const std::int32_t Cols = settings::CellsPerSide(AreaWidth, CellSize_);
  const std::int32_t Rows = settings::CellsPerSide(AreaHeight, CellSize_);

  Agents_ = {};
  Cells_.Reset(Cols, Rows);
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    for (std::int32_t X = 0; X < Cols; ++X) {
      Cells_.Add(TCell(PixelOf(X), PixelOf(Y), HalfCell_));
    }
  }
}

void TWorld::FindNearestCenterDistance() {
  NearestCenterDistance_ = std::numeric_limits<std::int32_t>::max();
  for (const TCell& Cell : Cells_.All()) {
    if (Cell.CenterDistance < NearestCenterDistance_) NearestCenterDistance_ = Cell.CenterDistance;
  }
}

void TWorld::CreateAgents(std::int32_t AgentCount) {
  if (AgentCount <= 0) return;
  Agents_.resize(Agents_.size() + static_cast<std::size_t>(AgentCount));
}

void TWorld::ClearWorld() {
  StepCount_ = 0;
  JumpCount_ = DriftCount_ = 0;
  Agents_ = {};
  Cells_.Clear();
}

void TWorld::RestoreState(std::span<const TCell> Cells, std::span<const TAgent> Agents,
                          std::int64_t StepCount, std::int64_t JumpCount, std::int64_t DriftCount) {
  if (Cells.size() != Cells_.All().size()) {
    Reject("a kept state of " + std::to_string(Cells.size()) + " cells does not fit a grid of " +
           std::to_string(Cells_.All().size()));
  }
  std::vector<TCell>& Grid = Cells_.All();
  for (std::size_t I = 0; I < Cells.size(); ++I) {
    Grid[I] = Cells[I];
    // Through the grid, so that its occupancy bytes follow.
    Cells_.SetOccupied(Grid[I], Cells[I].Occupied);
  }
  Agents_.assign(Agents.begin(), Agents.end());
  StepCount_ = StepCount;
  JumpCount_ = JumpCount;
  DriftCount_ = DriftCount;
  // The centres came with the cells.
  FindNearestCenterDistance();
}

namespace {

// Same-group and other-group neighbours of a cell of group State, given its own column X, the
// folded columns beside it, and the three rows around it (the cell itself counted as same).
struct TCounts {
  std::int32_t Same = 0;
  std::int32_t Other = 0;
};

TCounts CountAround(const TCell* const Rows[3], std::int32_t Left, std::int32_t X,
                    std::int32_t Right, std::int32_t State) {
  TCounts Counts;
  const auto Count = [State, &Counts](const TCell& Neighbour) {
    Counts.Same += Neighbour.Occupied & (Neighbour.State == State);
    Counts.Other += Neighbour.Occupied & (Neighbour.State != State);
  };
  for (int Row = 0; Row < 3; ++Row) {
    Count(Rows[Row][Left]);
    Count(Rows[Row][X]);
    Count(Rows[Row][Right]);
  }
  return Counts;
}

}  // namespace

void TWorld::CountNeighbours(std::int32_t X, std::int32_t Y) {
  // The folded neighbour columns and rows, found once instead of folding all nine positions.
  std::int32_t Left = X - 1, Right = X + 1, Up = Y - 1, Down = Y + 1;
  WrapPosition(Left, Up);
  WrapPosition(Right, Down);
  const TCell* const Rows[3] = {&Cells_[0][Up], &Cells_[0][Y], &Cells_[0][Down]};
  TCell& Cell = Cells_.All()[Cells_.IndexOf(X, Y)];
  const TCounts Counts = CountAround(Rows, Left, X, Right, Cell.State);
  // The cell itself was counted among its own group.
  Cell.SameCount = Counts.Same - 1;
  Cell.OtherCount = Counts.Other;
}

void TWorld::EvaluateAgents(double Threshold) {
  const TRatioTable& Ratio = Ratios();
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  std::vector<TCell>& All = Cells_.All();
  // CountNeighbours for every occupied cell, with the rows around each row found once.
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    const std::int32_t Up = Y == 0 ? Rows - 1 : Y - 1;
    const std::int32_t Down = Y == Rows - 1 ? 0 : Y + 1;
    const TCell* const Around[3] = {&All[Cells_.IndexOf(0, Up)], &All[Cells_.IndexOf(0, Y)],
                                    &All[Cells_.IndexOf(0, Down)]};
    TCell* const Row = &All[Cells_.IndexOf(0, Y)];
    for (std::int32_t X = 0; X < Cols; ++X) {
      TCell& Cell = Row[X];
      if (!Cell.Occupied) continue;
      const std::int32_t Left = X == 0 ? Cols - 1 : X - 1;
      const std::int32_t Right = X == Cols - 1 ? 0 : X + 1;
      const TCounts Counts = CountAround(Around, Left, X, Right, Cell.State);
      Cell.SameCount = Counts.Same - 1;
      Cell.OtherCount = Counts.Other;
      const double Share = Ratio[static_cast<std::size_t>(Cell.SameCount)]
                                [static_cast<std::size_t>(Cell.OtherCount)];
      // Only the agent the cell names is judged; other sharers keep their verdict.
      Agents_[static_cast<std::size_t>(Cell.AgentIndex)].Content = Share >= Threshold;
    }
  }
}

std::int32_t TWorld::PutAgent(std::int32_t Group, std::int32_t X, std::int32_t Y, bool Content) {
  TAgent Agent;
  Agent.GridX = X;
  Agent.GridY = Y;
  Agent.Group = Group;
  Agent.Content = Content;
  Agent.PixelX = PixelOf(X);
  Agent.PixelY = PixelOf(Y);
  Agent.Radius = AgentRadius_;
  Agents_.push_back(Agent);
  const auto Index = static_cast<std::int32_t>(Agents_.size() - 1);
  TCell& Cell = Cells_[X][Y];
  Cells_.SetOccupied(Cell, true);
  Cell.State = Group;
  Cell.AgentIndex = Index;
  return Index;
}

void TWorld::SetContent(std::int32_t Index, bool Content) {
  Agents_.at(static_cast<std::size_t>(Index)).Content = Content;
}

void TWorld::SetOccupied(std::int32_t X, std::int32_t Y, bool Occupied) {
  Cells_.SetOccupied(Cells_[X][Y], Occupied);
}

std::int64_t EstimateWorldBytes(std::int64_t AgentCount, std::int32_t CellSize,
                                std::int32_t AreaWidth, std::int32_t AreaHeight) {
  if (!Accepted(CellSize, AreaWidth, AreaHeight)) return 0;
  const std::int64_t Cells = std::int64_t{settings::CellsPerSide(AreaWidth, CellSize)} *
                             settings::CellsPerSide(AreaHeight, CellSize);
  const std::int64_t Agents = AgentCount > 0 ? AgentCount : 0;
  return static_cast<std::int64_t>(sizeof(TWorld)) +
         Cells * static_cast<std::int64_t>(sizeof(TCell)) +
         Agents * static_cast<std::int64_t>(sizeof(TAgent));
}

}  // namespace enclave
