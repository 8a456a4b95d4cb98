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
  const auto IndexOf = [Cols](std::int32_t X, std::int32_t Y) {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Cols) + static_cast<std::size_t>(X);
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

  double ShareSum = 0;
  for (const TAgent& Agent : World.Agents) {
    const std::size_t Own = Agent.Group == 0 ? 0 : 1;
    // The neighbouring columns and rows, folded across the edges.
    const std::array<std::int32_t, 3> Xs = {Agent.GridX == 0 ? Cols - 1 : Agent.GridX - 1,
                                            Agent.GridX,
                                            Agent.GridX == Cols - 1 ? 0 : Agent.GridX + 1};
    const std::array<std::int32_t, 3> Ys = {Agent.GridY == 0 ? Rows - 1 : Agent.GridY - 1,
                                            Agent.GridY,
                                            Agent.GridY == Rows - 1 ? 0 : Agent.GridY + 1};
    std::int32_t Occupied = 0;
    double Same = 0;
    for (std::size_t J = 0; J < 3; ++J) {
      for (std::size_t I = 0; I < 3; ++I) {
        if (I == 1 && J == 1) continue;
        const auto& Cell = Standing[IndexOf(Xs[I], Ys[J])];
        const std::int32_t Total = Cell[0] + Cell[1];
        if (Total == 0) continue;
        ++Occupied;
        // Exact for a cell held by one agent, the usual case.
        Same += Total == 1 ? Cell[Own] : static_cast<double>(Cell[Own]) / Total;
      }
    }
    if (Occupied == 0) continue;
    ++Result.AgentsWithNeighbours;
    ShareSum += Same / Occupied;
  }
  Result.SameGroupShare = Result.AgentsWithNeighbours > 0
                              ? ShareSum / static_cast<double>(Result.AgentsWithNeighbours)
                              : std::numeric_limits<double>::quiet_NaN();
  return Result;
}

}  // namespace enclave
