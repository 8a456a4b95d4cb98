#include "World.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

// What is neither setup (Setup.h) nor the time step (TimeStep.h): the check of the settings,
// the grid's storage, teardown, and arranging a world by hand.
namespace enclave {

namespace {

void Reject(const std::string& Message) { throw std::invalid_argument(Message); }

}  // namespace

TThresholds TThresholds::PerGroup(const std::vector<double>& Percents) {
  if (Percents.empty() || Percents.size() > static_cast<std::size_t>(kMostGroups)) {
    Reject("thresholds: one for every group or one per group, up to " +
           std::to_string(kMostGroups) + " (got " + std::to_string(Percents.size()) + ")");
  }
  TThresholds Result;
  std::copy(Percents.begin(), Percents.end(), Result.Percents_.begin());
  Result.Count_ = static_cast<std::int32_t>(Percents.size());
  return Result;
}

namespace {

void CheckSide(const char* Setting, const char* Cells, std::int32_t Area, std::int32_t CellSize) {
  if (Area < 1) {
    Reject(std::string(Setting) + " must be at least 1 pixel (got " + std::to_string(Area) + ")");
  }
  const std::int64_t Least = settings::LeastAreaSide(CellSize);
  if (Area < Least) {
    Reject(std::string(Setting) + " must be at least " + std::to_string(Least) +
           " pixels at cell size " + std::to_string(CellSize) + ", for " +
           std::to_string(settings::kMinCellsPerSide) + " " + Cells + " (got " +
           std::to_string(Area) + ")");
  }
}

bool Accepted(std::int32_t CellSize, std::int32_t AreaWidth, std::int32_t AreaHeight) {
  return CellSize >= settings::kCellSizeMin && AreaWidth >= 1 && AreaHeight >= 1 &&
         AreaWidth >= settings::LeastAreaSide(CellSize) &&
         AreaHeight >= settings::LeastAreaSide(CellSize);
}

}  // namespace

void AdviseLargePages(const void* Data, std::size_t Bytes) {
#ifdef __linux__
  // Only whole large pages inside the block; smaller blocks gain too little.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (Bytes < 2 * kLargePage) return;
  const auto Begin = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t First = (Begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t Last = (Begin + Bytes) & ~(kLargePage - 1);
  // Advice only: where the system has no large pages the block stays as it was.
  if (Last > First) {
    madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
  }
#else
  (void)Data;
  (void)Bytes;
#endif
}

bool TGrid::Reset(std::int32_t ColCount, std::int32_t RowCount) {
  const std::size_t Count = static_cast<std::size_t>(ColCount) * static_cast<std::size_t>(RowCount);
  ++Changes_;
  const bool Kept = Cells_.size() == Count;
  if (!Kept) {
    // Room for exactly this grid, as a fresh world holds (EstimateWorldBytes): a move from an
    // empty vector, since assigning {} would keep the old block.
    Cells_ = std::vector<TCell>();
    Cells_.reserve(Count);
    AdviseLargePages(Cells_.data(), Count * sizeof(TCell));
    Taken_ = std::vector<std::uint8_t>();
    Marks_ = std::vector<std::uint8_t>();
    Residents_ = std::vector<std::int32_t>();
    Residents_.reserve(Count);
    AdviseLargePages(Residents_.data(), Count * sizeof(std::int32_t));
  }
  // Sized at once, so that adding a cell only fills its place in them; every cell is free and
  // names agent 0 until it is written.
  Taken_.assign(Count, 0);
  Marks_.assign(Count + kMarksSlack, 0);
  Residents_.assign(Count, 0);
  if (ColCount == ColCount_ && RowCount == RowCount_ && !FoldedColumns_.empty()) return Kept;
  ColCount_ = ColCount;
  RowCount_ = RowCount;
  RowMagic_ = ColCount > 0 ? ~std::uint64_t{0} / static_cast<std::uint64_t>(ColCount) + 1 : 0;
  FoldedColumns_.clear();
  for (std::int32_t X = -ColCount; X < 2 * ColCount; ++X) {
    std::int32_t Column = X, Row = 0;
    WrapPosition(Column, Row);
    FoldedColumns_.push_back(Column);
  }
  FoldedRowStarts_.clear();
  for (std::int32_t Y = -RowCount; Y < 2 * RowCount; ++Y) {
    std::int32_t Column = 0, Row = Y;
    WrapPosition(Column, Row);
    FoldedRowStarts_.push_back(Row * ColCount);
  }
  return Kept;
}

namespace {

// TPlacementRun::Fill's work, in loops of the same steps for every position, which the
// compiler makes whole vectors of, as wide as the processor it compiles for allows. Wide lanes
// keep the outputs' top halves in 64 bits, as their products need them; narrow ones would
// take twice as many steps for them.
template <class High>
[[gnu::always_inline]] inline void FillRun(const TRandom& Rng, std::uint64_t From,
                                           std::int32_t ColCount, std::int32_t RowCount,
                                           std::int32_t Groups, std::uint32_t* Cells,
                                           std::int8_t* GroupsOut, std::size_t Length) {
  std::array<High, setup::TPlacementRun::kLength + 1> Highs;
  for (std::size_t K = 0; K <= Length; ++K) {
    Highs[K] = static_cast<High>(Rng.PeekOutput(From + K) >> 32);
  }
  const auto ColRange = static_cast<std::uint32_t>(ColCount);
  const auto RowRange = static_cast<std::uint32_t>(RowCount);
  const auto GroupRange = static_cast<std::uint32_t>(Groups);
  for (std::size_t K = 0; K < Length; ++K) {
    const std::uint64_t AsColumn = std::uint64_t{Highs[K]} * ColRange;
    const std::uint64_t AsRow = std::uint64_t{Highs[K + 1]} * RowRange;
    const std::uint64_t AsGroup = std::uint64_t{Highs[K]} * GroupRange;
    // Lemire's method keeps every product whose low half is at least the range.
    const bool Kept = static_cast<std::uint32_t>(AsColumn) >= ColRange &&
                      static_cast<std::uint32_t>(AsRow) >= RowRange;
    const auto Cell = static_cast<std::uint32_t>(AsRow >> 32) * ColRange +
                      static_cast<std::uint32_t>(AsColumn >> 32);
    Cells[K] = Kept ? Cell : setup::TPlacementRun::kUnsure;
    GroupsOut[K] = static_cast<std::uint32_t>(AsGroup) >= GroupRange
                       ? static_cast<std::int8_t>(AsGroup >> 32)
                       : std::int8_t{-1};
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ENCLAVE_WIDE_RUNS 1
// The same work with AVX-512, whose lanes multiply 64-bit numbers: several times as fast as
// without, where SplitMix64's two multiplications take three instructions a lane each.
[[gnu::target("avx512f,avx512dq,avx512vl,avx512bw")]] void FillRunWide(
    const TRandom& Rng, std::uint64_t From, std::int32_t ColCount, std::int32_t RowCount,
    std::int32_t Groups, std::uint32_t* Cells, std::int8_t* GroupsOut, std::size_t Length) {
  FillRun<std::uint64_t>(Rng, From, ColCount, RowCount, Groups, Cells, GroupsOut, Length);
}
#endif

}  // namespace

bool setup::TPlacementRun::Wide() {
#ifdef ENCLAVE_WIDE_RUNS
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  }();
  return Has;
#else
  return false;
#endif
}

void setup::TPlacementRun::Fill(const TRandom& Rng, std::uint64_t From, std::int32_t ColCount,
                                std::int32_t RowCount, std::int32_t Groups, bool Wide) {
#ifdef ENCLAVE_WIDE_RUNS
  if (Wide) {
    FillRunWide(Rng, From, ColCount, RowCount, Groups, Cells_.data(), Groups_.data(), kLength);
  } else {
    FillRun<std::uint32_t>(Rng, From, ColCount, RowCount, Groups, Cells_.data(), Groups_.data(),
                           kLength);
  }
#else
  (void)Wide;
  FillRun<std::uint32_t>(Rng, From, ColCount, RowCount, Groups, Cells_.data(), Groups_.data(),
                         kLength);
#endif
  Begin_ = From;
}

void TGrid::Clear() {
  ++Changes_;
  // Moves from empty vectors: assigning {} would empty them and keep their blocks.
  Cells_ = std::vector<TCell>();
  Taken_ = std::vector<std::uint8_t>();
  Marks_ = std::vector<std::uint8_t>();
  Residents_ = std::vector<std::int32_t>();
  FoldedColumns_ = std::vector<std::int32_t>();
  FoldedRowStarts_ = std::vector<std::int32_t>();
  ColCount_ = 0;
  RowCount_ = 0;
}

void TWorld::CheckSettings(std::int32_t CellSize, std::int32_t AreaWidth, std::int32_t AreaHeight) {
  if (CellSize < settings::kCellSizeMin) {
    Reject("cell size must be at least " + std::to_string(settings::kCellSizeMin) + " (got " +
           std::to_string(CellSize) + ")");
  }
  CheckSide("area width", "columns", AreaWidth, CellSize);
  CheckSide("area height", "rows", AreaHeight, CellSize);
}

void TWorld::CheckModel(const TModel& Model) {
  if (Model.Groups < settings::kGroupsMin || Model.Groups > settings::kGroupsMax) {
    Reject("groups must be " + std::to_string(settings::kGroupsMin) + " to " +
           std::to_string(settings::kGroupsMax) + " (got " + std::to_string(Model.Groups) + ")");
  }
  const std::vector<double>& Shares = Model.GroupShares;
  if (!Shares.empty() && Shares.size() != static_cast<std::size_t>(Model.Groups)) {
    Reject("group shares must give one share per group (got " + std::to_string(Shares.size()) +
           " for " + std::to_string(Model.Groups) + " groups)");
  }
  double Sum = 0;
  for (const double Share : Shares) {
    if (!(Share > 0) || !std::isfinite(Share)) Reject("group shares must be positive and finite");
    Sum += Share;
  }
  if (!std::isfinite(Sum)) Reject("group shares must have a finite sum");
  if (Model.NeighbourhoodRadius < settings::kRadiusMin ||
      Model.NeighbourhoodRadius > settings::kRadiusMax) {
    Reject("radius must be " + std::to_string(settings::kRadiusMin) + " to " +
           std::to_string(settings::kRadiusMax) + " (got " +
           std::to_string(Model.NeighbourhoodRadius) + ")");
  }
  if (Model.Move != mmNearby && Model.Move != mmAnywhere) Reject("unknown move mode");
  if (Model.Activation != acPasses && Model.Activation != acRandomOrder) {
    Reject("unknown activation");
  }
  if (Model.Edges != edWrap && Model.Edges != edBounded) Reject("unknown edges");
  if (Model.Neighbourhood != nbMoore && Model.Neighbourhood != nbVonNeumann) {
    Reject("unknown neighbourhood");
  }
  if (Model.MinAlike.size() > 1 &&
      Model.MinAlike.size() != static_cast<std::size_t>(Model.Groups)) {
    Reject("at least N alike: one for every group or one per group (got " +
           std::to_string(Model.MinAlike.size()) + " for " + std::to_string(Model.Groups) +
           " groups)");
  }
  for (const std::int32_t Least : Model.MinAlike) {
    if (Least < 0 || Least > settings::kMinAlikeMax) {
      Reject("at least N alike must be 0 to " + std::to_string(settings::kMinAlikeMax) + " (got " +
             std::to_string(Least) + ")");
    }
  }
  // Density 0 stands for the agent count given.
  if (!(Model.Density >= 0 && Model.Density <= 1)) Reject("density must be above 0, at most 1");
  if (!(Model.UpperPercent >= 0 && Model.UpperPercent <= 100)) {
    Reject("upper bound must be 0 to 100 %");
  }
}

void TWorld::CheckThresholds(const TModel& Model, const TThresholds& Thresholds) {
  if (Thresholds.IsPerGroup() && Thresholds.Count() != Model.Groups) {
    Reject("one threshold per group is needed (got " + std::to_string(Thresholds.Count()) +
           " for " + std::to_string(Model.Groups) + " groups)");
  }
}

namespace {

// Same-group (mark Own) and occupied cells within Radius of the cell at Here, whose
// neighbourhood lies wholly on the grid without folding, the cell itself left out.
template <std::int32_t Radius, bool Diamond>
[[gnu::always_inline]] inline void CountInside(const std::uint8_t* Here, std::ptrdiff_t Cols,
                                               std::uint8_t Own, std::int32_t& Same,
                                               std::int32_t& Occupied) {
  std::int32_t S = 0;
  std::int32_t O = 0;
  for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
    const std::int32_t Reach = Diamond ? Radius - (DY < 0 ? -DY : DY) : Radius;
    const std::uint8_t* const Row = Here + DY * Cols;
    for (std::int32_t DX = -Reach; DX <= Reach; ++DX) {
      S += Row[DX] == Own;
      O += Row[DX] != 0;
    }
  }
  Same = S - (Here[0] == Own);
  Occupied = O - (Here[0] != 0);
}

}  // namespace

void TWorld::PrepareNeighbourhood() {
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  NeighbourSteps_.clear();
  for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
    for (std::int32_t DX = -Radius; DX <= Radius; ++DX) {
      if (DX == 0 && DY == 0) continue;
      if (Model_.Neighbourhood == nbVonNeumann && std::abs(DX) + std::abs(DY) > Radius) continue;
      NeighbourSteps_.push_back({DX, DY});
    }
  }
}

template <class Visit>
void TWorld::ForEachNeighbour(std::int32_t X, std::int32_t Y, Visit&& Visit1) const {
  const bool Bounded = Model_.Edges == edBounded;
  for (const auto& [DX, DY] : NeighbourSteps_) {
    std::int32_t NX = X + DX;
    std::int32_t NY = Y + DY;
    if (Bounded) {
      if (NX < 0 || NY < 0 || NX >= ColCount() || NY >= RowCount()) continue;
    } else {
      WrapPosition(NX, NY);
    }
    Visit1(NX, NY);
  }
}

void TWorld::CountVariants(std::int32_t X, std::int32_t Y, std::uint8_t Own, std::int32_t& Same,
                           std::int32_t& Occupied) const {
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  Same = 0;
  Occupied = 0;
  if (X >= Radius && Y >= Radius && X < ColCount() - Radius && Y < RowCount() - Radius) {
    // Away from the edges, a neighbour is a fixed offset from the cell whatever the edges do:
    // rows of known length, which the compiler unrolls for each radius and shape.
    const std::uint8_t* const Here = Marks + Cells_.IndexOf(X, Y);
    const std::ptrdiff_t Cols = ColCount();
    const bool Diamond = Model_.Neighbourhood == nbVonNeumann;
    switch (Radius) {
      case 1:
        Diamond ? CountInside<1, true>(Here, Cols, Own, Same, Occupied)
                : CountInside<1, false>(Here, Cols, Own, Same, Occupied);
        return;
      case 2:
        Diamond ? CountInside<2, true>(Here, Cols, Own, Same, Occupied)
                : CountInside<2, false>(Here, Cols, Own, Same, Occupied);
        return;
      default:
        Diamond ? CountInside<3, true>(Here, Cols, Own, Same, Occupied)
                : CountInside<3, false>(Here, Cols, Own, Same, Occupied);
        return;
    }
  }
  ForEachNeighbour(X, Y, [&](std::int32_t NX, std::int32_t NY) {
    const std::uint8_t Mark = Marks[Cells_.IndexOf(NX, NY)];
    Same += Mark == Own;
    Occupied += Mark != 0;
  });
}

namespace {

// Sets (Fresh) or adds to each of Count sums the cells among Taps from its own place in Source
// that the plane counts: every occupied one for the first plane (Mark 0), else those marked
// Mark. Loops of this shape the compiler turns into whole-register byte operations.
void AddRuns(const std::uint8_t* Source, std::uint8_t* Sums, std::size_t Count, std::size_t Taps,
             std::uint8_t Mark, bool Fresh) {
  if (Fresh) std::fill(Sums, Sums + Count, std::uint8_t{0});
  for (std::size_t Tap = 0; Tap < Taps; ++Tap) {
    const std::uint8_t* const From = Source + Tap;
    if (Mark == 0) {
      for (std::size_t X = 0; X < Count; ++X)
        Sums[X] = static_cast<std::uint8_t>(Sums[X] + (From[X] != 0));
    } else {
      for (std::size_t X = 0; X < Count; ++X)
        Sums[X] = static_cast<std::uint8_t>(Sums[X] + (From[X] == Mark));
    }
  }
}

// Sets each of Count sums to the sum of Rows values of Source, Stride apart, from its own place.
void AddRows(const std::uint8_t* Source, std::size_t Stride, std::uint8_t* Sums, std::size_t Count,
             std::size_t Rows) {
  std::copy(Source, Source + Count, Sums);
  for (std::size_t Row = 1; Row < Rows; ++Row) {
    const std::uint8_t* const From = Source + Row * Stride;
    for (std::size_t X = 0; X < Count; ++X) Sums[X] = static_cast<std::uint8_t>(Sums[X] + From[X]);
  }
}

}  // namespace

void TWorld::TallyNeighbourhoods(bool KeepOccupied) {
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  const bool Bounded = Model_.Edges == edBounded;
  // The marks with a border of 2 Radius cells all round: free cells beyond a bounded grid's
  // edges, the folded cells on a torus. The planes have rows as wide as these, the grid inside
  // a border of Radius cells, so that the count of a plane's place covers the padded marks from
  // that same place on: each plane is a few sums over the whole block at once.
  const std::int32_t Reach = 2 * Radius;
  const std::int32_t Wide = Cols + 2 * Reach;
  const std::int32_t Tall = Rows + 2 * Reach;
  const std::int32_t High = Rows + 2 * Radius;
  PlaneStride_ = static_cast<std::size_t>(Wide);
  PlaneSize_ = PlaneStride_ * static_cast<std::size_t>(High);
  PlaneGap_ = static_cast<std::size_t>(Wide - Cols);
  PlaneOffset_ = static_cast<std::size_t>(Radius) * (PlaneStride_ + 1);
  const auto PaddedSize = static_cast<std::size_t>(Wide) * static_cast<std::size_t>(Tall);
  TallyScratch_.assign(2 * PaddedSize, 0);
  std::uint8_t* const Padded = TallyScratch_.data();
  std::uint8_t* const RowSums = Padded + PaddedSize;
  const std::uint8_t* const Marks = Cells_.Marks();
  for (std::int32_t Y = -Reach; Y < Rows + Reach; ++Y) {
    if (Bounded && (Y < 0 || Y >= Rows)) continue;
    std::uint8_t* const To = Padded + static_cast<std::ptrdiff_t>(Y + Reach) * Wide;
    const std::uint8_t* const From =
        Marks + Cells_.FoldedRowStarts()[Y];  // the row itself inside the grid
    std::copy(From, From + Cols, To + Reach);
    if (Bounded) continue;
    for (std::int32_t X = 0; X < Reach; ++X) {
      To[X] = From[Cells_.FoldedColumns()[X - Reach]];
      To[Reach + Cols + X] = From[Cells_.FoldedColumns()[Cols + X]];
    }
  }
  const auto Groups = static_cast<std::size_t>(Model_.Groups);
  // A plane for the occupied cells, one a group and one of the marks; Retally reads and
  // writes whole words: room for one past the last plane.
  MarksPlane_ = (Groups + 1) * PlaneSize_;
  Tallies_.assign(MarksPlane_ + PlaneSize_ + sizeof(std::uint64_t), 0);
  const std::size_t Side = 2 * static_cast<std::size_t>(Radius) + 1;
  const auto Stride = static_cast<std::size_t>(Wide);
  // The sums run over whole blocks; the last places of a plane's rows, past its border, come
  // out as sums of whatever follows and are never read.
  const std::size_t Across = PaddedSize - (Side - 1);
  for (std::size_t Plane = KeepOccupied ? 0 : 1; Plane <= Groups; ++Plane) {
    const auto Mark = static_cast<std::uint8_t>(Plane);
    std::uint8_t* const Sums = Tallies_.data() + Plane * PlaneSize_;
    if (Model_.Neighbourhood == nbMoore) {
      // A square is a run of rows of the same runs: sums along the rows first, then down the
      // columns of those.
      AddRuns(Padded, RowSums, Across, Side, Mark, true);
      AddRows(RowSums, Stride, Sums, PlaneSize_, Side);
      continue;
    }
    for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
      const std::int32_t Reaching = Radius - std::abs(DY);
      AddRuns(Padded + static_cast<std::size_t>(DY + Radius) * Stride +
                  static_cast<std::size_t>(Radius - Reaching),
              Sums, PlaneSize_, 2 * static_cast<std::size_t>(Reaching) + 1, Mark, DY == -Radius);
    }
  }
  std::uint8_t* const MarkPlane = Tallies_.data() + MarksPlane_;
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    const std::uint8_t* const From = Marks + Cells_.IndexOf(0, Y);
    std::copy(From, From + Cols, MarkPlane + PaddedOf(Cells_.IndexOf(0, Y), Y));
  }
  TalliedChanges_ = Cells_.Changes();
  KeepOccupiedTally_ = KeepOccupied;
}

