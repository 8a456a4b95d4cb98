#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "World.h"

namespace enclave {

// How the occupied cells of a world clump into patches of one group, and how often different
// groups touch.
//
// The measures read the cells as the agents see each other when they are judged: a cell is
// occupied when its Occupied flag is set, and its group is its State (the group of the agent
// last registered there), however many agents of either group share it. An agent standing on
// a cell that a sharer's departure marked free is therefore in no enclave until it registers
// again; MeasureWorld counts occupied cells from the agents instead, so its OccupiedCells can
// exceed the one here by such cells. With more than two groups, two cells are unlike whenever
// their groups differ.
//
// Two cells are neighbours when one is among the eight cells around the other on the torus,
// folded across every edge and corner. An enclave is a maximal set of occupied cells of one
// group connected through neighbours; a lone occupied cell is an enclave of one.
//
// The shares are fractions in 0..1, not percents. NaN marks a measure that is undefined for the
// world (a division by zero), never a failure; a writer prints it as an empty field.
struct TEnclaveMeasures {
  std::int64_t OccupiedCells = 0;        // cells whose Occupied flag is set
  std::int64_t Enclaves = 0;             // 0 exactly when no cell is occupied
  std::int64_t LargestEnclaveCells = 0;  // cells of the largest enclave; 0 without one
  // LargestEnclaveCells / OccupiedCells; NaN without occupied cells.
  double LargestEnclaveShare = std::numeric_limits<double>::quiet_NaN();
  // OccupiedCells / Enclaves, the mean enclave size in cells (at least 1); NaN without
  // occupied cells.
  double MeanEnclaveSize = std::numeric_limits<double>::quiet_NaN();
  // Unordered pairs of neighbouring occupied cells, each pair counted once.
  std::int64_t NeighbourPairs = 0;
  std::int64_t UnlikePairs = 0;  // of those, the pairs whose two groups differ
  // UnlikePairs / NeighbourPairs; NaN when no two occupied cells are neighbours.
  double UnlikePairShare = std::numeric_limits<double>::quiet_NaN();
};

// Computes TEnclaveMeasures, keeping its working arrays between calls so that measuring every
// recorded step of a run allocates only when the grid grows. Keep one per world being
// measured (or per thread); it holds no reference to a world between calls.
//
// Measure reads the world without changing it (no random draw, no drawing), so a world
// measured after every step evolves as one never measured. It takes time linear in the number
// of cells. A world without cells (cleared) measures as empty. The pair count relies on
// grids of at least 3 cells a side, which every world SetupWorld builds has.
class TEnclaveCounter {
 public:
  TEnclaveMeasures Measure(const TWorld& World);

  // The sum of the squared sizes of the enclaves of the world last measured (the segregation
  // coefficient's numerator); 0 without occupied cells.
  std::int64_t SquaredEnclaveSizes() const;
  // The codes of the cells of the world last measured, row after row: 0 for a free cell, else
  // bit g for group g.
  const std::vector<std::uint8_t>& CellCodes() const { return Group_; }

  // The bytes the counter holds after measuring a grid of ColCount x RowCount cells.
  static std::int64_t EstimateBytes(std::int32_t ColCount, std::int32_t RowCount);

 private:
  // Per cell, row after row like the grid: 0 for a free cell, else bit g for group g (1 << g),
  // so that two cells are alike exactly when their codes share a bit.
  std::vector<std::uint8_t> Group_;
  // Per occupied cell, a union-find forest over cell indices: the parent's index, or minus the
  // enclave's size at a root. Entries of free cells are left stale.
  std::vector<std::int32_t> Parent_;
};

}  // namespace enclave
