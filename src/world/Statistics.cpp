#include "Statistics.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

#include "TimeStep.h"

namespace enclave {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Agents of each group standing on each cell, row after row like the grid. The number of
// groups and the radius are template parameters, so that each world measures with loops of
// fixed length: the classic world's are those of two groups and eight neighbours, and pay
// nothing for the variants it does not use.
template <std::size_t Groups>
using TStanding = std::vector<std::array<std::int32_t, Groups>>;

template <std::size_t Groups>
TStanding<Groups> CountStanding(const TWorld& World) {
  const TGrid& Grid = World.Cells();
  TStanding<Groups> Standing(Grid.All().size());
  std::int32_t Index = 0;
  for (const TAgent& Agent : World.Agents()) {
    World.PollStop(Index++);
    ++Standing[Grid.IndexOf(Agent.GridX, Agent.GridY)][static_cast<std::size_t>(Agent.Group)];
  }
  return Standing;
}

template <std::size_t Groups>
std::int32_t Total(const std::array<std::int32_t, Groups>& Cell) {
  std::int32_t Sum = 0;
  for (const std::int32_t Count : Cell) Sum += Count;
  return Sum;
}

template <std::size_t Groups>
void CountOccupiedCells(const TStanding<Groups>& Standing, TWorldStatistics& Result) {
  for (const auto& Cell : Standing) {
    const std::int32_t All = Total(Cell);
    if (All > 0) ++Result.OccupiedCells;
    if (All > 1) ++Result.SharedCells;
  }
}

void CountContent(const TWorld& World, TWorldStatistics& Result) {
  const std::vector<TAgent>& Agents = World.Agents();
  std::array<std::int64_t, settings::kGroupsMax> Members{};
  std::array<std::int64_t, settings::kGroupsMax> Content{};
  std::int64_t ContentCount = 0;
  for (const TAgent& Agent : Agents) {
    const auto Group = static_cast<std::size_t>(Agent.Group);
    ++Members[Group];
    Content[Group] += Agent.Content ? 1 : 0;
    ContentCount += Agent.Content ? 1 : 0;
  }
  Result.ContentShare =
      Agents.empty() ? 0 : static_cast<double>(ContentCount) / static_cast<double>(Agents.size());
  for (std::size_t Group = 0; Group < Members.size(); ++Group) {
    Result.GroupContentShare[Group] = Members[Group] == 0 ? kNaN
                                                          : static_cast<double>(Content[Group]) /
                                                                static_cast<double>(Members[Group]);
  }
}

// Up to N cells, as indices into Standing.
template <std::size_t N>
struct TNeighbourList {
  std::array<std::size_t, N> Cells{};
  std::size_t Count = 0;
  const std::size_t* begin() const { return Cells.data(); }
  const std::size_t* end() const { return Cells.data() + Count; }
};

// The cells around an agent's own within Radius, of the model's shape, folded across the edges
// of a torus and cut at those of a bounded grid, row by row, as indices into Standing.
template <std::int32_t Radius>
TNeighbourList<time_step::NeighbourCount(Radius)> NeighbourCells(const TGrid& Grid,
                                                                 const TModel& Model,
                                                                 const TAgent& Agent) {
  TNeighbourList<time_step::NeighbourCount(Radius)> Result;
  for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
    for (std::int32_t DX = -Radius; DX <= Radius; ++DX) {
      if (DX == 0 && DY == 0) continue;
      if (Model.Neighbourhood == nbVonNeumann && std::abs(DX) + std::abs(DY) > Radius) continue;
      std::int32_t X = Agent.GridX + DX;
      std::int32_t Y = Agent.GridY + DY;
      if (Model.Edges == edBounded) {
        if (X < 0 || Y < 0 || X >= Grid.ColCount() || Y >= Grid.RowCount()) continue;
      } else {
        Grid.WrapPosition(X, Y);
      }
      Result.Cells[Result.Count++] = Grid.IndexOf(X, Y);
    }
  }
  return Result;
}

// Sums of same-group shares: agents whose neighbour cells each hold at most one agent, the
// usual case, are tallied by their whole counts [same][occupied] and summed at the end; the
// others add their fractional share directly.
template <std::size_t Neighbours>
struct TShareSums {
  std::vector<std::int64_t> Tally = std::vector<std::int64_t>((Neighbours + 1) * (Neighbours + 1));
  double Fractional = 0;
  std::int64_t Agents = 0;

