#pragma once

// The settings a world is built and run with, as one type for the window's form, both
// programs' command lines, the exported run and the batch runner. Defaults come from the
// settings header, so a setting left alone means the same everywhere.

#include <cstdint>
#include <vector>

#include "Options.h"
#include "Settings.h"

namespace enclave {

// The drawing area a world's grid is sized for.
struct TArea {
  std::int32_t Width = settings::kAreaWidthDefault;    // pixels
  std::int32_t Height = settings::kAreaHeightDefault;  // pixels
  bool operator==(const TArea&) const = default;
};

// One world's settings.
struct TRunSettings {
  std::int32_t AgentCount = settings::kAgentCountDefault;
  std::int32_t CellSize = settings::kCellSizeDefault;  // pixels
  TCenterMode CenterMode = settings::kCenterModeDefault;
  // The threshold of every group, unless GroupThresholdPercents gives one per group.
  double ThresholdPercent = settings::ThresholdPercent(settings::kThresholdEighthsDefault);
  TArea Area;
  TModel Model{};  // groups, their shares, radius and move mode
  // One threshold per group, each judging the agents of its own group; empty: ThresholdPercent
  // judges every group.
  std::vector<double> GroupThresholdPercents{};
  bool operator==(const TRunSettings&) const = default;
};

// One world of a sweep: its place in the output, its seed and its settings.
struct TRunSpec {
  std::int64_t Id = 0;         // position in the whole sweep's output, from 0
  std::int64_t Replicate = 0;  // k of the replicates, from 0
  std::uint64_t Seed = 0;      // base seed + Replicate, modulo 2^64
  TRunSettings Settings;
  bool operator==(const TRunSpec&) const = default;
};

// Every value each setting takes in a sweep; one value each by default, the defaults.
struct TSettingsSweep {
  options::TSweep<std::int32_t> AgentCounts{settings::kAgentCountDefault};
  options::TSweep<std::int32_t> CellSizes{settings::kCellSizeDefault};
  std::vector<TCenterMode> CenterModes{settings::kCenterModeDefault};
  options::TSweep<double> ThresholdPercents{
      settings::ThresholdPercent(settings::kThresholdEighthsDefault)};
  // Thresholds with one per group; {{}} when every group has the same (ThresholdPercents).
  // Only one of the two sweeps has more than one value.
  std::vector<std::vector<double>> GroupThresholdPercents{{}};
  std::vector<TArea> Areas{TArea{}};
  options::TSweep<std::int32_t> GroupCounts{settings::kGroupsDefault};
  std::vector<std::vector<double>> GroupShares{{}};  // each one weight per group; {}: equal
  options::TSweep<std::int32_t> Radii{settings::kRadiusDefault};
  std::vector<TMoveMode> MoveModes{settings::kMoveModeDefault};

  // Combinations of the settings' values.
  std::int64_t Combinations() const {
    return AgentCounts.Size() * CellSizes.Size() * static_cast<std::int64_t>(CenterModes.size()) *
           ThresholdPercents.Size() * static_cast<std::int64_t>(GroupThresholdPercents.size()) *
           static_cast<std::int64_t>(Areas.size()) * GroupCounts.Size() *
           static_cast<std::int64_t>(GroupShares.size()) * Radii.Size() *
           static_cast<std::int64_t>(MoveModes.size());
  }
  // The first value of every setting: the run of a program that takes one value each.
  TRunSettings First() const {
    return {AgentCounts[0],
            CellSizes[0],
            CenterModes.front(),
            ThresholdPercents[0],
            Areas.front(),
            TModel{GroupCounts[0], GroupShares.front(), Radii[0], MoveModes.front()},
            GroupThresholdPercents.front()};
  }
};

}  // namespace enclave
