#pragma once

#include <cstddef>

// The fixed numbers of the rule that places, moves and judges the agents. What a user may choose
// (agents, cell size, centres, threshold) is in Settings.h, with its limits and defaults; these
// numbers are the same for every world.
namespace enclave::world_rules {

// Setup's tries for a free cell per agent; after the last, the agent shares the cell it hit.
inline constexpr int kPlaceTries = 1000;
// A discontented agent's tries for a free cell; after the last, it shares the cell it hit.
inline constexpr int kMoveTries = 100;
// A contented agent's tries for a free cell nearer a centre; fewer, as it need not move at all.
inline constexpr int kDriftTries = 10;
// A heading is RandomBetween(-kMaxStep, kMaxStep) per axis, so it reaches -10 .. 11 cells.
inline constexpr int kMaxStep = 10;
// Every cell's distance without centres: all are equal, so no cell is nearer and nobody drifts.
inline constexpr int kNoCenterDistance = 1;
// Where the ten-centre search for the nearest centre starts; a cell keeps it if all are farther.
inline constexpr int kFarDistance = 10000;
// The grey every cell is filled with, between the black and the white discs of the two groups.
inline constexpr int kCellGray = 180;
// Centres of the ten-centre mode, each drawn on its own, so that two may fall on one cell.
inline constexpr std::size_t kTenCenters = 10;

}  // namespace enclave::world_rules