// A neighbourhood's row fits a word, whose first byte is its lowest.
static_assert(2 * settings::kRadiusMax + 1 < 8 && std::endian::native == std::endian::little);

void TWorld::RetallyNearEdges(std::int32_t X, std::int32_t Y, std::uint8_t Before,
                              std::uint8_t After) {
  if (Before == After) return;
  const std::int32_t Radius = Model_.NeighbourhoodRadius;
  const std::int32_t Cols = ColCount();
  const bool Bounded = Model_.Edges == edBounded;
  const bool Diamond = Model_.Neighbourhood == nbVonNeumann;
  std::uint8_t* const Tallies = Tallies_.data();
  // The cells whose neighbourhood holds (X, Y) are those within its own: the same counts
  // change for each of them.
  std::uint8_t* const Leaving = Before != 0 ? Tallies + Before * PlaneSize_ : nullptr;
  std::uint8_t* const Arriving = After != 0 ? Tallies + After * PlaneSize_ : nullptr;
  std::uint8_t* const Occupied =
      KeepOccupiedTally_ && (Before == 0) != (After == 0) ? Tallies : nullptr;
  const bool OccupiedUp = After != 0;
  // A run of up to 7 counts changes as one word: no count leaves 0 .. 49, so adding or taking
  // one in each byte never carries into the next, and the bytes past the run add 0.
  const auto Change = [&](std::size_t From, std::size_t Count) {
    const std::uint64_t Ones = ~std::uint64_t{0} / 255 >> (8 * (8 - Count));
    const auto Add = [From, Ones](std::uint8_t* Plane, bool Up) {
      std::uint64_t Word = 0;
      std::memcpy(&Word, Plane + From, sizeof Word);
      Word = Up ? Word + Ones : Word - Ones;
      std::memcpy(Plane + From, &Word, sizeof Word);
    };
    if (Leaving != nullptr) Add(Leaving, false);
    if (Arriving != nullptr) Add(Arriving, true);
    if (Occupied != nullptr) Add(Occupied, OccupiedUp);
  };
  // A place of the planes by its grid position, which may lie in the border.
  const auto Place = [this, Radius](std::int32_t Column, std::int32_t Row) {
    return static_cast<std::size_t>(Row + Radius) * PlaneStride_ +
           static_cast<std::size_t>(Column + Radius);
  };
  for (std::int32_t DY = -Radius; DY <= Radius; ++DY) {
    const std::int32_t Across = Diamond ? Radius - std::abs(DY) : Radius;
    const std::int32_t Low = X - Across;
    const std::int32_t High = X + Across;
    const auto Count = static_cast<std::size_t>(High - Low) + 1;
    if (Bounded) {
      // The border takes what lies beyond the edges.
      Change(Place(Low, Y + DY), Count);
      continue;
    }
    std::int32_t Row = Y + DY;
    std::int32_t Column = 0;
    WrapPosition(Column, Row);
    if (Low >= 0 && High < Cols) {
      Change(Place(Low, Row), Count);
      continue;
    }
    for (std::int32_t Across2 = Low; Across2 <= High; ++Across2) {
      Change(Place(Cells_.FoldedColumns()[Across2], Row), 1);
    }
  }
}

