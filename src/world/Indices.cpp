#include "Indices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace enclave {

namespace {

// Moran's I multiplies counts whose product can pass 2^63 on the largest grids.
__extension__ typedef __int128 TWide;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double XLogX(std::int64_t X) {
  return X == 0 ? 0.0 : static_cast<double>(X) * std::log(static_cast<double>(X));
}

// The occupied cells of each group in each block, block after block in reading order.
void CountBlocks(const TCellCodes& Cells, std::int32_t Block, std::vector<std::int32_t>& Counts) {
  const std::int32_t Across = (Cells.Cols + Block - 1) / Block;
  const std::int32_t Down = (Cells.Rows + Block - 1) / Block;
  const auto Groups = static_cast<std::size_t>(Cells.Groups);
  Counts.assign(static_cast<std::size_t>(Across) * static_cast<std::size_t>(Down) * Groups, 0);
  for (std::int32_t Y = 0; Y < Cells.Rows; ++Y) {
    const std::uint8_t* Row = Cells.Code + std::ptrdiff_t{Y} * Cells.Cols;
    std::int32_t* BlockRow = Counts.data() + static_cast<std::ptrdiff_t>(Y / Block) * Across *
                                                 static_cast<std::ptrdiff_t>(Groups);
    for (std::int32_t Start = 0, B = 0; Start < Cells.Cols; Start += Block, ++B) {
      std::int32_t* Here =
          BlockRow + static_cast<std::ptrdiff_t>(B) * static_cast<std::ptrdiff_t>(Groups);
      const std::int32_t End = std::min(Cells.Cols, Start + Block);
      for (std::int32_t X = Start; X < End; ++X) {
        if (Row[X] != 0) ++Here[std::countr_zero(Row[X])];
      }
    }
  }
}

// D, H, isolation and exposure from the blocks' counts.
void BlockIndices(const std::vector<std::int32_t>& Counts, std::int32_t GroupCount,
                  std::uint32_t Which, TIndices& Out) {
  const auto Groups = static_cast<std::size_t>(GroupCount);
  const std::size_t BlockCount = Counts.size() / Groups;
  std::array<std::int64_t, settings::kGroupsMax> Members{};
  for (std::size_t J = 0; J < BlockCount; ++J) {
    for (std::size_t G = 0; G < Groups; ++G) Members[G] += Counts[J * Groups + G];
  }
  std::int64_t Total = 0;
  std::int32_t Present = 0;
  for (std::size_t G = 0; G < Groups; ++G) {
    Total += Members[G];
    Present += Members[G] > 0;
  }
  const auto BlockTotal = [&](std::size_t J) {
    std::int64_t T = 0;
    for (std::size_t G = 0; G < Groups; ++G) T += Counts[J * Groups + G];
    return T;
  };

  if ((Which & ixDissimilarity) != 0 && Present >= 2) {
    // Sum over blocks and groups of t_j |p_jg - P_g|, times T, in whole numbers.
    std::int64_t Deviation = 0;
    for (std::size_t J = 0; J < BlockCount; ++J) {
      const std::int64_t T = BlockTotal(J);
      for (std::size_t G = 0; G < Groups; ++G) {
        const std::int64_t Apart = std::int64_t{Counts[J * Groups + G]} * Total - T * Members[G];
        Deviation += Apart < 0 ? -Apart : Apart;
      }
    }
    std::int64_t Spread = 0;  // T^2 times the interaction index sum P_g (1 - P_g)
    for (std::size_t G = 0; G < Groups; ++G) Spread += Members[G] * (Total - Members[G]);
    Out.Dissimilarity = static_cast<double>(Deviation) / (2.0 * static_cast<double>(Spread));
  }

  if ((Which & ixEntropy) != 0 && Present >= 2) {
    // T E = T ln T - sum N_g ln N_g, and likewise t_j E_j for each block.
    double Whole = XLogX(Total);
    for (std::size_t G = 0; G < Groups; ++G) Whole -= XLogX(Members[G]);
    double Within = 0;
    for (std::size_t J = 0; J < BlockCount; ++J) {
      double Here = XLogX(BlockTotal(J));
      for (std::size_t G = 0; G < Groups; ++G) Here -= XLogX(Counts[J * Groups + G]);
      Within += Here;
    }
    Out.EntropyIndex = 1.0 - Within / Whole;
  }

  if ((Which & ixIsolation) != 0) {
    // sum_j n_jg n_jh / t_j, summed over the blocks in their order.
    std::array<std::array<double, settings::kGroupsMax>, settings::kGroupsMax> Sums{};
    for (std::size_t J = 0; J < BlockCount; ++J) {
      const std::int64_t T = BlockTotal(J);
      if (T == 0) continue;
      for (std::size_t G = 0; G < Groups; ++G) {
        const std::int64_t Own = Counts[J * Groups + G];
        if (Own == 0) continue;
        for (std::size_t H = 0; H < Groups; ++H) {
          Sums[G][H] += static_cast<double>(Own * Counts[J * Groups + H]) / static_cast<double>(T);
        }
      }
    }
    for (std::size_t G = 0; G < Groups; ++G) {
      if (Members[G] == 0) continue;
      for (std::size_t H = 0; H < Groups; ++H)
        Out.Exposure[G][H] = Sums[G][H] / static_cast<double>(Members[G]);
      Out.Isolation[G] = Out.Exposure[G][G];
    }
  }
}

// Moran's I of group membership over the occupied cells: with z_i the cell's group indicator
// vector less the groups' shares, I = (n / W) sum_ij w_ij <z_i, z_j> / sum_i |z_i|^2, which for
// two groups is Moran's I of either group's indicator. Expanded, it is
// (n^2 L - 2 n sum_g N_g W_g + W sum_g N_g^2) / (W (n^2 - sum_g N_g^2)), with L the weighted
// like pairs, W all weighted pairs and W_g those from cells of group g.
double MoransI(const TCellCodes& Cells, TWeights Weights, std::int32_t Radius) {
  const bool Rook = Weights == TWeights::Rook;
  const std::int32_t Reach = Rook ? 1 : Radius;
  const auto Cols = static_cast<std::size_t>(Cells.Cols);
  // Column X + Reach folded onto the torus, for X from -Reach, and the rows around the current
  // one, so that the inner loop neither divides nor branches on the edges.
  std::vector<std::size_t> Column(Cols + 2 * static_cast<std::size_t>(Reach));
  for (std::int32_t X = -Reach; X < Cells.Cols + Reach; ++X) {
    const std::int32_t At = X + Reach;
    Column[static_cast<std::size_t>(At)] =
        static_cast<std::size_t>(((X % Cells.Cols) + Cells.Cols) % Cells.Cols);
  }
  std::vector<const std::uint8_t*> Around(2 * static_cast<std::size_t>(Reach) + 1);
  std::array<std::int64_t, settings::kGroupsMax> Members{};
  std::array<std::int64_t, settings::kGroupsMax> PairsFrom{};
  std::int64_t Like = 0;
  for (std::int32_t Y = 0; Y < Cells.Rows; ++Y) {
    for (std::int32_t DY = -Reach; DY <= Reach; ++DY) {
      const std::int32_t There = (((Y + DY) % Cells.Rows) + Cells.Rows) % Cells.Rows;
      const std::int32_t Line = DY + Reach;
      Around[static_cast<std::size_t>(Line)] = Cells.Code + static_cast<std::size_t>(There) * Cols;
    }
    const std::uint8_t* Row = Around[static_cast<std::size_t>(Reach)];
    for (std::size_t X = 0; X < Cols; ++X) {
      const std::uint8_t Own = Row[X];
      if (Own == 0) continue;
      std::int32_t Occupied = 0;
      std::int32_t Same = 0;
      const auto Count = [&](const std::uint8_t* Line, std::size_t At) {
        const std::uint8_t Other = Line[Column[At]];
        Occupied += Other != 0;
        Same += Other == Own;
      };
      if (Rook) {
        Count(Around[0], X + 1);
        Count(Around[2], X + 1);
        Count(Row, X);
        Count(Row, X + 2);
      } else {
        const std::size_t Width = 2 * static_cast<std::size_t>(Reach) + 1;
        for (std::size_t K = 0; K < Around.size(); ++K) {
          for (std::size_t DX = 0; DX < Width; ++DX) Count(Around[K], X + DX);
        }
        // The loop counted the cell itself among its neighbours.
        --Occupied;
        --Same;
      }
      const auto Group = static_cast<std::size_t>(std::countr_zero(Own));
      ++Members[Group];
      PairsFrom[Group] += Occupied;
      Like += Same;
    }
  }
  TWide N = 0;
  TWide Pairs = 0;
  TWide Squares = 0;
  TWide Weighted = 0;
  for (std::size_t G = 0; G < Members.size(); ++G) {
    N += Members[G];
    Pairs += PairsFrom[G];
    Squares += TWide{Members[G]} * Members[G];
    Weighted += TWide{Members[G]} * PairsFrom[G];
  }
  const TWide Spread = N * N - Squares;
  if (Pairs == 0 || Spread == 0) return kNaN;
  const TWide Cross = N * N * Like - 2 * N * Weighted + Pairs * Squares;
  return static_cast<double>(static_cast<long double>(Cross) /
                             (static_cast<long double>(Pairs) * static_cast<long double>(Spread)));
}

}  // namespace

