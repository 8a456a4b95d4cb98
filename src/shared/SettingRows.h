#pragma once

// Every setting of a world as one row: its option, help, reader, the text it is written back
// as, its CSV column and, for the model's variants, its words on the status line. Both
// programs' command lines, the sweep and its run list, the shard line and the merge's check,
// the summary's grouping, the copied command and the window's comparisons all read these rows,
// so a new setting is a row here, its field in TRunSettings or TModel, and its rule in the
// world.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  bool Area = false;             // the drawing area is a setting (the window's is its own)
};

// The window's form has one threshold slider for every group.
inline constexpr TSettingRules kWindowRules{
    false, {settings::kAgentCountMin, settings::kAgentCountMax}, false, false, false};
inline constexpr TSettingRules kBatchRules{
    true, {settings::kAgentCountMin, settings::kBatchAgentCountMax}, true, true, true};

// One setting.
struct TSettingRow {
  std::string_view Option;     // "--agents"
  std::string_view ValueName;  // "N"
  // Its CSV columns, comma-separated when it has several ("area_width,area_height").
  std::string_view Columns;
  // What a list of changed settings calls it; empty for one the window does not compare,
  // since it takes effect without a new setup.
  std::string_view Word;
  // A variant of the model: its columns follow the measures; commands, shard lines and the
  // status line name it only when it is not at its default, so the classic rule reads as it
  // always has.
  bool Variant = false;
  bool BatchOnly = false;  // offered only where TSettingRules::Area holds
  // A plot's axis title for it, and a line's name for one of its values, {} standing for the
  // value as the CSV writes it (its columns joined by 'x').
  std::string_view Title;
  std::string_view Legend;
  std::string (*Help)(const TSettingRules& Rules);
  // The values Text gives, or TUsageError naming Spelling.
  TSettingValues (*Read)(std::string_view Spelling, std::string_view Text,
                         const TSettingRules& Rules);
  // The setting of Settings as the option reads it back.
  std::string (*Text)(const TRunSettings& Settings);
  // Its CSV fields, comma-separated as Columns are.
  void (*Write)(std::string& Out, const TRunSettings& Settings);
  // For a variant, the status line's words for it ("radius 2").
  std::string (*Note)(const TRunSettings& Settings);
  // For a variant, how the window's Model dock offers it: its label and tooltip, and a whole
  // number within Limits (when Hi > Lo), one of Choices, or else text the row reads.
  std::string_view Label{};
  std::string_view ToolTip{};
  TWholeLimits Limits{};
  std::vector<std::string_view> Choices{};
};

// Every setting, in the order of the options' help, the sweep's nesting (the first varies
// slowest) and the CSV's setting columns.
const std::vector<TSettingRow>& SettingRows();
// The place of Option's row in SettingRows(); the row must exist.
std::size_t RowOf(std::string_view Option);

// The option rows of the settings Rules offers, storing into Into.
TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules);

// What the rows cannot check alone, once the whole command line is read: shares and
// per-group thresholds must give one value per group. Without --groups the number of groups
// is the number they give, which must then be the same for all. Throws TUsageError naming the
// option.
void ResolveSettings(TSettingsSweep& Settings, const TCommandLine& Given);

// The options that rebuild Settings, each " --option value", variants only when not at their
// default: the copied command's settings.
std::string SettingsOptionText(const TRunSettings& Settings);
// The options that rebuild every value of Sweep in its order, as SettingsOptionText writes
// them, lists comma-separated and evenly rising whole numbers as ranges: the shard line's.
std::string SweepOptionText(const TSettingsSweep& Sweep);

// The settings, by their row, in which A and B differ, among those with a Word.
std::vector<const TSettingRow*> ChangedSettings(const TRunSettings& A, const TRunSettings& B);
// The status line's words for every variant of Settings not at its default.
std::vector<std::string> VariantNotes(const TRunSettings& Settings);

// The seed option, the same in both programs: Into receives the seed.
TOption SeedRow(std::optional<std::uint64_t>& Into);

}  // namespace enclave::options
