#pragma once

#include <array>
#include <cstdint>

#include "Enclaves.h"
#include "World.h"

namespace enclave {

// How segregated a world is, and how much it moved in its last step.
struct TWorldStatistics {
  std::int64_t Agents = 0;         // agents in the world
  std::int64_t OccupiedCells = 0;  // cells with at least one agent standing on them
  std::int64_t SharedCells = 0;    // cells with more than one agent standing on them
  double ContentShare = 0;         // fraction of agents whose Content is set; 0 without agents
  // Mean over the agents with at least one occupied neighbour cell of same / (same + other)
  // among those cells; NaN when no agent has an occupied neighbour.
  double SameGroupShare = 0;
  std::int64_t AgentsWithNeighbours = 0;  // the agents that mean is taken over
  std::int64_t Jumps = 0;                 // moves of discontented agents in the last step
  std::int64_t Drifts = 0;                // moves towards a centre in the last step
  // The same two shares for the agents of each group alone, for groups 0 .. Groups - 1: NaN
  // for a group without agents, and for the same-group share also when none of its agents
  // has an occupied neighbour cell. Entries from Groups on are unused.
  std::int32_t Groups = settings::kGroupsDefault;
  std::array<double, settings::kGroupsMax> GroupContentShare{};
  std::array<double, settings::kGroupsMax> GroupSameGroupShare{};
  TEnclaveMeasures Enclaves;  // how the occupied cells clump by group
};

// Reads the statistics off the world without changing it: no random draw, no drawing, and no
// cell or agent is touched, so a world measured after every step evolves as one never measured.
//
// Occupancy and neighbourhoods come from the agents' own positions and groups, not from the
// cells' flags and counts, which lag behind: a sharer's departure can leave an agent on a cell
// marked free. An agent's neighbours are the cells around its own within the
// world's radius and shape, folded on a torus and cut at a bounded grid's edges, the eight around
// it by default; its own cell never counts, even when shared. An occupied neighbour cell counts
// once, split between the groups in proportion to the agents standing on it, so a cell held by one
// agent of each group adds half to "same" and half to "other". The enclave measures come from
// Counter, which keeps its working arrays for the next call; the overload without one makes its
// own.
TWorldStatistics MeasureWorld(const TWorld& World, TEnclaveCounter& Counter);
TWorldStatistics MeasureWorld(const TWorld& World);

// The bytes MeasureWorld holds while it runs on a grid of ColCount x RowCount cells with
// agents of Groups groups, with the enclave counter's.
std::int64_t EstimateMeasureBytes(std::int32_t ColCount, std::int32_t RowCount,
                                  std::int32_t Groups = settings::kGroupsDefault);

}  // namespace enclave