void TWorld::RegisterInTurn(std::int32_t Index, std::size_t Cell) {
  const TAgent& Agent = Agents_[static_cast<std::size_t>(Index)];
  const std::uint8_t Before = Cells_.Marks()[Cell];
  const std::int32_t Resident = Cells_.Residents()[Cell];
  Cells_.Register(Cells_.All()[Cell], Agent.Group, Index);
  // The agent registered here until now stands here unregistered.
  if (Before != 0 && Resident != Index) Note(static_cast<std::uint32_t>(Resident));
  Retally(Cell, Agent.GridX, Agent.GridY, Before, Cells_.Marks()[Cell]);
}

void TWorld::RegisterLoneAgents() {
  // How many agents stand on each cell: none, one, or more.
  TallyScratch_.assign(Cells_.All().size(), 0);
  std::uint8_t* const Standing = TallyScratch_.data();
  Places_.resize(Agents_.size());
  for (std::size_t Index = 0; Index < Agents_.size(); ++Index) {
    const TAgent& Agent = Agents_[Index];
    const std::size_t Cell = Cells_.IndexOf(Agent.GridX, Agent.GridY);
    Places_[Index] = TTurn::Of(static_cast<std::uint32_t>(Cell),
                               static_cast<std::uint8_t>(Agent.Group + 1), Agent.GridY);
    std::uint8_t& Here = Standing[Cell];
    Here = static_cast<std::uint8_t>(Here + (Here < 2 ? 1 : 0));
  }
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t* const Residents = Cells_.Residents();
  for (std::size_t Index = 0; Index < Agents_.size(); ++Index) {
    const TTurn Place{Places_[Index]};
    const auto Named = static_cast<std::int32_t>(Index);
    // The cell is occupied by the agent's group already: only the name it holds changes.
    if (Standing[Place.Cell()] == 1 && Marks[Place.Cell()] == Place.Own() &&
        Residents[Place.Cell()] != Named)
      Cells_.Name(Place.Cell(), Named);
  }
}

