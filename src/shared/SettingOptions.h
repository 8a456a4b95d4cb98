#pragma once

// The options that set a world, written once for both programs: --agents, --cell-size,
// --centers and --threshold (and --area, which only enclave-batch offers). Their help lines
// take limits and defaults from the settings header.

#include "Options.h"
#include "RunSettings.h"

namespace enclave::options {

// What a program's setting options accept. The window's form bounds the values more tightly
// than enclave-batch, and takes one value per setting.
struct TSettingRules {
  bool Lists = false;  // a list or a range sweeps the setting
  TWholeLimits AgentCounts;
  bool AnyPercent = false;  // a percentage need not be a whole number of eighths
};

inline constexpr TSettingRules kWindowRules{
    false, {settings::kAgentCountMin, settings::kAgentCountMax}, false};
inline constexpr TSettingRules kBatchRules{
    true, {settings::kAgentCountMin, settings::kBatchAgentCountMax}, true};

// The rows for --agents, --cell-size, --centers and --threshold, storing into Into.
TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules);

// The row for --area: drawing areas WIDTHxHEIGHT, one or a list.
TOption AreaOption(std::vector<TArea>& Into);

}  // namespace enclave::options
