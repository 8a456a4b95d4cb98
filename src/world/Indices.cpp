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

// A cell's code spread into one byte per group, group g in byte g, and byte 7 counting the cell
// as occupied: adding up to kByteSpan such values counts every group and the occupied cells at
// once, without a carry from one byte into the next.
constexpr std::uint64_t kOccupiedByte = std::uint64_t{1} << 56;
constexpr std::uint64_t kGroupBytes = kOccupiedByte - 1;
constexpr std::size_t kByteSpan = 255;
static_assert(settings::kGroupsMax < 8, "the groups' bytes must leave the occupied byte free");
constexpr std::array<std::uint64_t, 256> kSpread = [] {
  std::array<std::uint64_t, 256> Out{};
  for (std::size_t G = 0; G < settings::kGroupsMax; ++G)
    Out[std::size_t{1} << G] = (std::uint64_t{1} << (8 * G)) | kOccupiedByte;
  return Out;
}();

std::int64_t ByteOf(std::uint64_t Sum, std::size_t K) {
  return static_cast<std::int64_t>((Sum >> (8 * K)) & 0xFF);
}

// The occupied cells of each group over the whole grid.
std::array<std::int64_t, settings::kGroupsMax> CountMembers(const TCellCodes& Cells) {
  std::array<std::int64_t, settings::kGroupsMax> Members{};
  const std::size_t CellCount =
      static_cast<std::size_t>(Cells.Cols) * static_cast<std::size_t>(Cells.Rows);
  for (std::size_t Start = 0; Start < CellCount; Start += kByteSpan) {
    const std::size_t End = std::min(CellCount, Start + kByteSpan);
    std::uint64_t Sum = 0;
    for (std::size_t I = Start; I < End; ++I) Sum += kSpread[Cells.Code[I]];
    for (std::size_t G = 0; G < Members.size(); ++G) Members[G] += ByteOf(Sum, G);
  }
  return Members;
}