bool TWorld::ContentOnCell(std::size_t At, std::uint8_t Mark) const {
  // The tallies take in the cell itself.
  const std::int32_t Same = Tallies_[Mark * PlaneSize_ + At] - 1;
  const std::int32_t Occupied = KeepOccupiedTally_ ? Tallies_[At] - 1 : Same;
  return (*Judge_)(Same, Occupied - Same, Mark - 1);
}

void TWorld::NoteDiscontentAround(std::int32_t X, std::int32_t Y, std::uint8_t Mark) {
  // The marks of the planes, not the grid's: a move changes both of its cells' marks at once,
  // and the second one's counts only after this. Each of these marks was counted already.
  const std::uint8_t* const Marks = Tallies_.data() + MarksPlane_;
  const std::int32_t* const Residents = Cells_.Residents();
  ForEachNeighbour(X, Y, [&](std::int32_t NX, std::int32_t NY) {
    const std::size_t Index = Cells_.IndexOf(NX, NY);
    const std::size_t At = PaddedOf(Index, NY);
    const std::uint8_t Here = Marks[At];
    if (Here == 0 || (Mark != 0 && Here != Mark)) return;
    if (!ContentOnCell(At, Here)) Note(static_cast<std::uint32_t>(Residents[Index]));
  });
}

