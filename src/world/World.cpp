#include "World.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "ImageCanvas.h"

namespace enclave {

namespace {

// Runs Body with the generator and canvas as their concrete types where they are the program's
// own, so that the hot loops call them directly instead of through the interfaces.
template <class Body>
void WithConcrete(TRandomSource& Rng, TCanvas& Canvas, Body&& Run) {
  const auto WithCanvas = [&Canvas, &Run](auto& Generator) {
    if (auto* Image = dynamic_cast<TImageCanvas*>(&Canvas)) {
      Run(Generator, *Image);
    } else if (auto* Null = dynamic_cast<TNullCanvas*>(&Canvas)) {
      Run(Generator, *Null);
    } else {
      Run(Generator, Canvas);
    }
  };
  if (auto* Fast = dynamic_cast<TRandom*>(&Rng)) {
    WithCanvas(*Fast);
  } else {
    WithCanvas(Rng);
  }
}

constexpr int kPlaceTries = 1000;  // tries for a free cell per agent at setup
constexpr int kMoveTries = 100;    // headings a discontented agent tries
constexpr int kDriftTries = 10;    // headings a contented agent tries towards a centre
constexpr int kMaxStep = 10;       // headings reach -10 .. 11 cells per axis
constexpr int kMinCells = 12;      // the single fold of WrapPosition needs this many per side
constexpr int kNoCenterDistance = 1;
constexpr int kFarDistance = 10000;
constexpr int kCellGrey = 180;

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
  // Round(Area / CellSize) >= 12 exactly when Area >= 11.5 * CellSize.
  const std::int64_t Least = (std::int64_t{23} * CellSize + 1) / 2;
  if (Area < Least) {
    Reject(std::string(Setting) + " must be at least " + std::to_string(Least) +
           " pixels at cell size " + std::to_string(CellSize) + ", for " +
           std::to_string(kMinCells) + " " + Cells + " (got " + std::to_string(Area) + ")");
  }
}

}  // namespace

void TGrid::Reset(std::int32_t ColCount, std::int32_t RowCount) {
  Cells_.clear();
  Cells_.reserve(static_cast<std::size_t>(ColCount) * static_cast<std::size_t>(RowCount));
  ColCount_ = ColCount;
  RowCount_ = RowCount;
}

void TGrid::Clear() {
  Cells_ = {};
  ColCount_ = 0;
  RowCount_ = 0;
}

void TWorld::SetupWorld(std::int32_t AgentCount, std::int32_t NewCellSize, TCenterMode CenterMode,
                        std::int32_t AreaWidth, std::int32_t AreaHeight, TCanvas& Canvas) {
  if (NewCellSize < 2) {
    Reject("cell size must be at least 2 (got " + std::to_string(NewCellSize) + ")");
  }
  CheckSide("area width", "columns", AreaWidth, NewCellSize);
  CheckSide("area height", "rows", AreaHeight, NewCellSize);

  CellSize = NewCellSize;
  AgentRadius = Floor(CellSize / 2.0) - 1;
  HalfCell = Round(CellSize / 2.0);
  ColCount = Round(static_cast<double>(AreaWidth) / CellSize);
  RowCount = Round(static_cast<double>(AreaHeight) / CellSize);

  Agents = {};
  Cells.Reset(ColCount, RowCount);
  CreateCells();
  SetupCenters(CenterMode, Canvas);
  CreateAgents(AgentCount);
  PlaceAgents(Canvas);
  StepCount = 0;
  JumpCount = DriftCount = 0;
}

void TWorld::ClearWorld() {
  StepCount = 0;
  JumpCount = DriftCount = 0;
  Agents = {};
  Cells.Clear();
}

void TWorld::CreateCells() {
  Cells.Reset(ColCount, RowCount);
  for (std::int32_t Y = 0; Y < RowCount; ++Y) {
    for (std::int32_t X = 0; X < ColCount; ++X) {
      Cells.Add(TCell(X * CellSize + HalfCell, Y * CellSize + HalfCell, HalfCell));
    }
  }
}

void TWorld::SetupCenters(TCenterMode CenterMode, TCanvas& Canvas) {
  WithConcrete(*Rng_, Canvas, [this, CenterMode](auto& Rng, auto& Surface) {
    SetupCentersWith(CenterMode, Rng, Surface);
  });
}

