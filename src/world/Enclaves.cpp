#include "Enclaves.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace enclave {

namespace {

// Group codes of the cells: a free cell is 0 and group g is bit g, so that two cells are alike
// exactly when their codes share a bit, and unlike exactly when both are set and differ.
constexpr std::uint8_t kFree = 0;
static_assert(settings::kGroupsMax <= 8, "a group's bit must fit the byte");

// Pairs of occupied cells between A[I] and B[I] for I below Count, in plain loops the compiler
// turns into vector code.
void CountPairs(const std::uint8_t* A, const std::uint8_t* B, std::int32_t Count,
                std::int64_t& Like, std::int64_t& Unlike) {
  std::int32_t LikeHere = 0;
  std::int32_t UnlikeHere = 0;
  for (std::int32_t I = 0; I < Count; ++I) {
    LikeHere += (A[I] & B[I]) != 0;
    UnlikeHere += (A[I] != kFree) & (B[I] != kFree) & (A[I] != B[I]);
  }
  Like += LikeHere;
  Unlike += UnlikeHere;
}

// A union-find forest over cell indices. Each entry is the parent's index, or minus the
// enclave's size at a root.
class TForest {
 public:
  explicit TForest(std::int32_t* Parent) : Parent_(Parent) {}

  void Plant(std::int32_t Cell) { Parent_[Cell] = -1; }

  void Join(std::int32_t A, std::int32_t B) {
    std::int32_t RootA = Root(A);
    std::int32_t RootB = Root(B);
    if (RootA == RootB) return;
    // The larger enclave, the more negative its root, takes the smaller.
    if (Parent_[RootA] > Parent_[RootB]) std::swap(RootA, RootB);
    Parent_[RootA] += Parent_[RootB];
    Parent_[RootB] = RootA;
    ++Joins;
    Largest = std::max(Largest, -Parent_[RootA]);
  }

  std::int64_t Joins = 0;    // unions of two different enclaves
  std::int32_t Largest = 0;  // size of the largest enclave a union made

 private:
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

  std::int32_t* Parent_;
};

// Joins the occupied cells of a grid with their like neighbours: first every pair inside the
// rectangle, in reading order, then the pairs across the edges.
class TEnclaveScan {
 public:
  TEnclaveScan(const std::uint8_t* Group, std::int32_t* Parent, std::int32_t ColCount,
               std::int32_t RowCount)
      : Group_(Group), Forest_(Parent), Cols_(ColCount), Rows_(RowCount) {}

  void Run() {
    JoinRow(0, false);
    for (std::int32_t Y = 1; Y < Rows_; ++Y) JoinRow(Y, true);
    JoinAcrossEdges();
  }

  std::int64_t Joins() const { return Forest_.Joins; }
  std::int32_t Largest() const { return Forest_.Largest; }

 private:
  // Visits the occupied cells of row Y from west to east. They are picked out of a word of
  // bits per 64 cells, since a branch on each cell mispredicts on a mixed row.
  void JoinRow(std::int32_t Y, bool HasRowAbove) {
    const std::int32_t Row = Y * Cols_;
    for (std::int32_t Start = 0; Start < Cols_; Start += 64) {
      const std::int32_t Count = std::min(64, Cols_ - Start);
      std::uint64_t Occupied = 0;
      for (std::int32_t I = 0; I < Count; ++I) {
        Occupied |= std::uint64_t{Group_[Row + Start + I] != kFree} << I;
      }
      while (Occupied != 0) {
        const std::int32_t X = Start + std::countr_zero(Occupied);
        Occupied &= Occupied - 1;
        JoinBack(Row, X, HasRowAbove);
      }
    }
  }

  // Joins occupied cell X of a row with the like ones among its neighbours met before it in
  // reading order inside the rectangle. Those neighbours were joined with each other when they
  // were met, so fewer unions suffice: a like North neighbour touches all the others, and a
  // like NorthWest touches West.
  void JoinBack(std::int32_t Row, std::int32_t X, bool HasRowAbove) {
    const std::int32_t Here = Row + X;
    const std::uint8_t Own = Group_[Here];
    Forest_.Plant(Here);
    const bool HasWest = X > 0;
    const bool HasEast = X < Cols_ - 1;
    const std::int32_t North = Here - Cols_;
    const auto Alike = [&](bool Exists, std::int32_t There) {
      return Exists && Group_[There] == Own;
    };
    if (Alike(HasRowAbove, North)) {
      Forest_.Join(Here, North);
      return;
    }
    if (Alike(HasRowAbove && HasEast, North + 1)) Forest_.Join(Here, North + 1);
    if (Alike(HasRowAbove && HasWest, North - 1))
      Forest_.Join(Here, North - 1);
    else if (Alike(HasWest, Here - 1))
      Forest_.Join(Here, Here - 1);
  }