  std::int64_t& At(std::size_t Same, std::size_t Occupied) {
    return Tally[Same * (Neighbours + 1) + Occupied];
  }
  // The mean share, summing the tally in a fixed order and the fractional part last.
  double Mean() {
    if (Agents == 0) return kNaN;
    double ShareSum = 0;
    for (std::size_t S = 0; S <= Neighbours; ++S) {
      for (std::size_t O = 1; O <= Neighbours; ++O) {
        if (At(S, O) == 0) continue;
        ShareSum += static_cast<double>(At(S, O)) * static_cast<double>(S) / static_cast<double>(O);
      }
    }
    ShareSum += Fractional;
    return ShareSum / static_cast<double>(Agents);
  }
};

// The mean same-group share over the agents with an occupied neighbour cell, of all and of
// each group, and how many such agents there are.
// tst_statistics: Statistics.TalliedSharesAgreeWithTheShareOfEachAgent holds the tally equal
// to the share of each agent.
template <std::size_t Groups, std::int32_t Radius>
void MeasureSameGroup(const TWorld& World, const TStanding<Groups>& Standing,
                      TWorldStatistics& Result) {
  constexpr std::size_t Neighbours = time_step::NeighbourCount(Radius);
  // The whole world's fractional sum runs over the agents in their order, the one order that
  // gives the stored baselines' last digits (a floating-point sum depends on its order); its
  // tally is the sum of the groups' tallies.
  TShareSums<Neighbours> All;
  std::array<TShareSums<Neighbours>, Groups> OfGroup;
  std::int32_t AgentIndex = 0;
  for (const TAgent& Agent : World.Agents()) {
    World.PollStop(AgentIndex++);
    const auto Own = static_cast<std::size_t>(Agent.Group);
    const auto Around = NeighbourCells<Radius>(World.Cells(), World.Model(), Agent);
    std::int32_t Occupied = 0;
    std::int32_t Same = 0;
    bool Shared = false;
    for (const std::size_t Index : Around) {
      const auto& Cell = Standing[Index];
      const std::int32_t Here = Total(Cell);
      Occupied += Here > 0;
      Same += Cell[Own];
      Shared |= Here > 1;
    }
    if (Occupied == 0) continue;
    ++All.Agents;
    ++OfGroup[Own].Agents;
    if (!Shared) {
      ++OfGroup[Own].At(static_cast<std::size_t>(Same), static_cast<std::size_t>(Occupied));
      continue;
    }
    double SameShare = 0;
    for (const std::size_t Index : Around) {
      const auto& Cell = Standing[Index];
      const std::int32_t Here = Total(Cell);
      if (Here > 0) SameShare += static_cast<double>(Cell[Own]) / Here;
    }
    All.Fractional += SameShare / Occupied;
    OfGroup[Own].Fractional += SameShare / Occupied;
  }
  for (TShareSums<Neighbours>& Group : OfGroup) {
    for (std::size_t K = 0; K < All.Tally.size(); ++K) All.Tally[K] += Group.Tally[K];
  }
  Result.AgentsWithNeighbours = All.Agents;
  Result.SameGroupShare = All.Mean();
  for (std::size_t Group = 0; Group < Groups; ++Group) {
    Result.GroupSameGroupShare[Group] = OfGroup[Group].Mean();
  }
}

template <std::size_t Groups, std::int32_t Radius>
void MeasureWith(const TWorld& World, TWorldStatistics& Result) {
  const TStanding<Groups> Standing = CountStanding<Groups>(World);
  CountOccupiedCells(Standing, Result);
  MeasureSameGroup<Groups, Radius>(World, Standing, Result);
}

template <std::size_t Groups>
void MeasureWithGroups(const TWorld& World, TWorldStatistics& Result) {
  switch (World.Model().NeighbourhoodRadius) {
    case 2:
      return MeasureWith<Groups, 2>(World, Result);
    case 3:
      return MeasureWith<Groups, 3>(World, Result);
    default:
      return MeasureWith<Groups, 1>(World, Result);
  }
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
  Result.Groups = World.Model().Groups;
  Result.GroupSameGroupShare.fill(kNaN);
  CountContent(World, Result);
  static_assert(settings::kGroupsMax == 5);
  switch (Result.Groups) {
    case 3:
      MeasureWithGroups<3>(World, Result);
      break;
    case 4:
      MeasureWithGroups<4>(World, Result);
      break;
    case 5:
      MeasureWithGroups<5>(World, Result);
      break;
    default:
      MeasureWithGroups<2>(World, Result);
      break;
  }
  Result.Enclaves = Counter.Measure(World);
  return Result;
}

std::int64_t EstimateMeasureBytes(std::int32_t ColCount, std::int32_t RowCount,
                                  std::int32_t Groups) {
  return std::int64_t{ColCount} * RowCount * Groups *
             static_cast<std::int64_t>(sizeof(std::int32_t)) +
         TEnclaveCounter::EstimateBytes(ColCount, RowCount);
}

}  // namespace enclave
