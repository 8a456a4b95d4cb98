/*
 * Builds the command-line rows that set a world: each row pairs a help text with a callback that
 * parses the option's value and stores it in the caller's sweep or list of areas. The callbacks
 * see one option at a time, so agreement between options is checked by ResolveSettings, which has
 * to run after the whole command line is read. The callbacks hold the caller's storage by
 * reference, so that storage must outlive the table.
 */
#include "SettingOptions.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace enclave::options {

namespace {

// One set of limits serves both the help line and the reader of an option, so the range shown is
// the range enforced.
constexpr TWholeLimits kCellSizes{settings::kCellSizeMin, settings::kCellSizeMax};
constexpr TWholeLimits kAreaSides{1, settings::kAreaSideMax};
constexpr TWholeLimits kGroups{settings::kGroupsMin, settings::kGroupsMax};
constexpr TWholeLimits kRadii{settings::kRadiusMin, settings::kRadiusMax};

// The wording follows what the rules accept: kBatchRules gets the first text, with ranges and
// per-group thresholds, and kWindowRules the last, which asks for whole eighths.
std::string ThresholdHelp(const TSettingRules& Rules) {
  const std::string Default = " (default " + std::to_string(settings::kThresholdEighthsDefault) +
                              "/" + std::to_string(settings::kThresholdEighthsMax) + ")";
  const std::string Eighths = "eighths as 3 or 3/8 (" +
                              std::to_string(settings::kThresholdEighthsMin) + " to " +
                              std::to_string(settings::kThresholdEighthsMax) + "), ";
  std::string Help = "share of the own group an agent needs among its occupied neighbours:\n";
  if (Rules.AnyPercent && Rules.GroupThresholds) {
    return Help + Eighths + "or a percentage as 37.5%" + Default +
           ";\nranges are in eighths: 0..8; 3/8:5/8 gives each group its own threshold;\n"
           "k/8 means k x 12.5 % at any --radius";
  }
  if (Rules.AnyPercent)
    return Help + Eighths + "or a percentage as 37.5%" + Default + ";\nranges are in eighths: 0..8";
  return Help + Eighths + "or a percentage that is a whole number\nof eighths as 37.5%" + Default;
}

std::string SharesHelp(const TSettingRules& Rules) {
  return std::string("expected share of each group at setup: one positive number per group\n") +
         "separated by ':' (70:30, or weights as 1:2:1), or equal (default equal)" +
         (Rules.Lists ? ";\na list such as equal,70:30 sweeps them" : "");
}

// The values of a setting that give one value per group, with the option that gave them.
struct TPerGroup {
  std::string_view Name;
  std::vector<std::pair<std::string, std::size_t>> Counts;  // value as text, its count
};

}  // namespace

// Collects the values that give one number per group, then holds their counts against --groups or,
// without it, against each other. Empty entries give no number of groups and are skipped.
void ResolveSettings(TSettingsSweep& Settings, const TCommandLine& Given) {
  TPerGroup Lists[2] = {{"--group-shares", {}}, {"--threshold", {}}};
  for (const std::vector<double>& Shares : Settings.GroupShares) {
    if (!Shares.empty()) Lists[0].Counts.emplace_back(JoinedNumbers(Shares), Shares.size());
  }
  for (const std::vector<double>& Thresholds : Settings.GroupThresholdPercents) {
    if (!Thresholds.empty()) {
      Lists[1].Counts.emplace_back(JoinedNumbers(Thresholds), Thresholds.size());
    }
  }
  const auto Spelling = [&Given](std::string_view Name) {
    const TGiven* One = Given.Find(Name);
    return One ? One->Spelling : std::string(Name);
  };
  const TGiven* Groups = Given.Find("--groups");
  for (const TPerGroup& List : Lists) {
    for (const auto& [Text, Count] : List.Counts) {
      if (Groups) {
        // Every number of groups in the sweep has to match, since each is combined with every
        // list. With --groups 2,3 the shares 1:1:1 pass for 3 but are refused for 2.
        for (std::int64_t K = 0; K < Settings.GroupCounts.Size(); ++K) {
          if (static_cast<std::size_t>(Settings.GroupCounts[K]) == Count) continue;
          throw TUsageError(Spelling(List.Name) + ": " + Text + " gives " + std::to_string(Count) +
                            " values for " + std::to_string(Settings.GroupCounts[K]) + " groups (" +
                            Groups->Spelling + "); give one per group");
        }
        continue;
      }
      // Without --groups, the first list fixes the number of groups.
      const std::size_t Fixed =
          Lists[0].Counts.empty() ? Lists[1].Counts.front().second : Lists[0].Counts.front().second;
      // Shares take precedence over thresholds in fixing the number. Reading the front of the
      // threshold list cannot fail here: if there are no shares, the entry being visited is itself
      // a threshold. Shares 1:2:1 with thresholds 3/8:5/8 fix 3, and the thresholds are then
      // refused for giving 2.
      if (Count != Fixed) {
        throw TUsageError(Spelling(List.Name) + ": " + Text + " gives " + std::to_string(Count) +
                          " values where others give " + std::to_string(Fixed) +
                          "; one number of groups per sweep (see --groups)");
      }
      // Replaces the default number of groups by a sweep of one value. Later entries that agree
      // store the same number again.
      Settings.GroupCounts = TSweep<std::int32_t>(static_cast<std::int32_t>(Fixed));
    }
  }
}

