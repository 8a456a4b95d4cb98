#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Numeric.h"

// The settings a world is built and stepped with: their limits and defaults, in one place for
// the window, the batch runner and the world. The window's form description holds the same
// values (a test checks that they agree).
namespace enclave {

// Where a world has its centres: none, one in the middle of the grid, or ten at random.
enum TCenterMode { cmNoCenter, cmOneCenter, cmTenCenters };

// Where a discontented agent looks for a free cell: by headings of up to about ten cells from
// where it stands, or anywhere on the grid.
enum TMoveMode { mmNearby, mmAnywhere };

// How a step activates the agents: the three passes over all of them (move, judge, drift), or
// each agent once in a fresh random order, judging its neighbourhood as it stands at that
// moment and moving at once when discontented.
enum TActivation { acPasses, acRandomOrder };

// Whether the grid wraps round as a torus, or stops at its edges, where cells have fewer
// neighbours and a move off the grid fails.
enum TEdges { edWrap, edBounded };

// Which cells within the radius are neighbours: the square around a cell (Chebyshev distance,
// Moore) or the diamond (Manhattan distance, von Neumann).
enum TNeighbourhood { nbMoore, nbVonNeumann };

// The model's variants of the rule. The defaults are the classic rule: two groups of equal
// expected size, the eight neighbours around a cell, and moves to a nearby cell.
struct TModel {
  std::int32_t Groups = 2;  // kGroupsMin .. kGroupsMax
  // The expected share of each group at setup, one relative weight per group, each positive
  // (70:30 and 7:3 are the same); empty for equal shares.
  std::vector<double> GroupShares{};
  // In cells: an agent's neighbours are the (2 NeighbourhoodRadius + 1)^2 - 1 cells around
  // its own (its disc's radius in pixels is TAgent::Radius).
  std::int32_t NeighbourhoodRadius = 1;
  TMoveMode Move = mmNearby;
  TActivation Activation = acPasses;
  // Content as at least this many same-group neighbours instead of a share: one for every
  // group or one per group; empty to judge by the threshold's share.
  std::vector<std::int32_t> MinAlike{};
  TEdges Edges = edWrap;
  TNeighbourhood Neighbourhood = nbMoore;
  // The agents as a share of the cells, Round(Density x cells), instead of the count given;
  // 0 for the count given.
  double Density = 0;
  // Agents whose same-group share (percent) is above this are discontented too.
  double UpperPercent = 100;
  // Whether every variant of the rule is the classic one, which the step's fastest passes
  // serve (groups, shares, radius and move mode aside).
  bool ClassicRule() const {
    return Activation == acPasses && MinAlike.empty() && Edges == edWrap &&
           Neighbourhood == nbMoore && UpperPercent >= 100;
  }
  bool operator==(const TModel&) const = default;
};

// The tolerance thresholds in percent an agent's same-group share is judged against: one for
// every group, or one for each group, Percent(g) judging the agents of group g.
class TThresholds {
 public:
  static constexpr std::int32_t kMostGroups = 5;  // settings::kGroupsMax

  // 3/8 (37.5 %) for every group.
  TThresholds() = default;
  // A threshold for every group: a plain number of percent is one, as the form's slider gives.
  TThresholds(double Every) : Count_(1) {
    Percents_[0] = Every;
  }  // NOLINT(google-explicit-constructor)
  // One threshold per group, from group 0; a list of one is the threshold of every group.
  // Throws std::invalid_argument for none or more than kMostGroups.
  static TThresholds PerGroup(const std::vector<double>& Percents);

  bool IsPerGroup() const { return Count_ > 1; }
  // The values given: one (every group's) or one per group.
  std::int32_t Count() const { return Count_; }
  double operator[](std::int32_t Index) const { return Percents_[static_cast<std::size_t>(Index)]; }
  // The threshold that judges the agents of Group.
  double For(std::int32_t Group) const { return IsPerGroup() ? (*this)[Group] : Percents_[0]; }
  std::vector<double> Values() const { return {Percents_.begin(), Percents_.begin() + Count_}; }
  bool operator==(const TThresholds& Other) const {
    return Count_ == Other.Count_ &&
           std::equal(Percents_.begin(), Percents_.begin() + Count_, Other.Percents_.begin());
  }

