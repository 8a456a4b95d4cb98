#include "Statistics.h"

#include <array>
#include <limits>
#include <vector>

namespace enclave {

TWorldStatistics MeasureWorld(const TWorld& World) {
  TWorldStatistics Result;
  Result.Agents = static_cast<std::int64_t>(World.Agents.size());
  Result.Jumps = World.JumpCount;
  Result.Drifts = World.DriftCount;

  const std::int32_t Cols = World.Cells.ColCount();
  const std::int32_t Rows = World.Cells.RowCount();
  const auto IndexOf = [Cols](std::int32_t X, std::int32_t Y) -> std::size_t {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Cols) +
           static_cast<std::size_t>(X);
  };

  // Agents of each group standing on each cell, row after row like the grid.
  std::vector<std::array<std::int32_t, 2>> Standing(static_cast<std::size_t>(Cols) *
                                                    static_cast<std::size_t>(Rows));
  std::int64_t ContentCount = 0;
  for (const TAgent& Agent : World.Agents) {
    ++Standing[IndexOf(Agent.GridX, Agent.GridY)][Agent.Group == 0 ? 0 : 1];
    if (Agent.Content) ++ContentCount;
  }
  for (const auto& Cell : Standing) {
    const std::int32_t Total = Cell[0] + Cell[1];
    if (Total > 0) ++Result.OccupiedCells;
    if (Total > 1) ++Result.SharedCells;
  }
  if (Result.Agents > 0) Result.ContentShare = static_cast<double>(ContentCount) / Result.Agents;

  // Agents whose neighbour cells each hold at most one agent, the usual case, are tallied by
  // their whole counts and summed at the end; the others add their fractional share directly.
  std::array<std::array<std::int64_t, 9>, 9> Tally{};  // [same][occupied]
  double FractionalSum = 0;
  for (const TAgent& Agent : World.Agents) {
    const std::size_t Own = Agent.Group == 0 ? 0 : 1;
    // The neighbouring columns and rows, folded across the edges.
    const std::array<std::int32_t, 3> Xs = {Agent.GridX == 0 ? Cols - 1 : Agent.GridX - 1,
                                            Agent.GridX,
                                            Agent.GridX == Cols - 1 ? 0 : Agent.GridX + 1};
    const std::array<std::size_t, 3> RowStart = {
        IndexOf(0, Agent.GridY == 0 ? Rows - 1 : Agent.GridY - 1), IndexOf(0, Agent.GridY),
        IndexOf(0, Agent.GridY == Rows - 1 ? 0 : Agent.GridY + 1)};
    std::int32_t Occupied = 0;
    std::int32_t Same = 0;
    bool Shared = false;
    for (std::size_t J = 0; J < 3; ++J) {
      for (std::size_t I = 0; I < 3; ++I) {
        if (I == 1 && J == 1) continue;
        const auto& Cell = Standing[RowStart[J] + static_cast<std::size_t>(Xs[I])];
        const std::int32_t Total = Cell[0] + Cell[1];
        Occupied += Total > 0;
        Same += Cell[Own];
        Shared |= Total > 1;
      }
    }
    if (Occupied == 0) continue;
    ++Result.AgentsWithNeighbours;
    if (!Shared) {
      ++Tally[static_cast<std::size_t>(Same)][static_cast<std::size_t>(Occupied)];
      continue;
    }
    double SameShare = 0;
    for (std::size_t J = 0; J < 3; ++J) {
      for (std::size_t I = 0; I < 3; ++I) {
        if (I == 1 && J == 1) continue;
        const auto& Cell = Standing[RowStart[J] + static_cast<std::size_t>(Xs[I])];
        const std::int32_t Total = Cell[0] + Cell[1];
        if (Total > 0) SameShare += static_cast<double>(Cell[Own]) / Total;
      }
    }
    FractionalSum += SameShare / Occupied;
  }
  double ShareSum = 0;
  for (std::size_t S = 0; S <= 8; ++S) {
    for (std::size_t O = 1; O <= 8; ++O) {
      if (Tally[S][O] == 0) continue;
      ShareSum +=
          static_cast<double>(Tally[S][O]) * static_cast<double>(S) / static_cast<double>(O);
    }
  }
  ShareSum += FractionalSum;
  Result.SameGroupShare = Result.AgentsWithNeighbours > 0
                              ? ShareSum / static_cast<double>(Result.AgentsWithNeighbours)
                              : std::numeric_limits<double>::quiet_NaN();
  return Result;
}

}  // namespace enclave