void TWorld::EvaluateVariants(const TThresholds& Thresholds) {
  const time_step::TVariantJudge IsContent(Model_, Thresholds);
  const std::int32_t Cols = ColCount();
  const std::int32_t Rows = RowCount();
  std::vector<TCell>& All = Cells_.All();
  const std::uint8_t* const Marks = Cells_.Marks();
  const std::int32_t* const Residents = Cells_.Residents();
  std::uint8_t* const Verdicts = BeginVerdicts();
  for (std::int32_t Y = 0; Y < Rows; ++Y) {
    PollStop();
    for (std::int32_t X = 0; X < Cols; ++X) {
      const std::size_t Index = Cells_.IndexOf(X, Y);
      const std::uint8_t Own = Marks[Index];
      if (Own == 0) continue;
      std::int32_t Same = 0;
      std::int32_t Occupied = 0;
      CountVariants(X, Y, Own, Same, Occupied);
      TCell& Cell = All[Index];
      Cell.SameCount = Same;
      Cell.OtherCount = Occupied - Same;
      // Only the agent the cell names is judged; other sharers keep their verdict.
      Verdicts[static_cast<std::size_t>(Residents[Index])] =
          IsContent(Same, Occupied - Same, Own - 1);
    }
  }
  ApplyVerdicts();
}

