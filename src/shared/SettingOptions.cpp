#include "SettingOptions.h"

#include <string>
#include <string_view>

namespace enclave::options {

namespace {

constexpr TWholeLimits kCellSizes{settings::kCellSizeMin, settings::kCellSizeMax};
constexpr TWholeLimits kAreaSides{1, settings::kAreaSideMax};

std::string ThresholdHelp(const TSettingRules& Rules) {
  const std::string Default = " (default " + std::to_string(settings::kThresholdEighthsDefault) +
                              "/" + std::to_string(settings::kThresholdEighthsMax) + ")";
  const std::string Eighths = "eighths as 3 or 3/8 (" +
                              std::to_string(settings::kThresholdEighthsMin) + " to " +
                              std::to_string(settings::kThresholdEighthsMax) + "), ";
  std::string Help = "share of the own group an agent needs among its occupied neighbours:\n";
  if (Rules.AnyPercent)
    return Help + Eighths + "or a percentage as 37.5%" + Default + ";\nranges are in eighths: 0..8";
  return Help + Eighths + "or a percentage that is a whole number\nof eighths as 37.5%" + Default;
}

}  // namespace

TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules) {
  const bool Lists = Rules.Lists;
  TOptionTable Table;
  Table.push_back(
      {"--agents", "", "N", RangeHelp("agents", Rules.AgentCounts, settings::kAgentCountDefault),
       [&Into, Rules](const TGiven& Given) {
         Into.AgentCounts = ReadWholeSweep(Given.Spelling, Given.Value, Rules.AgentCounts,
                                           settings::kAgentCountDefault, Rules.Lists);
       }});
  Table.push_back({"--cell-size", "", "N",
                   RangeHelp("cell side in pixels", kCellSizes, settings::kCellSizeDefault),
                   [&Into, Lists](const TGiven& Given) {
                     Into.CellSizes = ReadWholeSweep(Given.Spelling, Given.Value, kCellSizes,
                                                     settings::kCellSizeDefault, Lists);
                   }});
  Table.push_back(
      {"--centers", "", "MODE",
       "none, one or ten (default " + std::string(CenterName(settings::kCenterModeDefault)) + ")",
       [&Into, Lists](const TGiven& Given) {
         Into.CenterModes = ReadCenterModes(Given.Spelling, Given.Value, Lists);
       }});
  Table.push_back(
      {"--threshold", "", "T", ThresholdHelp(Rules), [&Into, Rules](const TGiven& Given) {
         Into.ThresholdPercents =
             ReadThresholdSweep(Given.Spelling, Given.Value, Rules.Lists, Rules.AnyPercent);
       }});
  return Table;
}

TOption AreaOption(std::vector<TArea>& Into) {
  const std::string Sides = std::to_string(kAreaSides.Lo) + " to " + std::to_string(kAreaSides.Hi);
  const std::string Default = std::to_string(settings::kAreaWidthDefault) + "x" +
                              std::to_string(settings::kAreaHeightDefault);
  return {"--area", "", "WxH",
          "drawing area in pixels, " + Sides + " each (default " + Default + ")",
          [&Into, Sides](const TGiven& Given) {
            const std::string Accepts = "WIDTHxHEIGHT in pixels, each " + Sides +
                                        " (404x404), or a list of them (404x404,808x404)";
            std::vector<TArea> Areas;
            std::string_view Rest = Given.Value;
            for (;;) {
              const auto Comma = Rest.find(',');
              const std::string_view Item = Rest.substr(0, Comma);
              const auto Cross = Item.find('x');
              if (Cross == std::string_view::npos)
                Fail(Given.Spelling, "malformed value", Item, Accepts);
              const auto Side = [&](std::string_view Part) {
                return static_cast<std::int32_t>(
                    ReadWhole(Given.Spelling, Part, kAreaSides, Accepts, Item));
              };
              Areas.push_back({Side(Item.substr(0, Cross)), Side(Item.substr(Cross + 1))});
              if (Comma == std::string_view::npos) break;
              Rest.remove_prefix(Comma + 1);
            }
            Into = std::move(Areas);
          }};
}

}  // namespace enclave::options
