#include "Statistics.h"

#include <array>
#include <limits>
#include <vector>

namespace enclave {

namespace {

// Agents of each group standing on each cell, row after row like the grid.
using TStanding = std::vector<std::array<std::int32_t, 2>>;

std::size_t GroupSlot(const TAgent& Agent) { return Agent.Group == 0 ? 0 : 1; }

TStanding CountStanding(const TWorld& World) {
  const TGrid& Grid = World.Cells();
  TStanding Standing(Grid.All().size());
  for (const TAgent& Agent : World.Agents()) {
    ++Standing[Grid.IndexOf(Agent.GridX, Agent.GridY)][GroupSlot(Agent)];
  }
  return Standing;
}

void CountOccupiedCells(const TStanding& Standing, TWorldStatistics& Result) {
  for (const auto& Cell : Standing) {
    const std::int32_t Total = Cell[0] + Cell[1];
    if (Total > 0) ++Result.OccupiedCells;
    if (Total > 1) ++Result.SharedCells;
  }
}

double ContentShare(const std::vector<TAgent>& Agents) {
  if (Agents.empty()) return 0;
  std::int64_t ContentCount = 0;
  for (const TAgent& Agent : Agents) ContentCount += Agent.Content ? 1 : 0;
  return static_cast<double>(ContentCount) / static_cast<double>(Agents.size());
}

// The eight cells around an agent's own, folded across the edges, as indices into Standing.
std::array<std::size_t, 8> NeighbourCells(const TGrid& Grid, const TAgent& Agent) {
  std::array<std::size_t, 8> Result{};
  std::size_t Next = 0;
  for (std::int32_t DY = -1; DY <= 1; ++DY) {
    for (std::int32_t DX = -1; DX <= 1; ++DX) {
      if (DX == 0 && DY == 0) continue;
      std::int32_t X = Agent.GridX + DX;
      std::int32_t Y = Agent.GridY + DY;
      Grid.WrapPosition(X, Y);
      Result[Next++] = Grid.IndexOf(X, Y);
    }
  }
  return Result;
}

// The mean same-group share over the agents with an occupied neighbour cell, and how many
// such agents there are.
struct TSameGroup {
  double Share = std::numeric_limits<double>::quiet_NaN();
  std::int64_t Agents = 0;
};

TSameGroup SameGroupShare(const TWorld& World, const TStanding& Standing) {
  // Agents whose neighbour cells each hold at most one agent, the usual case, are tallied by
  // their whole counts and summed at the end; the others add their fractional share directly.
  // tst_statistics: Statistics.TalliedSharesAgreeWithTheShareOfEachAgent holds the two equal.
  std::array<std::array<std::int64_t, 9>, 9> Tally{};  // [same][occupied]
  double FractionalSum = 0;
  TSameGroup Result;
  for (const TAgent& Agent : World.Agents()) {
    const std::size_t Own = GroupSlot(Agent);
    const std::array<std::size_t, 8> Around = NeighbourCells(World.Cells(), Agent);
    std::int32_t Occupied = 0;
    std::int32_t Same = 0;
    bool Shared = false;
    for (const std::size_t Index : Around) {
      const auto& Cell = Standing[Index];
      const std::int32_t Total = Cell[0] + Cell[1];
      Occupied += Total > 0;
      Same += Cell[Own];
      Shared |= Total > 1;
    }
    if (Occupied == 0) continue;
    ++Result.Agents;
    if (!Shared) {
      ++Tally[static_cast<std::size_t>(Same)][static_cast<std::size_t>(Occupied)];
      continue;
    }
    double SameShare = 0;
    for (const std::size_t Index : Around) {
      const auto& Cell = Standing[Index];
      const std::int32_t Total = Cell[0] + Cell[1];
      if (Total > 0) SameShare += static_cast<double>(Cell[Own]) / Total;
    }
    FractionalSum += SameShare / Occupied;
  }
  if (Result.Agents == 0) return Result;
  double ShareSum = 0;
  for (std::size_t S = 0; S <= 8; ++S) {
    for (std::size_t O = 1; O <= 8; ++O) {
      if (Tally[S][O] == 0) continue;
      ShareSum +=
          static_cast<double>(Tally[S][O]) * static_cast<double>(S) / static_cast<double>(O);
    }
  }
  ShareSum += FractionalSum;
  Result.Share = ShareSum / static_cast<double>(Result.Agents);
  return Result;
}

}  // namespace

TWorldStatistics MeasureWorld(const TWorld& World) {
  TEnclaveCounter Counter;
  return MeasureWorld(World, Counter);
}

TWorldStatistics MeasureWorld(const TWorld& World, TEnclaveCounter& Counter) {
  TWorldStatistics Result;
  Result.Agents = static_cast<std::int64_t>(World.Agents().size());
  Result.Jumps = World.JumpCount();
  Result.Drifts = World.DriftCount();
  Result.ContentShare = ContentShare(World.Agents());
  const TStanding Standing = CountStanding(World);
  CountOccupiedCells(Standing, Result);
  const TSameGroup SameGroup = SameGroupShare(World, Standing);
  Result.SameGroupShare = SameGroup.Share;
  Result.AgentsWithNeighbours = SameGroup.Agents;
  Result.Enclaves = Counter.Measure(World);
  return Result;
}

std::int64_t EstimateMeasureBytes(std::int32_t ColCount, std::int32_t RowCount) {
  return std::int64_t{ColCount} * RowCount *
             static_cast<std::int64_t>(sizeof(std::array<std::int32_t, 2>)) +
         TEnclaveCounter::EstimateBytes(ColCount, RowCount);
}

}  // namespace enclave
