#pragma once

// The options that set a world, written once for both programs: --agents, --cell-size,
// --centers, --threshold and the model's variants --groups, --group-shares, --radius and
// --move (and --area, which only enclave-batch offers). Their help lines take limits and
// defaults from the settings header.

#include "Options.h"
#include "RunSettings.h"

namespace enclave::options {

// What a program's setting options accept. The window's form bounds the values more tightly
// than enclave-batch, and takes one value per setting.
struct TSettingRules {
  bool Lists = false;  // a list or a range sweeps the setting
  TWholeLimits AgentCounts;
  bool AnyPercent = false;       // a percentage need not be a whole number of eighths
  bool GroupThresholds = false;  // a threshold may be given for each group (3/8:5/8)
};

// The window's form has one threshold slider for every group.
inline constexpr TSettingRules kWindowRules{
    false, {settings::kAgentCountMin, settings::kAgentCountMax}, false, false};
inline constexpr TSettingRules kBatchRules{
    true, {settings::kAgentCountMin, settings::kBatchAgentCountMax}, true, true};

// The rows for --agents, --cell-size, --centers, --threshold, --groups, --group-shares,
// --radius and --move, storing into Into.
TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules);

// What the rows cannot check alone, once the whole command line is read: shares and
// per-group thresholds must give one value per group. Without --groups the number of groups
// is the number they give, which must then be the same for all. Throws TUsageError naming the
// option.
void ResolveSettings(TSettingsSweep& Settings, const TCommandLine& Given);

// The row for --area: drawing areas WIDTHxHEIGHT, one or a list.
TOption AreaOption(std::vector<TArea>& Into);

}  // namespace enclave::options