  // The pairs the rectangle leaves out: the last column with the first, and the last row with
  // the first. Repeating a union is harmless, so the corners need no care.
  void JoinAcrossEdges() {
    const std::int32_t Last = Cols_ - 1;
    for (std::int32_t Y = 0; Y < Rows_; ++Y) {
      const std::int32_t Row = Y * Cols_;
      const std::int32_t Below = (Y + 1 == Rows_ ? 0 : Y + 1) * Cols_;
      JoinIfAlike(Row + Last, Row);    // east
      JoinIfAlike(Row + Last, Below);  // south-east
      JoinIfAlike(Row, Below + Last);  // south-west
    }
    const std::int32_t Bottom = (Rows_ - 1) * Cols_;
    for (std::int32_t X = 0; X < Cols_; ++X) {
      JoinIfAlike(Bottom + X, X);                      // south
      JoinIfAlike(Bottom + X, X == Last ? 0 : X + 1);  // south-east
      JoinIfAlike(Bottom + X, X == 0 ? Last : X - 1);  // south-west
    }
  }

  void JoinIfAlike(std::int32_t A, std::int32_t B) {
    if ((Group_[A] & Group_[B]) != 0) Forest_.Join(A, B);
  }

  const std::uint8_t* Group_;
  TForest Forest_;
  std::int32_t Cols_;
  std::int32_t Rows_;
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
  const TCell* Cells = Grid.All().data();
  std::uint8_t* Group = Group_.data();
  for (std::size_t Index = 0; Index < CellCount; ++Index) {
    // Without a branch: a free cell gives 0 and group g gives bit g.
    Group[Index] = static_cast<std::uint8_t>(Taken[Index] << Cells[Index].State);
    Result.OccupiedCells += Taken[Index];
  }
  if (Result.OccupiedCells == 0) return Result;

  // Each unordered pair once, from its first cell in reading order: east, south-east, south
  // and south-west, the last column and the last row folded onto the first.
  std::int64_t LikePairs = 0;
  const std::int32_t Last = ColCount - 1;
  for (std::int32_t Y = 0; Y < RowCount; ++Y) {
    World.PollStop();
    const std::uint8_t* Row = Group + std::ptrdiff_t{Y} * ColCount;
    const std::uint8_t* Below = Group + std::ptrdiff_t{Y + 1 == RowCount ? 0 : Y + 1} * ColCount;
    CountPairs(Row, Row + 1, Last, LikePairs, Result.UnlikePairs);  // east
    CountPairs(Row + Last, Row, 1, LikePairs, Result.UnlikePairs);
    CountPairs(Row, Below + 1, Last, LikePairs, Result.UnlikePairs);  // south-east
    CountPairs(Row + Last, Below, 1, LikePairs, Result.UnlikePairs);
    CountPairs(Row, Below, ColCount, LikePairs, Result.UnlikePairs);  // south
    CountPairs(Row + 1, Below, Last, LikePairs, Result.UnlikePairs);  // south-west
    CountPairs(Row, Below + Last, 1, LikePairs, Result.UnlikePairs);
  }
  Result.NeighbourPairs = LikePairs + Result.UnlikePairs;

  TEnclaveScan Scan(Group, Parent_.data(), ColCount, RowCount);
  World.PollStop();
  Scan.Run();
  Result.Enclaves = Result.OccupiedCells - Scan.Joins();
  Result.LargestEnclaveCells = std::max<std::int64_t>(1, Scan.Largest());
  Result.LargestEnclaveShare = Ratio(Result.LargestEnclaveCells, Result.OccupiedCells);
  Result.MeanEnclaveSize = Ratio(Result.OccupiedCells, Result.Enclaves);
  Result.UnlikePairShare = Ratio(Result.UnlikePairs, Result.NeighbourPairs);
  return Result;
}

std::int64_t TEnclaveCounter::SquaredEnclaveSizes() const {
  // A root holds minus its enclave's size; every occupied cell was planted by the last scan,
  // and a free cell's stale entry is masked by its code, without a branch on the cells.
  // Sizes in 32 bits and their squares in 64, which the compiler can do in vector lanes.
  std::uint64_t Squares = 0;
  for (std::size_t Index = 0; Index < Group_.size(); ++Index) {
    const std::int32_t Parent = Parent_[Index];
    const auto Root = static_cast<std::uint32_t>(Group_[Index] != kFree) &
                      (static_cast<std::uint32_t>(Parent) >> 31);
    const std::uint32_t Size = (0U - static_cast<std::uint32_t>(Parent)) & (0U - Root);
    Squares += std::uint64_t{Size} * Size;
  }
  return static_cast<std::int64_t>(Squares);
}

std::int64_t TEnclaveCounter::EstimateBytes(std::int32_t ColCount, std::int32_t RowCount) {
  return std::int64_t{ColCount} * RowCount *
         static_cast<std::int64_t>(sizeof(std::uint8_t) + sizeof(std::int32_t));
}

}  // namespace enclave