TIndices TIndexCounter::Measure(const TWorld& World, const TIndexRequest& Request,
                                const TEnclaveCounter& Enclaves) {
  TIndices Out;
  if (Request.Which == 0) return Out;
  // The enclave counter has just coded the cells as these indices read them.
  const TGrid& Grid = World.Cells();
  const TCellCodes Cells{Grid.ColCount(), Grid.RowCount(), World.Model().Groups,
                         Enclaves.CellCodes().data()};
  World.PollStop();
  Compute(Cells, Request, World.Model().NeighbourhoodRadius, Out);
  if ((Request.Which & ixCluster) != 0) Out.ClusterCoefficient = Enclaves.ClusterCoefficient();
  return Out;
}

TIndices TIndexCounter::Measure(const TCellGroups& Cells, const TIndexRequest& Request,
                                std::int32_t Radius) {
  TIndices Out;
  Codes_.resize(Cells.Group.size());
  for (std::size_t Index = 0; Index < Codes_.size(); ++Index) {
    Codes_[Index] = Cells.Group[Index] < 0 ? std::uint8_t{0}
                                           : static_cast<std::uint8_t>(1U << Cells.Group[Index]);
  }
  Compute({Cells.Cols, Cells.Rows, Cells.Groups, Codes_.data()}, Request, Radius, Out);
  return Out;
}

void TIndexCounter::Compute(const TCellCodes& Cells, const TIndexRequest& Request,
                            std::int32_t Radius, TIndices& Out) {
  if (Cells.Cols <= 0 || Cells.Rows <= 0) return;
  if (Cells.Groups < 1 || Cells.Groups > settings::kGroupsMax)
    throw std::invalid_argument("TIndexCounter: groups out of range");
  if (Request.Block < 1) throw std::invalid_argument("TIndexCounter: block below 1");
  if ((Request.Which & (ixDissimilarity | ixEntropy | ixIsolation)) != 0) {
    CountBlocks(Cells, Request.Block, Blocks_);
    BlockIndices(Blocks_, Cells.Groups, Request.Which, Out);
  }
  if ((Request.Which & ixMoran) != 0) Out.MoransI = MoransI(Cells, Request.Weights, Radius);
}

}  // namespace enclave
