#include "Enclaves.h"

#include <algorithm>
#include <stdexcept>

namespace enclave {

namespace {

constexpr std::uint8_t kFree = 0;

// The union-find pass over one grid: joins each occupied cell with its like neighbours and
// counts the neighbouring pairs on the way.
class TEnclaveScan {
 public:
  TEnclaveScan(const std::uint8_t* Group, std::int32_t* Parent) : Group_(Group), Parent_(Parent) {}

  // Looks at the four neighbours of cell Here that follow it in reading order (east, south-east,
  // south, south-west), so that every unordered pair of neighbours is met exactly once.
  void Visit(std::int32_t Here, std::int32_t East, std::int32_t SouthEast, std::int32_t South,
             std::int32_t SouthWest) {
    const std::uint8_t Own = Group_[Here];
    if (Own == kFree) return;
    Pair(Here, Own, East);
    Pair(Here, Own, SouthEast);
    Pair(Here, Own, South);
    Pair(Here, Own, SouthWest);
  }

  std::int64_t Pairs = 0;
  std::int64_t UnlikePairs = 0;
  std::int64_t Joins = 0;          // unions of two different enclaves
  std::int32_t LargestJoined = 0;  // size of the largest enclave a union made

 private:
  void Pair(std::int32_t Here, std::uint8_t Own, std::int32_t There) {
    const std::uint8_t Other = Group_[There];
    if (Other == kFree) return;
    ++Pairs;
    if (Other != Own) {
      ++UnlikePairs;
      return;
    }
    Join(Here, There);
  }

  // Path halving keeps the trees flat without a second pass.
  std::int32_t Root(std::int32_t Cell) {
    while (Parent_[Cell] >= 0) {
      const std::int32_t Up = Parent_[Cell];
      if (Parent_[Up] < 0) return Up;
      Parent_[Cell] = Parent_[Up];
      Cell = Parent_[Up];
    }
    return Cell;
  }

  void Join(std::int32_t A, std::int32_t B) {
    std::int32_t RootA = Root(A);
    std::int32_t RootB = Root(B);
    if (RootA == RootB) return;
    // Roots hold minus their size: the larger enclave, the more negative, takes the smaller.
    if (Parent_[RootA] > Parent_[RootB]) std::swap(RootA, RootB);
    Parent_[RootA] += Parent_[RootB];
    Parent_[RootB] = RootA;
    ++Joins;
    LargestJoined = std::max(LargestJoined, -Parent_[RootA]);
  }

  const std::uint8_t* Group_;
  std::int32_t* Parent_;
};

double Ratio(std::int64_t Part, std::int64_t Whole) {
  if (Whole == 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(Part) / static_cast<double>(Whole);
}

}  // namespace

TEnclaveMeasures TEnclaveCounter::Measure(const TWorld& World) {
  const TGrid& Grid = World.Cells();
  const std::int32_t ColCount = Grid.ColCount();
  const std::int32_t RowCount = Grid.RowCount();
  const std::size_t CellCount = Grid.All().size();
  // Cell indices are 32-bit to halve the forest's memory traffic.
  if (CellCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("TEnclaveCounter: grid too large");
  Group_.resize(CellCount);
  Parent_.resize(CellCount);

  TEnclaveMeasures Result;
  const std::uint8_t* Taken = Grid.Taken();
  const std::vector<TCell>& Cells = Grid.All();
  for (std::size_t Index = 0; Index < CellCount; ++Index) {
    if (Taken[Index] == 0) {
      Group_[Index] = kFree;
      continue;
    }
    Group_[Index] = Cells[Index].State == 0 ? 1 : 2;
    Parent_[Index] = -1;
    ++Result.OccupiedCells;
  }
  if (Result.OccupiedCells == 0) return Result;

  TEnclaveScan Scan(Group_.data(), Parent_.data());
  for (std::int32_t Y = 0; Y < RowCount; ++Y) {
    const std::int32_t Row = Y * ColCount;
    const std::int32_t Below = (Y + 1 == RowCount ? 0 : Y + 1) * ColCount;
    const std::int32_t Last = ColCount - 1;
    // The first and last columns fold across the side edges; the columns between need no fold.
    Scan.Visit(Row, Row + 1, Below + 1, Below, Below + Last);
    for (std::int32_t X = 1; X < Last; ++X) {
      Scan.Visit(Row + X, Row + X + 1, Below + X + 1, Below + X, Below + X - 1);
    }
    Scan.Visit(Row + Last, Row, Below, Below + Last, Below + Last - 1);
  }

  Result.Enclaves = Result.OccupiedCells - Scan.Joins;
  Result.LargestEnclaveCells = std::max<std::int64_t>(1, Scan.LargestJoined);
  Result.LargestEnclaveShare = Ratio(Result.LargestEnclaveCells, Result.OccupiedCells);
  Result.MeanEnclaveSize = Ratio(Result.OccupiedCells, Result.Enclaves);
  Result.NeighbourPairs = Scan.Pairs;
  Result.UnlikePairs = Scan.UnlikePairs;
  Result.UnlikePairShare = Ratio(Scan.UnlikePairs, Scan.Pairs);
  return Result;
}

std::int64_t TEnclaveCounter::EstimateBytes(std::int32_t ColCount, std::int32_t RowCount) {
  return std::int64_t{ColCount} * RowCount *
         static_cast<std::int64_t>(sizeof(std::uint8_t) + sizeof(std::int32_t));
}

TEnclaveMeasures MeasureEnclaves(const TWorld& World) {
  TEnclaveCounter Counter;
  return Counter.Measure(World);
}

}  // namespace enclave