void TWorld::ClearWorld() {
  StepCount_ = 0;
  JumpCount_ = DriftCount_ = 0;
  Agents_ = std::vector<TAgent>();
  Cells_.Clear();
}

void TWorld::FindNearestCenterDistance() {
  NearestCenterDistance_ = std::numeric_limits<std::int32_t>::max();
  std::int32_t Farthest = std::numeric_limits<std::int32_t>::min();
  for (const TCell& Cell : Cells_.All()) {
    NearestCenterDistance_ = std::min(NearestCenterDistance_, Cell.CenterDistance);
    Farthest = std::max(Farthest, Cell.CenterDistance);
  }
  AllAtNearestCenter_ = Farthest == NearestCenterDistance_;
}

void TWorld::RestoreState(std::span<const TCell> Cells, std::span<const TAgent> Agents,
                          std::int64_t StepCount, std::int64_t JumpCount, std::int64_t DriftCount) {
  if (Cells.size() != Cells_.All().size()) {
    Reject("a kept state of " + std::to_string(Cells.size()) + " cells does not fit a grid of " +
           std::to_string(Cells_.All().size()));
  }
  // Through the grid, so that its compact copies follow.
  for (std::size_t I = 0; I < Cells.size(); ++I) Cells_.Replace(I, Cells[I]);
  Agents_.assign(Agents.begin(), Agents.end());
  StepCount_ = StepCount;
  JumpCount_ = JumpCount;
  DriftCount_ = DriftCount;
  // The cells carry the centres; the distances to them follow from those.
  FindNearestCenterDistance();
}

