#pragma once

// The values a sweep gives one setting, read through its row, for tests that check what a
// command line or a shard line made of a sweep.

#include <string_view>
#include <type_traits>
#include <vector>

#include "RunSettings.h"
#include "SettingRows.h"

namespace enclave::test {

// Of(settings) for each value of Option's row in Sweep, in order.
template <class Getter>
auto SweepValues(const TSettingsSweep& Sweep, std::string_view Option, Getter&& Of) {
  std::vector<std::decay_t<decltype(Of(TRunSettings{}))>> Values;
  Sweep.EachValue(options::RowOf(Option),
                  [&](const TRunSettings& Settings) { Values.push_back(Of(Settings)); });
  return Values;
}

inline std::vector<std::int32_t> AgentCounts(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--agents", [](const TRunSettings& S) { return S.AgentCount; });
}
inline std::vector<std::int32_t> CellSizes(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--cell-size", [](const TRunSettings& S) { return S.CellSize; });
}
inline std::vector<TCenterMode> CenterModes(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--centers", [](const TRunSettings& S) { return S.CenterMode; });
}
inline std::vector<TThresholds> Thresholds(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--threshold", [](const TRunSettings& S) { return S.Thresholds; });
}
// The thresholds of a sweep that gives one for every group.
inline std::vector<double> ThresholdPercents(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--threshold", [](const TRunSettings& S) { return S.Thresholds[0]; });
}
inline std::vector<TArea> Areas(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--area", [](const TRunSettings& S) { return S.Area; });
}
inline std::vector<std::int32_t> GroupCounts(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--groups", [](const TRunSettings& S) { return S.Model.Groups; });
}
inline std::vector<std::vector<double>> GroupShares(const TSettingsSweep& Sweep) {
  return SweepValues(Sweep, "--group-shares",
                     [](const TRunSettings& S) { return S.Model.GroupShares; });
}

}  // namespace enclave::test