// The occupied cells of each group in each block, block after block in reading order.
void CountBlocks(const TCellCodes& Cells, std::int32_t Block, std::vector<std::int32_t>& Counts) {
  const std::int32_t Across = (Cells.Cols + Block - 1) / Block;
  const std::int32_t Down = (Cells.Rows + Block - 1) / Block;
  const auto Groups = static_cast<std::size_t>(Cells.Groups);
  Counts.assign(static_cast<std::size_t>(Across) * static_cast<std::size_t>(Down) * Groups, 0);
  const auto Cols = static_cast<std::size_t>(Cells.Cols);
  const auto Side = static_cast<std::size_t>(Block);
  for (std::int32_t Y = 0; Y < Cells.Rows; ++Y) {
    const std::uint8_t* Row = Cells.Code + static_cast<std::size_t>(Y) * Cols;
    std::int32_t* Here = Counts.data() + static_cast<std::ptrdiff_t>(Y / Block) * Across *
                                             static_cast<std::ptrdiff_t>(Groups);
    // A block's cells of this row, a span at a time, then the span's bytes into its counts.
    for (std::size_t Start = 0; Start < Cols; Start += Side, Here += Groups) {
      const std::size_t End = std::min(Cols, Start + Side);
      for (std::size_t Part = Start; Part < End; Part += kByteSpan) {
        const std::size_t PartEnd = std::min(End, Part + kByteSpan);
        std::uint64_t Sum = 0;
        for (std::size_t X = Part; X < PartEnd; ++X) Sum += kSpread[Row[X]];
        for (std::size_t G = 0; G < Groups; ++G)
          Here[G] += static_cast<std::int32_t>(ByteOf(Sum, G));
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
//
// Each cell's reach (its square, or its cross for rook's moves, itself included) is summed in
// spread bytes: every row's sums across once, kept in a ring of the rows in reach, then per
// column the rows above and below. Folding onto the torus happens once per row, not per cell.
// The reach is symmetric, so the cells of group g in the reach of every occupied cell, S_g,
// add up to the occupied cells in the reach of every cell of group g: W_g + N_g.
double MoransI(const TCellCodes& Cells, TWeights Weights, std::int32_t Radius,
               const std::array<std::int64_t, settings::kGroupsMax>& Members, TMoranWork& Work) {
  const bool Rook = Weights == TWeights::Rook;
  const std::int32_t Reach = Rook ? 1 : Radius;
  // A square of up to 15 x 15 cells keeps its counts below a byte.
  if (Reach < 0 || Reach > 7) throw std::invalid_argument("TIndexCounter: radius out of range");
  const auto Cols = static_cast<std::size_t>(Cells.Cols);
  const auto Side = static_cast<std::size_t>(Reach);
  const std::size_t Span = 2 * Side + 1;
  // Only rows and columns near the edges fold, so the division is rare.
  const auto Fold = [](std::int32_t Value, std::int32_t Modulus) {
    return Value >= 0 && Value < Modulus ? Value : ((Value % Modulus) + Modulus) % Modulus;
  };
  const auto RowOf = [&](std::int32_t Y) {
    return Cells.Code + static_cast<std::size_t>(Fold(Y, Cells.Rows)) * Cols;
  };
  Work.Pad.resize(Cols + Span - 1);
  Work.Ring.resize(Span * Cols);
  Work.Box.resize(Cols);
  Work.Own.resize(Cols);
  // Lines[K] holds the sums across of row Y - Reach + K.
  std::array<std::uint64_t*, 15> Lines{};
  for (std::size_t K = 0; K < Span; ++K) Lines[K] = Work.Ring.data() + K * Cols;

  // Row Y's sums across its reach, into Line.
  const auto SumAcross = [&](std::int32_t Y, std::uint64_t* Line) {
    const std::uint8_t* Row = RowOf(Y);
    std::uint64_t* Pad = Work.Pad.data();
    for (std::size_t X = 0; X < Cols; ++X) Pad[X + Side] = kSpread[Row[X]];
    for (std::int32_t K = 0; K < Reach; ++K) {
      const auto At = static_cast<std::size_t>(K);
      Pad[At] = kSpread[Row[Fold(K - Reach, Cells.Cols)]];
      Pad[Cols + Side + At] = kSpread[Row[Fold(Cells.Cols + K, Cells.Cols)]];
    }
    for (std::size_t X = 0; X < Cols; ++X) Line[X] = Pad[X];
    for (std::size_t D = 1; D < Span; ++D) {
      for (std::size_t X = 0; X < Cols; ++X) Line[X] += Pad[X + D];
    }
  };

  // The sums go through 16-bit lanes, the even bytes and the odd ones apart; every cell adds at
  // most 49 to all lanes together, so a lane cannot overflow within kLaneSpan cells.
  constexpr std::uint64_t kEven = 0x00FF00FF00FF00FF;
  constexpr std::size_t kLaneSpan = 1024;
  std::uint64_t Like = 0;                 // per occupied cell, the cells of its group in reach
  std::array<std::uint64_t, 8> Around{};  // S_g
  std::uint64_t* Box = Work.Box.data();
  std::uint64_t* Own = Work.Own.data();
  for (std::size_t K = 0; K + 1 < Span; ++K)
    SumAcross(static_cast<std::int32_t>(K) - Reach, Lines[K]);
  for (std::int32_t Y = 0; Y < Cells.Rows; ++Y) {
    SumAcross(Y + Reach, Lines[Span - 1]);
    const std::uint8_t* Row = RowOf(Y);
    if (Rook) {
      const std::uint64_t* Centre = Lines[1];
      const std::uint8_t* Above = RowOf(Y - 1);
      const std::uint8_t* Below = RowOf(Y + 1);
      for (std::size_t X = 0; X < Cols; ++X)
        Box[X] = Centre[X] + kSpread[Above[X]] + kSpread[Below[X]];
    } else {
      for (std::size_t X = 0; X < Cols; ++X) Box[X] = Lines[0][X];
      for (std::size_t K = 1; K < Span; ++K) {
        const std::uint64_t* Line = Lines[K];
        for (std::size_t X = 0; X < Cols; ++X) Box[X] += Line[X];
      }
    }
    for (std::size_t X = 0; X < Cols; ++X) Own[X] = kSpread[Row[X]];
    for (std::size_t Start = 0; Start < Cols; Start += kLaneSpan) {
      const std::size_t End = std::min(Cols, Start + kLaneSpan);
      std::uint64_t Alike = 0;
      std::uint64_t Even = 0;
      std::uint64_t Odd = 0;
      for (std::size_t X = Start; X < End; ++X) {
        // The cell's own group's byte of its reach; all groups' bytes where it is occupied.
        const std::uint64_t Same = Box[X] & ((Own[X] << 8) - Own[X]) & kGroupBytes;
        const std::uint64_t Groups = Box[X] & (0 - (Own[X] >> 56)) & kGroupBytes;
        Alike += (Same & kEven) + ((Same >> 8) & kEven);
        Even += Groups & kEven;
        Odd += (Groups >> 8) & kEven;
      }
      Like += (Alike * 0x0001000100010001) >> 48;
      for (std::size_t Lane = 0; Lane < 4; ++Lane) {
        Around[2 * Lane] += (Even >> (16 * Lane)) & 0xFFFF;
        Around[2 * Lane + 1] += (Odd >> (16 * Lane)) & 0xFFFF;
      }
    }
    std::rotate(Lines.begin(), Lines.begin() + 1,
                Lines.begin() + static_cast<std::ptrdiff_t>(Span));
  }
  TWide N = 0;
  TWide Squares = 0;
  TWide Pairs = 0;
  TWide Weighted = 0;
  for (std::size_t G = 0; G < Members.size(); ++G) {
    N += Members[G];
    Squares += TWide{Members[G]} * Members[G];
    Pairs += Around[G];
    Weighted += TWide{Members[G]} * Around[G];
  }
  // The sums above counted each cell among its own reach once.
  const TWide LikePairs = TWide{Like} - N;
  Pairs -= N;
  Weighted -= Squares;
  const TWide Spread = N * N - Squares;
  if (Pairs == 0 || Spread == 0) return kNaN;
  const TWide Cross = N * N * LikePairs - 2 * N * Weighted + Pairs * Squares;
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
  if ((Request.Which & ixCluster) != 0) {
    // Sum n_c^2 over sum N_g^2: 1 when each group is one enclave.
    std::int64_t Sorted = 0;
    for (const std::int64_t Count : Members_) Sorted += Count * Count;
    if (Sorted != 0)
      Out.ClusterCoefficient =
          static_cast<double>(Enclaves.SquaredEnclaveSizes()) / static_cast<double>(Sorted);
  }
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
  Members_ = {};
  if (Cells.Cols <= 0 || Cells.Rows <= 0) return;
  if (Cells.Groups < 1 || Cells.Groups > settings::kGroupsMax)
    throw std::invalid_argument("TIndexCounter: groups out of range");
  if (Request.Block < 1) throw std::invalid_argument("TIndexCounter: block below 1");
  if ((Request.Which & (ixDissimilarity | ixEntropy | ixIsolation)) != 0) {
    CountBlocks(Cells, Request.Block, Blocks_);
    BlockIndices(Blocks_, Cells.Groups, Request.Which, Out);
  }
  if ((Request.Which & (ixMoran | ixCluster)) != 0) Members_ = CountMembers(Cells);
  if ((Request.Which & ixMoran) != 0)
    Out.MoransI = MoransI(Cells, Request.Weights, Radius, Members_, Moran_);
}

}  // namespace enclave