std::int32_t TWorld::PutAgent(std::int32_t Group, std::int32_t X, std::int32_t Y, bool Content) {
  if (Group < 0 || Group >= Model_.Groups) {
    Reject("group must be 0 to " + std::to_string(Model_.Groups - 1) + " (got " +
           std::to_string(Group) + ")");
  }
  TAgent Agent;
  Agent.GridX = X;
  Agent.GridY = Y;
  Agent.Group = Group;
  Agent.Content = Content;
  Agent.PixelX = PixelOf(X);
  Agent.PixelY = PixelOf(Y);
  Agent.Radius = AgentRadius_;
  Agents_.push_back(Agent);
  const auto Index = static_cast<std::int32_t>(Agents_.size() - 1);
  Cells_.Register(Cells_[X][Y], Group, Index);
  return Index;
}

void TWorld::SetContent(std::int32_t Index, bool Content) {
  Agents_.at(static_cast<std::size_t>(Index)).Content = Content;
  // Random order's kept verdicts no longer hold.
  TalliedChanges_ = ~std::uint64_t{0};
}

void TWorld::SetOccupied(std::int32_t X, std::int32_t Y, bool Occupied) {
  Cells_.SetOccupied(Cells_[X][Y], Occupied);
}

std::int64_t EstimateWorldBytes(std::int64_t AgentCount, std::int32_t CellSize,
                                std::int32_t AreaWidth, std::int32_t AreaHeight,
                                const TModel& Model) {
  if (!Accepted(CellSize, AreaWidth, AreaHeight)) return 0;
  const std::int64_t Cols = settings::CellsPerSide(AreaWidth, CellSize);
  const std::int64_t Rows = settings::CellsPerSide(AreaHeight, CellSize);
  const std::int64_t Cells = Cols * Rows;
  const std::int64_t Agents = AgentCount > 0 ? AgentCount : 0;
  std::int64_t Bytes =
      static_cast<std::int64_t>(sizeof(TWorld)) +
      Cells * (static_cast<std::int64_t>(sizeof(TCell)) + TGrid::kCopyBytesPerCell) +
      TGrid::kMarksSlack +
      Agents * (static_cast<std::int64_t>(sizeof(TAgent)) + TWorld::kStepBytesPerAgent);
  if (Model.Activation == acRandomOrder) {
    // The kept counts (a plane for the occupied cells, one a group and one of the marks, each
    // with a border of R cells, and a word to spare) and their filling's scratch: the marks
    // with a border of 2R and the rows' sums.
    const std::int64_t Border = 2 * std::int64_t{Model.NeighbourhoodRadius};
    const std::int64_t Plane = (Cols + 2 * Border) * (Rows + Border);
    // The lists of rechecks and resets each keep a place to spare.
    Bytes += Agents * TWorld::kRandomOrderBytesPerAgent + TTurnQueue::BytesFor(Agents) +
             2 * static_cast<std::int64_t>(sizeof(std::uint32_t)) + (Model.Groups + 2) * Plane +
             static_cast<std::int64_t>(sizeof(std::uint64_t)) +
             2 * (Cols + 2 * Border) * (Rows + 2 * Border);
  }
  return Bytes;
}

std::int64_t TWorld::HeldBytes() const {
  return static_cast<std::int64_t>(sizeof(TWorld)) + Cells_.HeldBytes() +
         static_cast<std::int64_t>(
             Agents_.capacity() * sizeof(TAgent) + Verdicts_.capacity() + Tallies_.capacity() +
             TallyScratch_.capacity() + Places_.capacity() * sizeof(std::uint64_t) +
             (Rechecks_.capacity() + Resets_.capacity()) * sizeof(std::uint32_t) +
             Flags_.capacity()) +
         Waiting_.HeldBytes();
}

}  // namespace enclave