// Rules is copied into the callbacks that need it, as they run after this function has returned.
TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules) {
  const bool Lists = Rules.Lists;
  TOptionTable Table;
  Table.push_back(
      {"--agents", "", "N", RangeHelp("agents", Rules.AgentCounts, settings::kAgentCountDefault),
       [&Into, Rules](const TGiven& Given) {
         // The one whole-number setting here whose limits come from the rules: the two programs
         // allow different largest numbers of agents.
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
         const std::string& Text = Given.Value;
         // An item with ':' gives one threshold per group, unless it is a range with a step.
         std::size_t PerGroup = 0;
         std::size_t Items = 0;
         for (std::size_t Start = 0;;) {
           ++Items;
           const auto Comma = Text.find(',', Start);
           // For the last item Comma is npos, and substr cuts the oversized length at the end of
           // the text. The text 3/8:5/8,4/8:4/8 gives two items, both per group, while 0..8:2 is a
           // range and counts as none.
           const std::string_view Item = std::string_view(Text).substr(Start, Comma - Start);
           if (Item.find(':') != Item.npos && Item.find("..") == Item.npos) ++PerGroup;
           if (Comma == std::string::npos) break;
           Start = Comma + 1;
         }
         if (PerGroup == 0) {
           Into.ThresholdPercents =
               ReadThresholdSweep(Given.Spelling, Text, Rules.Lists, Rules.AnyPercent);
           // One empty entry stands for no per-group thresholds; ResolveSettings passes over it.
           Into.GroupThresholdPercents = {{}};
           return;
         }
         if (!Rules.GroupThresholds) {
           Fail(Given.Spelling, "takes one threshold for every group here, got", Text,
                "one threshold: eighths 0 to 8 (3 or 3/8) or a percentage that is a whole "
                "number of eighths (37.5%)");
         }
         // A single threshold among per-group ones would stand for a number of groups not
         // known here.
         if (PerGroup != Items) {
           // For example 3,3/8:5/8 has two items of which one is per group.
           Fail(Given.Spelling, "mixes one threshold for all groups with one per group, got", Text,
                "one kind in one sweep: 3,4 or 3/8:5/8,4/8:4/8");
         }
         Into.GroupThresholdPercents =
             ReadGroupThresholdSweep(Given.Spelling, Text, Rules.Lists, Rules.AnyPercent);
         // The common threshold goes back to a single default value, so that it adds no values of
         // its own beside the per-group ones.
         Into.ThresholdPercents =
             TSweep<double>(settings::ThresholdPercent(settings::kThresholdEighthsDefault));
       }});
  Table.push_back({"--groups", "", "N",
                   RangeHelp("groups of agents", kGroups, settings::kGroupsDefault) +
                       ", each in its own colour",
                   [&Into, Lists](const TGiven& Given) {
                     Into.GroupCounts = ReadWholeSweep(Given.Spelling, Given.Value, kGroups,
                                                       settings::kGroupsDefault, Lists);
                   }});
  Table.push_back(
      {"--group-shares", "", "S", SharesHelp(Rules), [&Into, Lists](const TGiven& Given) {
         Into.GroupShares = ReadGroupShares(Given.Spelling, Given.Value, Lists);
       }});
  Table.push_back(
      {"--radius", "", "R",
       RangeHelp("cells an agent looks out in each direction", kRadii, settings::kRadiusDefault) +
           ":\nits neighbours are the (2R+1)^2-1 cells around it, 8, 24 or 48",
       [&Into, Lists](const TGiven& Given) {
         Into.Radii =
             ReadWholeSweep(Given.Spelling, Given.Value, kRadii, settings::kRadiusDefault, Lists);
       }});
  Table.push_back(
      {"--move", "", "MODE",
       "where a discontented agent moves: nearby (a free cell up to about ten\ncells away) or "
       "anywhere (a free cell anywhere on the grid) (default " +
           std::string(MoveName(settings::kMoveModeDefault)) + ")",
       [&Into, Lists](const TGiven& Given) {
         Into.MoveModes = ReadMoveModes(Given.Spelling, Given.Value, Lists);
       }});
  return Table;
}

// Items are read into a local list that replaces Into only once all of them have been accepted.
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
              // An empty item, as after a trailing comma, has no 'x' and ends here too. The code
              // below relies on Fail not returning, because Cross is used as a position.
              if (Cross == std::string_view::npos)
                Fail(Given.Spelling, "malformed value", Item, Accepts);
              const auto Side = [&](std::string_view Part) {
                return static_cast<std::int32_t>(
                    ReadWhole(Given.Spelling, Part, kAreaSides, Accepts, Item));
              };
              // Braces evaluate their parts from left to right, so a bad width is reported before
              // a bad height.
              Areas.push_back({Side(Item.substr(0, Cross)), Side(Item.substr(Cross + 1))});
              if (Comma == std::string_view::npos) break;
              Rest.remove_prefix(Comma + 1);
            }
            Into = std::move(Areas);
          }};
}

}  // namespace enclave::options
