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
  double ThresholdPercent = settings::ThresholdPercent(settings::kThresholdEighthsDefault);
  TArea Area;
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
  std::vector<TArea> Areas{TArea{}};

  // Combinations of the settings' values.
  std::int64_t Combinations() const {
    return AgentCounts.Size() * CellSizes.Size() * static_cast<std::int64_t>(CenterModes.size()) *
           ThresholdPercents.Size() * static_cast<std::int64_t>(Areas.size());
  }
  // The first value of every setting: the run of a program that takes one value each.
  TRunSettings First() const {
    return {AgentCounts[0], CellSizes[0], CenterModes.front(), ThresholdPercents[0], Areas.front()};
  }
};

}  // namespace enclave