template <class Generator, class Canvas>
void TWorld::SetupCentersWith(TCenterMode CenterMode, Generator& Rng, Canvas& Surface) {
  Rng.Reseed();
  // Every mode initialises and draws all cells row by row, and only then marks its centres.
  const auto Sweep = [this, &Surface](auto&& SetDistance) {
    for (std::int32_t Y = 0; Y < RowCount; ++Y) {
      for (std::int32_t X = 0; X < ColCount; ++X) {
        TCell& Cell = Cells[X][Y];
        Cell.Occupied = false;
        Cell.IsCenter = false;
        Cell.GrayLevel = kCellGrey;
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
      TCell& Middle = Cells[Round(ColCount / 2.0)][Round(RowCount / 2.0)];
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
      std::array<std::int32_t, 10> CenterX{};
      std::array<std::int32_t, 10> CenterY{};
      for (std::size_t K = 0; K < CenterX.size(); ++K) {
        CenterX[K] = Rng.Random(ColCount);
        CenterY[K] = Rng.Random(RowCount);
      }
      // Measured in cells, not pixels.
      Sweep([&CenterX, &CenterY](TCell& Cell, std::int32_t X, std::int32_t Y) {
        Cell.CenterDistance = kFarDistance;
        for (std::size_t K = 0; K < CenterX.size(); ++K) {
          const std::int32_t Distance = CellDistance(X, Y, CenterX[K], CenterY[K]);
          if (Distance < Cell.CenterDistance) Cell.CenterDistance = Distance;
        }
      });
      for (std::size_t K = 0; K < CenterX.size(); ++K) MarkCenter(Cells[CenterX[K]][CenterY[K]]);
      break;
    }
  }

  NearestCenterDistance_ = std::numeric_limits<std::int32_t>::max();
  for (const TCell& Cell : Cells.All()) {
    if (Cell.CenterDistance < NearestCenterDistance_) NearestCenterDistance_ = Cell.CenterDistance;
  }
}

void TWorld::CreateAgents(std::int32_t AgentCount) {
  if (AgentCount <= 0) return;
  Agents.resize(Agents.size() + static_cast<std::size_t>(AgentCount));
}

void TWorld::PlaceAgents(TCanvas& Canvas) {
  WithConcrete(*Rng_, Canvas, [this](auto& Rng, auto& Surface) { PlaceAgentsWith(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::PlaceAgentsWith(Generator& Rng, Canvas& Surface) {
  Rng.Reseed();
  for (TAgent& Agent : Agents) {
    // When every try hits an occupied cell, the agent shares the cell of the last try.
    for (int Try = 0; Try < kPlaceTries; ++Try) {
      Agent.GridX = Rng.Random(ColCount);
      Agent.GridY = Rng.Random(RowCount);
      if (!Cells[Agent.GridX][Agent.GridY].Occupied) break;
    }
    Agent.PixelX = Agent.GridX * CellSize + HalfCell;
    Agent.PixelY = Agent.GridY * CellSize + HalfCell;
    Agent.Radius = AgentRadius;
    Agent.Group = Rng.Random(2);
    Agent.Content = false;
    Agent.Draw(Surface);
    // AgentIndex stays as it is until the first step registers every agent.
    TCell& Cell = Cells[Agent.GridX][Agent.GridY];
    Cell.Occupied = true;
    Cell.State = Agent.Group;
  }
}

void TWorld::DoStep(double Threshold, TCanvas& Canvas) {
  JumpCount = DriftCount = 0;
  MoveAgents(Canvas);
  EvaluateAgents(Threshold);
  DriftToCenters(Canvas);
  ++StepCount;
}

template <class Canvas>
void TWorld::Move(std::int32_t Index, std::int32_t X, std::int32_t Y, Canvas& Surface) {
  TAgent& Agent = Agents[static_cast<std::size_t>(Index)];
  TCell& Old = Cells[Agent.GridX][Agent.GridY];
  Old.Occupied = false;
  Old.Draw(Surface);
  Agent.GridX = X;
  Agent.GridY = Y;
  Agent.PixelX = X * CellSize + HalfCell;
  Agent.PixelY = Y * CellSize + HalfCell;
  TCell& Target = Cells[X][Y];
  Target.Occupied = true;
  Target.State = Agent.Group;
  Target.AgentIndex = Index;
}

void TWorld::MoveAgents(TCanvas& Canvas) {
  WithConcrete(*Rng_, Canvas, [this](auto& Rng, auto& Surface) { MoveAgentsWith(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::MoveAgentsWith(Generator& Rng, Canvas& Surface) {
  const auto Count = static_cast<std::int32_t>(Agents.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    TAgent& Agent = Agents[static_cast<std::size_t>(Index)];
    if (!Agent.Content) {
      // After 100 failures the agent still lands on the last cell tried, sharing it.
      std::int32_t X = 0;
      std::int32_t Y = 0;
      for (int Try = 0; Try < kMoveTries; ++Try) {
        Agent.ChangeHeading(kMaxStep, Rng);
        X = Agent.GridX + Agent.StepX;
        Y = Agent.GridY + Agent.StepY;
        WrapPosition(X, Y);
        if (!Cells[X][Y].Occupied) break;
      }
      Move(Index, X, Y, Surface);
      ++JumpCount;
    } else {
      TCell& Cell = Cells[Agent.GridX][Agent.GridY];
      Cell.AgentIndex = Index;
      Cell.State = Agent.Group;
      Cell.Occupied = true;
    }
    Agent.Draw(Surface);
  }
}

void TWorld::CountNeighbours(std::int32_t X, std::int32_t Y) {
  // The folded neighbour columns and rows, found once instead of folding all nine positions.
  std::int32_t Left = X - 1, Right = X + 1, Up = Y - 1, Down = Y + 1;
  WrapPosition(Left, Up);
  WrapPosition(Right, Down);
  const TCell* const RowUp = &Cells[0][Up];
  const TCell* const RowHere = &Cells[0][Y];
  const TCell* const RowDown = &Cells[0][Down];
  TCell& Cell = Cells[X][Y];
  const std::int32_t State = Cell.State;
  std::int32_t Same = 0;
  std::int32_t Other = 0;
  const auto Count = [State, &Same, &Other](const TCell& Neighbour) {
    Same += Neighbour.Occupied & (Neighbour.State == State);
    Other += Neighbour.Occupied & (Neighbour.State != State);
  };
  for (const TCell* Row : {RowUp, RowHere, RowDown}) {
    Count(Row[Left]);
    Count(Row[X]);
    Count(Row[Right]);
  }
  // The cell itself was counted among its own group.
  Cell.SameCount = Same - 1;
  Cell.OtherCount = Other;
}

void TWorld::EvaluateAgents(double Threshold) {
  const TRatioTable& Ratio = Ratios();
  for (std::int32_t Y = 0; Y < RowCount; ++Y) {
    for (std::int32_t X = 0; X < ColCount; ++X) {
      const TCell& Cell = Cells[X][Y];
      if (!Cell.Occupied) continue;
      CountNeighbours(X, Y);
      const double Share = Ratio[static_cast<std::size_t>(Cell.SameCount)]
                                [static_cast<std::size_t>(Cell.OtherCount)];
      // Only the agent the cell names is judged; other sharers keep their verdict.
      Agents[static_cast<std::size_t>(Cell.AgentIndex)].Content = Share >= Threshold;
    }
  }
}

void TWorld::DriftToCenters(TCanvas& Canvas) {
  WithConcrete(*Rng_, Canvas,
               [this](auto& Rng, auto& Surface) { DriftToCentersWith(Rng, Surface); });
}

template <class Generator, class Canvas>
void TWorld::DriftToCentersWith(Generator& Rng, Canvas& Surface) {
  const auto Count = static_cast<std::int32_t>(Agents.size());
  for (std::int32_t Index = 0; Index < Count; ++Index) {
    TAgent& Agent = Agents[static_cast<std::size_t>(Index)];
    if (!Agent.Content) continue;
    const std::int32_t Distance = Cells[Agent.GridX][Agent.GridY].CenterDistance;
    if (Distance <= NearestCenterDistance_) {
      // No cell is strictly nearer, so all tries fail: skip the draws whose values cannot
      // matter and draw only the last heading, which the agent keeps.
      Rng.DiscardReals(2 * (kDriftTries - 1));
      Agent.ChangeHeading(kMaxStep, Rng);
      continue;
    }
    for (int Try = 0; Try < kDriftTries; ++Try) {
      Agent.ChangeHeading(kMaxStep, Rng);
      std::int32_t X = Agent.GridX + Agent.StepX;
      std::int32_t Y = Agent.GridY + Agent.StepY;
      WrapPosition(X, Y);
      const TCell& Target = Cells[X][Y];
      if (Target.CenterDistance < Distance && !Target.Occupied) {
        Move(Index, X, Y, Surface);
        ++DriftCount;
        break;
      }
    }
  }
}

}  // namespace enclave
