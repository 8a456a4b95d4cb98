#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "Enclaves.h"
#include "Settings.h"
#include "World.h"

namespace enclave {

// The segregation indices of the literature, read off a world on request. docs/measures.md
// gives each one's formula and source.
//
// Every index reads the cells as the enclave measures do: a cell counts when its Occupied flag
// is set, once, for its State (the group of the agent last registered there), however many
// agents share it. So the indices, the enclaves and the unlike pairs all count the same cells.
//
// The block indices (dissimilarity, entropy, isolation, exposure) cut the grid into squares of
// Block x Block cells from its top left corner; where Block does not divide a side, the last
// blocks of that side are narrower, and count as blocks like the others (every index weights a
// block by its occupied cells, so a small block weighs little). Blocks do not wrap.
//
// NaN marks an index that is undefined for the world (fewer than two groups present, no
// occupied cell, no neighbouring pair), never a failure.

// Which indices to compute: a measure not asked for is not computed.
enum TIndex : std::uint32_t {
  ixDissimilarity = 1U << 0,
  ixEntropy = 1U << 1,
  ixIsolation = 1U << 2,  // isolation and exposure, which come from the same sums
  ixMoran = 1U << 3,
  ixCluster = 1U << 4,
  ixAll = (1U << 5) - 1,
};

inline constexpr std::int32_t kBlockDefault = 5;
inline constexpr std::int32_t kBlockMax = 1000;

// Moran's I weights: the model's neighbourhood (the square of cells within its radius), or
// only the four cells sharing a side with a cell (rook's moves).
enum class TWeights { Neighbourhood, Rook };

struct TIndexRequest {
  std::uint32_t Which = 0;
  std::int32_t Block = kBlockDefault;
  TWeights Weights = TWeights::Neighbourhood;
  bool operator==(const TIndexRequest&) const = default;
};

struct TIndices {
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  using TPerGroup = std::array<double, settings::kGroupsMax>;
  double Dissimilarity = kNaN;  // D, 0 (even) .. 1 (apart)
  double EntropyIndex = kNaN;   // Theil's H, 0 .. 1
  // Isolation[g]: the own-group share of the block of an average cell of group g;
  // Exposure[g][h]: the share of group h there. NaN for groups the world does not have.
  TPerGroup Isolation = Filled();
  std::array<TPerGroup, settings::kGroupsMax> Exposure = {Filled(), Filled(), Filled(), Filled(),
                                                          Filled()};
  double MoransI = kNaN;             // -1 .. 1, 0 random
  double ClusterCoefficient = kNaN;  // 0 .. 1, 1 one enclave per group

 private:
  static constexpr TPerGroup Filled() { return {kNaN, kNaN, kNaN, kNaN, kNaN}; }
};

// A grid's cells as the indices read them: -1 for a free cell, else its group.
struct TCellGroups {
  std::int32_t Cols = 0;
  std::int32_t Rows = 0;
  std::int32_t Groups = 0;
  std::vector<std::int8_t> Group;  // row after row
};

// The same as the indices compute on: 0 for a free cell, else bit g for group g, as the enclave
// counter codes them.
struct TCellCodes {
  std::int32_t Cols = 0;
  std::int32_t Rows = 0;
  std::int32_t Groups = 0;
  const std::uint8_t* Code = nullptr;  // row after row
};

// Moran's I's working rows, kept between measures.
struct TMoranWork {
  std::vector<std::uint64_t> Pad;   // a row's cells and those its reach folds in
  std::vector<std::uint64_t> Ring;  // the sums across of the rows in reach
  std::vector<std::uint64_t> Box;   // the sums over the reach of the current row's cells
  std::vector<std::uint64_t> Own;   // the current row's cells
};

// Computes the asked indices of a grid's cells. Kept between calls so that a run measured at
// every recorded step allocates only when the grid grows.
class TIndexCounter {
 public:
  // The indices of World; Enclaves must have just measured World (its enclaves give the cluster
  // coefficient).
  TIndices Measure(const TWorld& World, const TIndexRequest& Request,
                   const TEnclaveCounter& Enclaves);
  // The indices of cells given directly; the cluster coefficient is left out (it needs the
  // enclaves of a world). Moran's I takes a Radius of 0 to 7 (its counts are kept in bytes);
  // std::invalid_argument otherwise.
  TIndices Measure(const TCellGroups& Cells, const TIndexRequest& Request, std::int32_t Radius = 1);

 private:
  void Compute(const TCellCodes& Cells, const TIndexRequest& Request, std::int32_t Radius,
               TIndices& Out);
  std::vector<std::uint8_t> Codes_;   // the codes of cells given as groups
  std::vector<std::int32_t> Blocks_;  // per block, per group: occupied cells
  TMoranWork Moran_;
  std::array<std::int64_t, settings::kGroupsMax> Members_{};  // per group, its occupied cells
};

}  // namespace enclave