 private:
  std::array<double, kMostGroups> Percents_{37.5};
  std::int32_t Count_ = 1;
};

}  // namespace enclave

namespace enclave::settings {

// Agents placed by a setup. The window's up-down holds 16-bit positions and stops at 10000.
inline constexpr std::int32_t kAgentCountMin = 1;
inline constexpr std::int32_t kAgentCountMax = 10000;
inline constexpr std::int32_t kAgentCountDefault = 1200;
inline constexpr std::int32_t kAgentCountIncrement = 100;  // one arrow press

inline constexpr TCenterMode kCenterModeDefault = cmNoCenter;

// Side of a cell in pixels; it fixes the number of cells on the drawing area.
inline constexpr std::int32_t kCellSizeMin = 2;
inline constexpr std::int32_t kCellSizeMax = 20;
inline constexpr std::int32_t kCellSizeDefault = 10;

// enclave-batch's worlds, which no up-down control bounds: the memory check refuses those that
// would not fit.
inline constexpr std::int32_t kBatchAgentCountMax = 10'000'000;
inline constexpr std::int32_t kAreaSideMax = 100'000;  // pixels

// The drawing area the window offers.
inline constexpr std::int32_t kAreaWidthDefault = 404;   // pixels
inline constexpr std::int32_t kAreaHeightDefault = 404;  // pixels

// The tolerance threshold, in eighths of an agent's occupied neighbours.
inline constexpr std::int32_t kThresholdEighthsMin = 0;
inline constexpr std::int32_t kThresholdEighthsMax = 8;
inline constexpr std::int32_t kThresholdEighthsDefault = 3;
inline constexpr double kPercentPerEighth = 12.5;
static_assert(kThresholdEighthsDefault * kPercentPerEighth == 37.5, "TThresholds' default");

// The threshold in percent for a number of eighths: 3 gives 37.5.
inline constexpr double ThresholdPercent(std::int32_t Eighths) {
  return Eighths * kPercentPerEighth;
}

// Groups of agents, each drawn in its own colour.
inline constexpr std::int32_t kGroupsMin = 2;
inline constexpr std::int32_t kGroupsMax = 5;
static_assert(TThresholds::kMostGroups == kGroupsMax);
inline constexpr std::int32_t kGroupsDefault = 2;

// How many cells an agent looks out in each direction: 1 is the eight cells around it.
inline constexpr std::int32_t kRadiusMin = 1;
inline constexpr std::int32_t kRadiusMax = 3;
inline constexpr std::int32_t kRadiusDefault = 1;

inline constexpr TMoveMode kMoveModeDefault = mmNearby;

// At least N alike: none to every cell of the widest neighbourhood.
inline constexpr std::int32_t kMinAlikeMax = (2 * kRadiusMax + 1) * (2 * kRadiusMax + 1) - 1;

// The neighbours of a cell away from any bounded edge, for a radius and shape.
inline constexpr std::int32_t NeighbourCells(std::int32_t Radius, TNeighbourhood Shape) {
  return Shape == nbMoore ? (2 * Radius + 1) * (2 * Radius + 1) - 1 : 2 * Radius * (Radius + 1);
}

// The agents a density gives on a grid of Cells cells.
inline std::int64_t DensityAgents(double Density, std::int64_t Cells) {
  return static_cast<std::int64_t>(std::llround(Density * static_cast<double>(Cells)));
}

// The torus fold moves a position by one grid size at most, and headings reach 11 cells, so
// every side needs at least 12 cells.
inline constexpr std::int32_t kMinCellsPerSide = 12;

// Cells on a side of Area pixels: Round(Area / CellSize).
inline std::int32_t CellsPerSide(std::int32_t Area, std::int32_t CellSize) {
  return Round(static_cast<double>(Area) / CellSize);
}

// The least area side that gives kMinCellsPerSide cells at CellSize: Round(Area / CellSize)
// reaches 12 exactly when Area >= 11.5 * CellSize.
inline constexpr std::int64_t LeastAreaSide(std::int32_t CellSize) {
  return (std::int64_t{2 * kMinCellsPerSide - 1} * CellSize + 1) / 2;
}

}  // namespace enclave::settings
