/*
 * Keeps one table with a row for each setting of a run and derives the rest from it: the
 * command-line options, the text of a run or sweep, and the lists of settings that changed. A
 * row's Read turns option text into TSettingValues, whose Put writes the value at an index into a
 * TRunSettings. TSettingsSweep holds one TSettingValues per row in the table's order, so a row's
 * place is the key that ties the two together. Once the command line is read, ResolveSettings
 * checks the rules that span several rows and settles the number of groups; after that,
 * Combination turns an index into the settings of one run.
 */
#include "SettingRows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <utility>

namespace enclave::options {

namespace {

// Shared by the help texts and the readers, so that both state the same range.
constexpr TWholeLimits kCellSizes{settings::kCellSizeMin, settings::kCellSizeMax};
constexpr TWholeLimits kAreaSides{1, settings::kAreaSideMax};
constexpr TWholeLimits kGroups{settings::kGroupsMin, settings::kGroupsMax};
constexpr TWholeLimits kRadii{settings::kRadiusMin, settings::kRadiusMax};

// The values of a list, each put into a run's settings by Set.
template <class T, class Setter>
TSettingValues ListValues(std::vector<T> List, Setter Set) {
  // Size must be taken before the list is moved into Put. Put owns the list from then on and does
  // not check its index, which must lie in 0 .. Size - 1.
  TSettingValues Values;
  Values.Size = static_cast<std::int64_t>(List.size());
  Values.Put = [List = std::move(List), Set](std::int64_t Index, TRunSettings& Into) {
    Set(Into, List[static_cast<std::size_t>(Index)]);
  };
  return Values;
}

// The counterpart of ListValues for whole-number settings: the sweep itself is kept and asked for
// the value at an index, so a range need not be spelled out as a list. Its size too is read before
// the move.
template <class Setter>
TSettingValues SweepValues(TSweep<std::int32_t> Sweep, Setter Set) {
  TSettingValues Values;
  Values.Size = Sweep.Size();
  Values.Put = [Sweep = std::move(Sweep), Set](std::int64_t Index, TRunSettings& Into) {
    Set(Into, Sweep[Index]);
  };
  return Values;
}

std::string Number(std::int64_t Value) { return std::to_string(Value); }

// A percentage as --threshold reads it back: fixed-point digits that read as the same value.
std::string PercentText(double Percent) {
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  // Fixed notation avoids an exponent but can be long: the smallest positive double takes 326
  // characters, so 400 hold any value.
  std::array<char, 400> Buffer;
  const auto End =
      std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Percent, std::chars_format::fixed)
          .ptr;
  return std::string(Buffer.data(), End) + "%";
}

// A threshold as a person writes it: eighths when it is a whole number of them, else percent.
std::string ThresholdText(double Percent) {
  // 37.5 divided by 12.5 is exactly 3 and becomes 3/8, while 40 gives 3.2 and is written as 40%.
  // Whole numbers of eighths outside the accepted range are written as percentages too.
  const double Eighths = Percent / settings::kPercentPerEighth;
  if (Eighths == std::floor(Eighths) && Eighths >= settings::kThresholdEighthsMin &&
      Eighths <= settings::kThresholdEighthsMax) {
    return Number(static_cast<std::int64_t>(Eighths)) + "/8";
  }
  return PercentText(Percent);
}

// Serves as the Help callback of the --threshold row. Ranges are mentioned when any percentage is
// taken, and the form with ':' only when thresholds per group are taken as well.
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

// Joins the thresholds with ':' in the form --threshold takes: 37.5 and 62.5 give 3/8:5/8.
std::string ThresholdsText(const TRunSettings& Settings) {
  std::string Out;
  for (std::int32_t G = 0; G < Settings.Thresholds.Count(); ++G) {
    if (G > 0) Out += ':';
    Out += ThresholdText(Settings.Thresholds[G]);
  }
  return Out;
}

// Scans the text once to learn which of the two forms it uses, and only then hands it to the
// reader for that form. Both forms end up as TThresholds, so a single Put function serves either.
TSettingValues ReadThresholds(std::string_view Spelling, std::string_view Text,
                              const TSettingRules& Rules) {
  // An item with ':' gives one threshold per group, unless it is a range with a step.
  std::size_t PerGroup = 0;
  std::size_t Items = 0;
  for (std::size_t Start = 0;;) {
    ++Items;
    const auto Comma = Text.find(',', Start);
    // On the last item Comma is npos and the length is far too large; substr limits it to what is
    // left of the text.
    const std::string_view Item = Text.substr(Start, Comma - Start);
    if (Item.find(':') != Item.npos && Item.find("..") == Item.npos) ++PerGroup;
    if (Comma == std::string_view::npos) break;
    Start = Comma + 1;
  }
  std::vector<TThresholds> List;
  // GroupCounts stays empty on this path, so ResolveSettings finds nothing to compare for a
  // threshold that holds for all groups.
  if (PerGroup == 0) {
    for (const double Percent :
         ReadThresholdSweep(Spelling, Text, Rules.Lists, Rules.AnyPercent).Values()) {
      List.emplace_back(Percent);
    }
    return ListValues(std::move(List),
                      [](TRunSettings& Into, const TThresholds& T) { Into.Thresholds = T; });
  }
  if (!Rules.GroupThresholds) {
    Fail(Spelling, "takes one threshold for every group here, got", Text,
         "one threshold: eighths 0 to 8 (3 or 3/8) or a percentage that is a whole "
         "number of eighths (37.5%)");
  }
  // A single threshold among per-group ones would stand for a number of groups not known here.
  if (PerGroup != Items) {
    Fail(Spelling, "mixes one threshold for all groups with one per group, got", Text,
         "one kind in one sweep: 3,4 or 3/8:5/8,4/8:4/8");
  }
  // Counts and Texts run parallel to List: entry K of each describes value K. ResolveSettings
  // depends on this when it quotes the text of a count that does not fit.
  std::vector<std::int32_t> Counts;
  std::vector<std::string> Texts;
  for (const std::vector<double>& Each :
       ReadGroupThresholdSweep(Spelling, Text, Rules.Lists, Rules.AnyPercent)) {
    List.push_back(TThresholds::PerGroup(Each));
    Counts.push_back(static_cast<std::int32_t>(Each.size()));
    // ThresholdsText reads a whole TRunSettings, so a temporary one carries the thresholds to it.
    TRunSettings Settings;
    Settings.Thresholds = List.back();
    Texts.push_back(ThresholdsText(Settings));
  }
  TSettingValues Values = ListValues(
      std::move(List), [](TRunSettings& Into, const TThresholds& T) { Into.Thresholds = T; });
  Values.GroupCounts = std::move(Counts);
  Values.GroupTexts = std::move(Texts);
  return Values;
}

// Writes percentages, where ThresholdsText writes eighths: 3/8 comes out as 37.5, to suit the
// column threshold_percent.
void WriteThresholds(std::string& Out, const TRunSettings& Settings) {
  Out += JoinedNumbers(Settings.Thresholds.Values());
}

TSettingValues ReadShares(std::string_view Spelling, std::string_view Text,
                          const TSettingRules& Rules) {
  // The shares of each value are kept together with their count and their text, which
  // ResolveSettings needs to compare them with the other settings. A value without shares has
  // count 0 and fits any number of groups.
  std::vector<std::vector<double>> List = ReadGroupShares(Spelling, Text, Rules.Lists);
  std::vector<std::int32_t> Counts;
  std::vector<std::string> Texts;
  // Counted as given: 1:1:1 names three groups, though its shares are equal.
  for (std::vector<double>& Shares : List) {
    Counts.push_back(static_cast<std::int32_t>(Shares.size()));
    Texts.push_back(SharesText(Shares));
    // Must come after the count and the text are taken, as it works on the vector itself and both
    // have to describe what was typed.
    EqualSharesAsEqual(Shares);
  }
  TSettingValues Values =
      ListValues(std::move(List), [](TRunSettings& Into, const std::vector<double>& Shares) {
        Into.Model.GroupShares = Shares;
      });
  Values.GroupCounts = std::move(Counts);
  Values.GroupTexts = std::move(Texts);
  return Values;
}

// Takes a list whatever the rules say. SettingOptions offers this row only when Rules.Area is set.
TSettingValues ReadArea(std::string_view Spelling, std::string_view Text, const TSettingRules&) {
  const std::string Sides = std::to_string(kAreaSides.Lo) + " to " + std::to_string(kAreaSides.Hi);
  const std::string Accepts =
      "WIDTHxHEIGHT in pixels, each " + Sides + " (404x404), or a list of them (404x404,808x404)";
  std::vector<TArea> Areas;
  std::string_view Rest = Text;
  for (;;) {
    const auto Comma = Rest.find(',');
    const std::string_view Item = Rest.substr(0, Comma);
    const auto Cross = Item.find('x');
    // Also catches an empty item, as in an empty value or after a trailing comma. Fail must not
    // return, since Cross is used as a position below.
    if (Cross == std::string_view::npos) Fail(Spelling, "malformed value", Item, Accepts);
    const auto Side = [&](std::string_view Part) {
      return static_cast<std::int32_t>(ReadWhole(Spelling, Part, kAreaSides, Accepts, Item));
    };
    // The parts of a braced list are evaluated in order, so a bad width is reported before a bad
    // height.
    const TArea Area{Side(Item.substr(0, Cross)), Side(Item.substr(Cross + 1))};
    // Compares the numbers read, not the text of the items.
    if (std::find(Areas.begin(), Areas.end(), Area) != Areas.end()) {
      Fail(Spelling, "value given twice", Item, Accepts);
    }
    Areas.push_back(Area);
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return ListValues(std::move(Areas), [](TRunSettings& Into, TArea Area) { Into.Area = Area; });
}

// The words of a setting that is one of a few named choices, in the order of its enum.
constexpr std::string_view kActivations[] = {"passes", "random"};
constexpr std::string_view kEdges[] = {"wrap", "bounded"};
constexpr std::string_view kNeighbourhoods[] = {"moore", "von-neumann"};
// What --min-alike and --density read for their default: the setting not used.
constexpr std::string_view kNone = "none";

// Reads one or more named choices. A word's index in Words is cast to the enum, so the words must
// follow the enum's values from 0 without a gap; with kEdges, bounded,wrap gives the values 1 and
// 0. The row callbacks that write such a setting use the same arrays the other way round.
template <class Enum, std::size_t N>
std::vector<Enum> ReadChoices(std::string_view Spelling, std::string_view Text, bool Lists,
                              const std::string_view (&Words)[N]) {
  std::string Accepts;
  for (const std::string_view Word : Words) {
    Accepts.append(Accepts.empty() ? "" : " or ").append(Word);
  }
  if (Lists) Accepts += ", or a list of them";
  std::vector<Enum> Result;
  std::size_t Start = 0;
  for (;;) {
    const auto Comma = Text.find(',', Start);
    const std::string_view Item = Text.substr(Start, Comma - Start);
    // Tested as soon as a comma is seen, so a program that takes one value reports the list itself
    // rather than an unknown word in it.
    if (Comma != std::string_view::npos && !Lists) {
      Fail(Spelling, "takes one value here, got", Text, Accepts);
    }
    // The word must match exactly, in case and in full. An empty item matches none and is refused.
    const auto Known = std::find(std::begin(Words), std::end(Words), Item);
    if (Known == std::end(Words)) Fail(Spelling, "unknown value", Item, Accepts, Text);
    const auto Value = static_cast<Enum>(Known - std::begin(Words));
    if (std::find(Result.begin(), Result.end(), Value) != Result.end()) {
      Fail(Spelling, "value given twice", Item, Accepts, Text);
    }
    Result.push_back(Value);
    if (Comma == std::string_view::npos) break;
    Start = Comma + 1;
  }
  return Result;
}

// Items of a comma-separated list, refusing a list where only one value is taken.
std::vector<std::string_view> ListItems(std::string_view Spelling, std::string_view Text,
                                        bool Lists, std::string_view Accepts) {
  // Splits without judging the items: an empty text gives one empty item, which is left to the
  // caller to refuse. The views point into Text and are valid only as long as it is.
  std::vector<std::string_view> Items;
  std::size_t Start = 0;
  for (;;) {
    const auto Comma = Text.find(',', Start);
    Items.push_back(Text.substr(Start, Comma - Start));
    if (Comma == std::string_view::npos) break;
    if (!Lists) Fail(Spelling, "takes one value here, got", Text, Accepts);
    Start = Comma + 1;
  }
  // Looks for each item among those before it; finding it nowhere returns the end of that stretch.
  // Items are compared as written, before they are parsed.
  for (std::size_t K = 1; K < Items.size(); ++K) {
    if (std::find(Items.begin(), Items.begin() + static_cast<std::ptrdiff_t>(K), Items[K]) !=
        Items.begin() + static_cast<std::ptrdiff_t>(K)) {
      Fail(Spelling, "value given twice", Items[K], Accepts, Text);
    }
  }
  return Items;
}

// An empty vector means that the rule is not used and reads none; 3 and 4 give 3:4.
std::string MinAlikeText(const std::vector<std::int32_t>& Least) {
  if (Least.empty()) return std::string(kNone);
  std::string Out;
  for (const std::int32_t N : Least) Out.append(Out.empty() ? "" : ":").append(Number(N));
  return Out;
}

// At least N alike: one number for every group or one per group separated by ':', or none.
TSettingValues ReadMinAlike(std::string_view Spelling, std::string_view Text,
                            const TSettingRules& Rules) {
  // Each item becomes a vector: empty for none, one number for all groups, or one number per
  // group. Count and text are kept beside it for ResolveSettings.
  const std::string Accepts =
      "a number of neighbours 0 to " + std::to_string(settings::kMinAlikeMax) +
      " (3), one per group (3:4), or none" + (Rules.Lists ? ", or a list of them (2,3)" : "");
  std::vector<std::vector<std::int32_t>> List;
  std::vector<std::int32_t> Counts;
  std::vector<std::string> Texts;
  for (const std::string_view Item : ListItems(Spelling, Text, Rules.Lists, Accepts)) {
    std::vector<std::int32_t> Least;
    if (Item != kNone) {
      std::size_t Start = 0;
      for (;;) {
        const auto Colon = Item.find(':', Start);
        Least.push_back(
            static_cast<std::int32_t>(ReadWhole(Spelling, Item.substr(Start, Colon - Start),
                                                {0, settings::kMinAlikeMax}, Accepts, Text)));
        if (Colon == std::string_view::npos) break;
        Start = Colon + 1;
      }
      // Only an upper bound can be tested here; whether the count equals the number of groups
      // depends on other options and is left to ResolveSettings.
      if (Least.size() > static_cast<std::size_t>(settings::kGroupsMax)) {
        Fail(Spelling, "more values than groups", Item, Accepts, Text);
      }
    }
    // A single number holds for every group and so says nothing about how many there are: 3 gives
    // count 0, 3:4 gives 2. ResolveSettings skips a count of 0.
    Counts.push_back(Least.size() > 1 ? static_cast<std::int32_t>(Least.size()) : 0);
    // The text must be taken before the next line moves the vector away.
    Texts.push_back(MinAlikeText(Least));
    List.push_back(std::move(Least));
  }
  TSettingValues Values =
      ListValues(std::move(List), [](TRunSettings& Into, const std::vector<std::int32_t>& Least) {
        Into.Model.MinAlike = Least;
      });
  Values.GroupCounts = std::move(Counts);
  Values.GroupTexts = std::move(Texts);
  return Values;
}

// Zero is the stored form of none. Otherwise to_chars picks the shortest digits that read back as
// the same value, at most 24 characters for any double, so the buffer is large enough.
std::string DensityText(double Density) {
  if (Density == 0) return std::string(kNone);
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Density).ptr;
  return std::string(Buffer.data(), End);
}

// A density above 0 and at most 1, or none for the agent count given.
TSettingValues ReadDensity(std::string_view Spelling, std::string_view Text,
                           const TSettingRules& Rules) {
  const std::string Accepts = std::string("a share of the cells above 0 and at most 1 (0.625)") +
                              (Rules.Lists ? ", or a list of them (0.5,0.8)" : "");
  std::vector<double> List;
  for (const std::string_view Item : ListItems(Spelling, Text, Rules.Lists, Accepts)) {
    // None is stored as 0, a number the range check below refuses, so a typed 0 cannot be mistaken
    // for it.
    if (Item == kNone) {
      List.push_back(0);
      continue;
    }
    double Density = 0;
    const auto [End, Error] = std::from_chars(Item.data(), Item.data() + Item.size(), Density);
    // The number must take up the whole item: in 0.5x parsing stops at the x, End falls short of
    // the end, and the item is refused.
    if (Error != std::errc() || End != Item.data() + Item.size()) {
      Fail(Spelling, "malformed value", Item, Accepts, Text);
    }
    // Written as a negated condition so that NaN, which from_chars can read and which fails every
    // comparison, is refused as well.
    if (!(Density > 0 && Density <= 1)) Fail(Spelling, "out of range", Item, Accepts, Text);
    List.push_back(Density);
  }
  return ListValues(std::move(List), [](TRunSettings& Into, double D) { Into.Model.Density = D; });
}

// The order of the rows carries meaning: it is the order of the values in TSettingsSweep, of the
// options in the written texts, and of the digits in Combination, where the last row changes
// fastest. Each Put writes a field of its own, so the values of different rows can be applied in
// any order. Inserting or moving a row renumbers the combinations.
std::vector<TSettingRow> MakeRows() {
  std::vector<TSettingRow> Rows;
  Rows.push_back(
      {"--agents", "N", "agents", "number of agents", false, false, "agents", "{} agents",
       [](const TSettingRules& Rules) {
         // The limits come from the rules because the two programs allow different numbers of
         // agents; the other whole-number rows use the constants at the top.
         return RangeHelp("agents", Rules.AgentCounts, settings::kAgentCountDefault);
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         return SweepValues(ReadWholeSweep(Spelling, Text, Rules.AgentCounts,
                                           settings::kAgentCountDefault, Rules.Lists),
                            [](TRunSettings& Into, std::int32_t N) { Into.AgentCount = N; });
       },
       [](const TRunSettings& S) { return Number(S.AgentCount); },
       [](std::string& Out, const TRunSettings& S) { Out += Number(S.AgentCount); }, nullptr});
  Rows.push_back(
      {"--cell-size", "N", "cell_size", "cell size", false, false, "cell size (pixels)",
       "cell size {}",
       [](const TSettingRules&) {
         return RangeHelp("cell side in pixels", kCellSizes, settings::kCellSizeDefault);
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         return SweepValues(
             ReadWholeSweep(Spelling, Text, kCellSizes, settings::kCellSizeDefault, Rules.Lists),
             [](TRunSettings& Into, std::int32_t N) { Into.CellSize = N; });
       },
       [](const TRunSettings& S) { return Number(S.CellSize); },
       [](std::string& Out, const TRunSettings& S) { Out += Number(S.CellSize); }, nullptr});
  Rows.push_back(
      {"--centers", "MODE", "centers", "centres", false, false, "centres", "centres: {}",
       [](const TSettingRules&) {
         return "none, one or ten (default " +
                std::string(CenterName(settings::kCenterModeDefault)) + ")";
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         return ListValues(ReadCenterModes(Spelling, Text, Rules.Lists),
                           [](TRunSettings& Into, TCenterMode M) { Into.CenterMode = M; });
       },
       [](const TRunSettings& S) { return std::string(CenterName(S.CenterMode)); },
       [](std::string& Out, const TRunSettings& S) { Out += CenterName(S.CenterMode); }, nullptr});
  // Text and Write differ on purpose here: ThresholdsText gives eighths or a percentage with its
  // sign, and WriteThresholds gives bare percentages. The empty word keeps the row out of
  // ChangedSettings.
  Rows.push_back({"--threshold", "T", "threshold_percent", "", false, false, "threshold (%)",
                  "threshold {} %", ThresholdHelp, ReadThresholds, ThresholdsText, WriteThresholds,
                  nullptr});
  Rows.push_back(
      {"--area", "WxH", "area_width,area_height", "", false, true, "area (pixels)", "area {} px",
       [](const TSettingRules&) {
         return "drawing area in pixels, " + std::to_string(kAreaSides.Lo) + " to " +
                std::to_string(kAreaSides.Hi) + " each (default " +
                std::to_string(settings::kAreaWidthDefault) + "x" +
                std::to_string(settings::kAreaHeightDefault) + ")";
       },
       ReadArea,
       [](const TRunSettings& S) { return Number(S.Area.Width) + "x" + Number(S.Area.Height); },
       [](std::string& Out, const TRunSettings& S) {
         // One row fills two columns, so the comma here has to match the one in
         // area_width,area_height. The text form uses an x instead, as ReadArea expects.
         Out += Number(S.Area.Width) + "," + Number(S.Area.Height);
       },
       nullptr});
  // When --groups is not given, ResolveSettings may replace this row's values with the number that
  // the per-group settings imply. From here on the rows are variants: the option texts leave them
  // out at their default, and each has a note for VariantNotes.
  Rows.push_back(
      {"--groups", "N", "groups", "groups", true, false, "groups", "groups {}",
       [](const TSettingRules&) {
         return RangeHelp("groups of agents", kGroups, settings::kGroupsDefault) +
                ", each in its own colour";
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         return SweepValues(
             ReadWholeSweep(Spelling, Text, kGroups, settings::kGroupsDefault, Rules.Lists),
             [](TRunSettings& Into, std::int32_t N) { Into.Model.Groups = N; });
       },
       [](const TRunSettings& S) { return Number(S.Model.Groups); },
       [](std::string& Out, const TRunSettings& S) { Out += Number(S.Model.Groups); },
       [](const TRunSettings& S) { return Number(S.Model.Groups) + " groups"; },
       "&Groups:", "Groups of agents at the next new setup, each in its own colour", kGroups});
  Rows.push_back(
      {"--group-shares", "S", "group_shares", "group shares", true, false, "group shares",
       "group shares {}",
       [](const TSettingRules& Rules) {
         // The leading std::string makes the + below join strings; two literals cannot be added.
         return std::string(
                    "expected share of each group at setup: one positive "
                    "number per group\n") +
                "separated by ':' (70:30, or weights as 1:2:1), or equal (default "
                "equal)" +
                (Rules.Lists ? ";\na list such as equal,70:30 sweeps them" : "");
       },
       ReadShares, [](const TRunSettings& S) { return SharesText(S.Model.GroupShares); },
       [](std::string& Out, const TRunSettings& S) { Out += SharesText(S.Model.GroupShares); },
       [](const TRunSettings& S) { return "shares " + SharesText(S.Model.GroupShares); },
       "&Shares:",
       "The expected share of each group at the next new setup: equal, or one weight per group "
       "separated by ':' (70:30, 1:2:1)"});
  Rows.push_back(
      {"--radius", "R", "radius", "radius", true, false, "radius", "radius {}",
       [](const TSettingRules&) {
         // The count is the square of side 2R+1 less the agent's own cell: radius 2 gives 25 - 1 =
         // 24. It describes the square neighbourhood, the default of --neighborhood.
         return RangeHelp("cells an agent looks out in each direction", kRadii,
                          settings::kRadiusDefault) +
                ":\nits neighbours are the (2R+1)^2-1 cells around it, 8, 24 or 48";
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         return SweepValues(
             ReadWholeSweep(Spelling, Text, kRadii, settings::kRadiusDefault, Rules.Lists),
             [](TRunSettings& Into, std::int32_t N) { Into.Model.NeighbourhoodRadius = N; });
       },
       [](const TRunSettings& S) { return Number(S.Model.NeighbourhoodRadius); },
       [](std::string& Out, const TRunSettings& S) { Out += Number(S.Model.NeighbourhoodRadius); },
       [](const TRunSettings& S) { return "radius " + Number(S.Model.NeighbourhoodRadius); },
       "&Radius:",
       "How many cells an agent looks out in each direction at the next new setup: 1 is the "
       "eight cells around it",
       kRadii});
  Rows.push_back(
      {"--move",
       "MODE",
       "move",
       "moves",
       true,
       false,
       "move",
       "move {}",
       [](const TSettingRules&) {
         return "where a discontented agent moves: nearby (a free cell up to about "
                "ten\ncells away) or anywhere (a free cell anywhere on the grid) "
                "(default " +
                std::string(MoveName(settings::kMoveModeDefault)) + ")";
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         // The choices come from ReadMoveModes and are written with MoveName, which also supplies
         // the two words at the end of the row.
         return ListValues(ReadMoveModes(Spelling, Text, Rules.Lists),
                           [](TRunSettings& Into, TMoveMode M) { Into.Model.Move = M; });
       },
       [](const TRunSettings& S) { return std::string(MoveName(S.Model.Move)); },
       [](std::string& Out, const TRunSettings& S) { Out += MoveName(S.Model.Move); },
       [](const TRunSettings& S) { return "moves " + std::string(MoveName(S.Model.Move)); },
       "&Moves:",
       "Where a discontented agent looks for a free cell at the next new setup: a jump of up to "
       "about ten cells, or anywhere on the grid",
       {},
       {MoveName(mmNearby), MoveName(mmAnywhere)}});
  // The field's usual variants of the rule, as most other Schelling models run it.
  Rows.push_back(
      {"--activation",
       "MODE",
       "activation",
       "activation",
       true,
       false,
       "activation",
       "activation {}",
       [](const TSettingRules&) {
         return std::string(
             "how a step activates the agents: passes (all move, then all are judged,\n"
             "then contented ones drift) or random (each agent once in a fresh random\n"
             "order judges its neighbourhood as it stands and moves at once, as in\n"
             "Schelling 1971 and most agent-based toolkits) (default passes)");
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         // ReadChoices turns the word into its index in kActivations, and the callbacks below turn
         // the value back by indexing the same array. A new choice therefore needs its word at the
         // enum's position.
         return ListValues(ReadChoices<TActivation>(Spelling, Text, Rules.Lists, kActivations),
                           [](TRunSettings& Into, TActivation A) { Into.Model.Activation = A; });
       },
       [](const TRunSettings& S) {
         return std::string(kActivations[static_cast<std::size_t>(S.Model.Activation)]);
       },
       [](std::string& Out, const TRunSettings& S) {
         Out += kActivations[static_cast<std::size_t>(S.Model.Activation)];
       },
       [](const TRunSettings& S) {
         return "activation " +
                std::string(kActivations[static_cast<std::size_t>(S.Model.Activation)]);
       },
       "&Activation:",
       "How a step activates the agents at the next new setup: in passes, or each once in a "
       "random order, judging and moving at once",
       {},
       {kActivations[0], kActivations[1]}});
  Rows.push_back(
      {"--min-alike", "N", "min_alike", "least alike", true, false, "at least alike",
       "at least {} alike",
       [](const TSettingRules& Rules) {
         // The help names the link to --threshold because the two rules exclude each other in
         // part: a count together with thresholds per group is refused in
         // RefuseSenselessCombinations.
         return "content with at least N neighbours of the own group instead of a share,\n"
                "0 to " +
                std::to_string(settings::kMinAlikeMax) +
                "; 3:4 gives each group its own (default none: --threshold judges;\n"
                "the count rule of Schelling 1971 and the agent-based framework comparison)" +
                std::string(Rules.Lists ? ";\na list such as 2,3 sweeps it" : "");
       },
       ReadMinAlike, [](const TRunSettings& S) { return MinAlikeText(S.Model.MinAlike); },
       [](std::string& Out, const TRunSettings& S) { Out += MinAlikeText(S.Model.MinAlike); },
       [](const TRunSettings& S) {
         return "at least " + MinAlikeText(S.Model.MinAlike) + " alike";
       },
       "At &least alike:",
       "Content with at least this many same-group neighbours at the next new setup (3, or 3:4 "
       "per group), instead of the threshold's share; none to judge by the share"});
  Rows.push_back(
      {"--edges",
       "MODE",
       "edges",
       "edges",
       true,
       false,
       "edges",
       "edges {}",
       [](const TSettingRules&) {
         return std::string(
             "wrap (the grid is a torus) or bounded (cells at the border have fewer\n"
             "neighbours and moves stay on the grid, as on Schelling's 1971 board)\n"
             "(default wrap)");
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         // The enum is named explicitly as it cannot be deduced from the arguments; the number of
         // words is taken from the array.
         return ListValues(ReadChoices<TEdges>(Spelling, Text, Rules.Lists, kEdges),
                           [](TRunSettings& Into, TEdges E) { Into.Model.Edges = E; });
       },
       [](const TRunSettings& S) {
         return std::string(kEdges[static_cast<std::size_t>(S.Model.Edges)]);
       },
       [](std::string& Out, const TRunSettings& S) {
         Out += kEdges[static_cast<std::size_t>(S.Model.Edges)];
       },
       [](const TRunSettings& S) {
         return "edges " + std::string(kEdges[static_cast<std::size_t>(S.Model.Edges)]);
       },
       "&Edges:",
       "At the next new setup: the grid wraps round as a torus, or is bounded, where border "
       "cells have fewer neighbours",
       {},
       {kEdges[0], kEdges[1]}});
  Rows.push_back(
      {"--neighborhood",
       "SHAPE",
       "neighborhood",
       "neighbourhood",
       true,
       false,
       "neighbourhood",
       "{} neighbourhood",
       [](const TSettingRules&) {
         return std::string(
             "which cells within --radius are neighbours: moore (the square, Chebyshev\n"
             "distance: 8 at radius 1) or von-neumann (the diamond, Manhattan distance:\n"
             "4 at radius 1) (default moore)");
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         // The word selects only the shape; how far it reaches stays with --radius, so the two
         // rows combine freely.
         return ListValues(
             ReadChoices<TNeighbourhood>(Spelling, Text, Rules.Lists, kNeighbourhoods),
             [](TRunSettings& Into, TNeighbourhood N) { Into.Model.Neighbourhood = N; });
       },
       [](const TRunSettings& S) {
         return std::string(kNeighbourhoods[static_cast<std::size_t>(S.Model.Neighbourhood)]);
       },
       [](std::string& Out, const TRunSettings& S) {
         Out += kNeighbourhoods[static_cast<std::size_t>(S.Model.Neighbourhood)];
       },
       [](const TRunSettings& S) {
         return std::string(kNeighbourhoods[static_cast<std::size_t>(S.Model.Neighbourhood)]) +
                " neighbourhood";
       },
       "&Neighbourhood:",
       "Which cells within the radius are neighbours at the next new setup: the square "
       "(Moore) or the diamond (von Neumann)",
       {},
       {kNeighbourhoods[0], kNeighbourhoods[1]}});
  Rows.push_back(
      {"--density", "D", "density", "density", true, false, "density", "density {}",
       [](const TSettingRules& Rules) {
         // Giving --agents as well is refused later, in RefuseSenselessCombinations, because the
         // two would set the same number.
         return "agents as a share of the cells, above 0 and at most 1, instead of\n"
                "--agents: Round(D x cells) agents (default none: --agents counts)" +
                std::string(Rules.Lists ? ";\na list such as 0.5,0.8 sweeps it" : "");
       },
       ReadDensity, [](const TRunSettings& S) { return DensityText(S.Model.Density); },
       [](std::string& Out, const TRunSettings& S) { Out += DensityText(S.Model.Density); },
       [](const TRunSettings& S) { return "density " + DensityText(S.Model.Density); }, "&Density:",
       "Agents as a share of the cells at the next new setup, instead of the number of agents; "
       "none for the number"});
  Rows.push_back(
      {"--upper-threshold", "T", "upper_threshold_percent", "upper threshold", true, false,
       "upper threshold (%)", "upper threshold {} %",
       [](const TSettingRules& Rules) {
         return std::string(
                    "share of the own group above which an agent is discontented too,\n"
                    "written as --threshold writes one, at least the threshold (default 8/8:\n"
                    "none; the 'too much sameness' of teaching models after Schelling 1978)") +
                (Rules.Lists ? ";\na list or a range of eighths sweeps it" : "");
       },
       [](std::string_view Spelling, std::string_view Text, const TSettingRules& Rules) {
         // Uses the reader of a common threshold, without the scan for ':' that ReadThresholds
         // makes: this bound is one number for all groups, kept as a percentage.
         std::vector<double> List =
             ReadThresholdSweep(Spelling, Text, Rules.Lists, Rules.AnyPercent).Values();
         return ListValues(std::move(List), [](TRunSettings& Into, double Upper) {
           Into.Model.UpperPercent = Upper;
         });
       },
       [](const TRunSettings& S) { return ThresholdText(S.Model.UpperPercent); },
       [](std::string& Out, const TRunSettings& S) {
         // The braces make a list of one number, so the field is formatted by the same function as
         // threshold_percent.
         Out += JoinedNumbers({S.Model.UpperPercent});
       },
       [](const TRunSettings& S) {
         return "upper threshold " + ThresholdText(S.Model.UpperPercent);
       },
       "&Upper threshold:",
       "At the next new setup, agents whose same-group share is above this move too (8/8: "
       "none)"});
  return Rows;
}

// The written fields double as the measure of equality: two runs agree on a setting when Row would
// write the same text for both. This spares each row a comparison of its own.
std::string FieldsOf(const TSettingRow& Row, const TRunSettings& Settings) {
  std::string Out;
  Row.Write(Out, Settings);
  return Out;
}

// Whether Row has more than its default value in Sweep: a variant that is not is left out
// of the shard line.
bool AtDefault(const TSettingRow& Row, const TSettingsSweep& Sweep, std::size_t Place) {
  // True only for a single value that writes the same fields as untouched settings. A sweep of
  // several values is never at the default, even when its first value is.
  return Sweep[Place].Size == 1 &&
         FieldsOf(Row, Sweep.With(Place, 0)) == FieldsOf(Row, TRunSettings{});
}

}  // namespace

// Built on the first call and never changed afterwards, so references and pointers to rows stay
// valid for the rest of the program. SettingOptions and ChangedSettings rely on that.
const std::vector<TSettingRow>& SettingRows() {
  static const std::vector<TSettingRow> Rows = MakeRows();
  return Rows;
}

// An option that is not in the table gives the number of rows, which is no valid place; the result
// must not be used as an index unless the option is known to exist.
std::size_t RowOf(std::string_view Option) {
  const std::vector<TSettingRow>& Rows = SettingRows();
  const auto Found = std::find_if(
      Rows.begin(), Rows.end(), [Option](const TSettingRow& Row) { return Row.Option == Option; });
  return static_cast<std::size_t>(Found - Rows.begin());
}

// Into is held by reference and has to outlive the table. The rules are copied into each callback,
// while the row can be referred to because the table of rows lasts.
TOptionTable SettingOptions(TSettingsSweep& Into, const TSettingRules& Rules) {
  TOptionTable Table;
  const std::vector<TSettingRow>& Rows = SettingRows();
  for (std::size_t Place = 0; Place < Rows.size(); ++Place) {
    const TSettingRow& Row = Rows[Place];
    // A row left out still counts in Place, so the places of the later rows keep matching those in
    // the sweep.
    if (Row.BatchOnly && !Rules.Area) continue;
    Table.push_back({Row.Option, "", Row.ValueName, Row.Help(Rules),
                     [&Into, &Row, Place, Rules](const TGiven& Given) {
                       // Replaces everything held for the row, its group counts and texts
                       // included, so nothing of an earlier value is left behind.
                       Into[Place] = Row.Read(Given.Spelling, Given.Value, Rules);
                     }});
  }
  return Table;
}

namespace {

// Settings that contradict each other, refused as any bad value is.
void RefuseSenselessCombinations(const TSettingsSweep& Settings, const TCommandLine& Given) {
  // Names the option in messages as it was typed, or by its plain name when it was not given.
  const auto Spelling = [&Given](std::string_view Name) {
    const TGiven* One = Given.Find(Name);
    return One ? One->Spelling : std::string(Name);
  };
  // Runs Visit over the settings made from each value of one option, so that the checks can read
  // plain TRunSettings fields.
  const auto Each = [&Settings](std::string_view Option, auto&& Visit) {
    Settings.EachValue(RowOf(Option), Visit);
  };
  // Notes over the whole sweep whether any value is per group, and keeps all the thresholds for
  // the comparison with the upper bound further down.
  bool PerGroupThreshold = false;
  std::vector<TThresholds> Thresholds;
  Each("--threshold", [&](const TRunSettings& One) {
    PerGroupThreshold |= One.Thresholds.IsPerGroup();
    Thresholds.push_back(One.Thresholds);
  });
  bool ByCount = false;
  Each("--min-alike", [&](const TRunSettings& One) { ByCount |= !One.Model.MinAlike.empty(); });
  // One value of each kind in the sweep is enough to refuse it: none,3 with 3/8:5/8 is turned
  // down, since the sweep would also pair the 3 with the thresholds per group.
  if (ByCount && PerGroupThreshold) {
    throw TUsageError(Spelling("--min-alike") + ": judges by a count, so a threshold per group (" +
                      Spelling("--threshold") + ") would not be used; give one or the other");
  }
  bool ByDensity = false;
  Each("--density", [&](const TRunSettings& One) { ByDensity |= One.Model.Density > 0; });
  // Looks at the command line rather than at the settings, because the number of agents has a
  // value even when nobody gave one.
  if (ByDensity && Given.Find("--agents") != nullptr) {
    throw TUsageError(Spelling("--density") + ": gives the number of agents, so " +
                      Spelling("--agents") + " would not be used; give one or the other");
  }
  if (ByCount) return;  // the threshold is not used, so no upper bound can fall below it
  // Compares every upper bound with every threshold of every group, as the sweep combines them
  // all. An upper bound of 4/8 against 3/8:5/8 passes the first group (50 against 37.5) and fails
  // the second (50 against 62.5). Equal values are accepted.
  Each("--upper-threshold", [&](const TRunSettings& One) {
    for (const TThresholds& Lower : Thresholds) {
      for (std::int32_t G = 0; G < Lower.Count(); ++G) {
        if (One.Model.UpperPercent >= Lower[G]) continue;
        throw TUsageError(Spelling("--upper-threshold") + ": " +
                          ThresholdText(One.Model.UpperPercent) + " is below the threshold " +
                          ThresholdText(Lower[G]) + " (" + Spelling("--threshold") +
                          "), so no agent could be content; give one at least the threshold");
      }
    }
  });
}

}  // namespace

// Goes through the group counts of all rows. With --groups each count must equal every number
// given there; without it the counts must agree among themselves, and their common number becomes
// the value of the --groups row.
void ResolveSettings(TSettingsSweep& Settings, const TCommandLine& Given) {
  const std::size_t GroupsRow = RowOf("--groups");
  const auto Spelling = [&Given](std::string_view Name) {
    const TGiven* One = Given.Find(Name);
    return One ? One->Spelling : std::string(Name);
  };
  const TGiven* Groups = Given.Find("--groups");
  std::optional<std::pair<std::size_t, std::int32_t>> Fixed;  // row, groups it gives
  for (std::size_t Place = 0; Place < Settings.RowCount(); ++Place) {
    const TSettingValues& Values = Settings[Place];
    for (std::size_t K = 0; K < Values.GroupCounts.size(); ++K) {
      const std::int32_t Count = Values.GroupCounts[K];
      // Such a value names no number of groups and fits any.
      if (Count == 0) continue;
      const std::string Name = Spelling(SettingRows()[Place].Option);
      const std::string& Text = Values.GroupTexts[K];
      if (Groups) {
        const TSettingValues& GroupValues = Settings[GroupsRow];
        for (std::int64_t G = 0; G < GroupValues.Size; ++G) {
          // With applies a single row to default settings, which is how the number is read out of
          // the --groups values. For --groups 2,3 and the shares 1:2:1 the first pass finds 2
          // against 3 and throws.
          const std::int32_t Wanted = Settings.With(GroupsRow, G).Model.Groups;
          if (Wanted == Count) continue;
          throw TUsageError(Name + ": " + Text + " gives " + std::to_string(Count) +
                            " values for " + std::to_string(Wanted) + " groups (" +
                            Groups->Spelling + "); give one per group");
        }
        continue;
      }
      // Without --groups, the first value that gives one per group fixes the number of groups.
      if (!Fixed) Fixed.emplace(Place, Count);
      // Rows are visited in table order, so thresholds fix the number before shares do: with
      // 3/8:5/8 and 1:2:1 the number is 2, and the shares are reported for giving 3.
      if (Count != Fixed->second) {
        throw TUsageError(Name + ": " + Text + " gives " + std::to_string(Count) +
                          " values where others give " + std::to_string(Fixed->second) +
                          "; one number of groups per sweep (see --groups)");
      }
    }
  }
  RefuseSenselessCombinations(Settings, Given);
  if (Fixed) {
    // Goes through the row's own reader, so the number meets the same limits as a typed --groups,
    // with rules that take a single value. Fixed is set only when --groups was not given, so a
    // typed value is never overwritten.
    Settings[GroupsRow] =
        SettingRows()[GroupsRow].Read("--groups", std::to_string(Fixed->second), kWindowRules);
  }
}

// Settings that are not variants are written even at their default, variants only when their text
// differs from it. Each option is preceded by a space, so the result can follow a program name
// directly.
std::string SettingsOptionText(const TRunSettings& Settings) {
  std::string Out;
  const TRunSettings Defaults;
  for (const TSettingRow& Row : SettingRows()) {
    const std::string Text = Row.Text(Settings);
    if (Row.Variant && Text == Row.Text(Defaults)) continue;
    Out.append(" ").append(Row.Option).append(" ").append(Text);
  }
  return Out;
}

// Like SettingsOptionText for a whole sweep, with the values of each row joined by commas and
// evenly rising runs shortened. A variant is left out only when AtDefault holds for it.
std::string SweepOptionText(const TSettingsSweep& Sweep) {
  std::string Out;
  const std::vector<TSettingRow>& Rows = SettingRows();
  for (std::size_t Place = 0; Place < Rows.size(); ++Place) {
    const TSettingRow& Row = Rows[Place];
    if (Row.Variant && AtDefault(Row, Sweep, Place)) continue;
    Out.append(" ").append(Row.Option).append(" ");
    const std::int64_t Size = Sweep[Place].Size;
    // Whole numbers rising evenly three or more times are written as a range, so that a long
    // range stays short.
    const auto Whole = [&](std::int64_t I) -> std::optional<std::int64_t> {
      // The text must be a whole number from end to end. For 3/8 or 404x404 parsing stops early
      // and gives no value, so such settings are listed item by item.
      const std::string Text = Row.Text(Sweep.With(Place, I));
      std::int64_t Value = 0;
      const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
      if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
      return Value;
    };
    for (std::int64_t I = 0; I < Size;) {
      if (I > 0) Out += ',';
      const std::optional<std::int64_t> First = Whole(I);
      // The second value is asked for only when at least three are left, the shortest run worth a
      // range.
      const std::optional<std::int64_t> Second =
          First && I + 2 < Size ? Whole(I + 1) : std::nullopt;
      // Equal or falling values never form a range and are written one at a time.
      if (Second && *Second > *First) {
        const std::int64_t Step = *Second - *First;
        // Last is the index of the run's last value so far and Value its number. For 2,4,6,9 the
        // step is 2; 6 extends the run to index 2, and 9 ends it because 8 was expected.
        std::int64_t Last = I + 1;
        for (std::int64_t Value = *Second; Last + 1 < Size; ++Last, Value += Step) {
          const std::optional<std::int64_t> Next = Whole(Last + 1);
          if (!Next || *Next != Value + Step) break;
        }
        // A distance of 2 means three values. In the example the range is 2..6:2, its end reckoned
        // as 2 + 2 x 2, and the loop goes on at 9.
        if (Last - I >= 2) {
          Out.append(Number(*First)).append("..").append(Number(*First + Step * (Last - I)));
          // A step of 1 is implied and left out: 1,2,3 becomes 1..3.
          if (Step != 1) Out.append(":").append(Number(Step));
          I = Last + 1;
          continue;
        }
      }
      // Writes one value and moves on by one only, so that the next value can begin a run: 1,2,4,6
      // becomes 1,2..6:2.
      Out += Row.Text(Sweep.With(Place, I));
      ++I;
    }
  }
  return Out;
}

// Gives the rows whose written fields differ between the two runs, in table order. Rows with an
// empty word, the threshold and the area, are never reported. The pointers lead into the table of
// SettingRows and need no release.
std::vector<const TSettingRow*> ChangedSettings(const TRunSettings& A, const TRunSettings& B) {
  std::vector<const TSettingRow*> Changed;
  for (const TSettingRow& Row : SettingRows()) {
    if (!Row.Word.empty() && FieldsOf(Row, A) != FieldsOf(Row, B)) Changed.push_back(&Row);
  }
  return Changed;
}

std::vector<std::string> VariantNotes(const TRunSettings& Settings) {
  std::vector<std::string> Notes;
  const TRunSettings Defaults;
  for (const TSettingRow& Row : SettingRows()) {
    // The test for a note comes first because rows that are not variants have none, and calling an
    // empty one would fail.
    if (Row.Note && FieldsOf(Row, Settings) != FieldsOf(Row, Defaults))
      Notes.push_back(Row.Note(Settings));
  }
  return Notes;
}

TOption SeedRow(std::optional<std::uint64_t>& Into) {
  return SeedOption("--seed",
                    "seed of the world, 0 to 2^64-1: the same seed and settings build the\n"
                    "same world in enclave and enclave-batch, whose replicate k of every\n"
                    "combination uses S + k (default: a fresh seed from the clock for each\n"
                    "world, shown in the window and written to every row)",
                    Into);
}

}  // namespace enclave::options

namespace enclave {

// One entry per row, so that a place from RowOf is a valid index here. An entry without Put stands
// for an option not given.
TSettingsSweep::TSettingsSweep() : Values_(options::SettingRows().size()) {}

std::int64_t TSettingsSweep::Combinations() const {
  // The product of the sizes: rows with 3 and 2 values among rows of one give 6 combinations.
  std::int64_t Count = 1;
  for (const TSettingValues& Values : Values_) Count *= Values.Size;
  return Count;
}

// Index must lie in 0 .. Combinations() - 1; a larger one would wrap round, as what remains after
// the first row is dropped.
TRunSettings TSettingsSweep::Combination(std::int64_t Index) const {
  TRunSettings Settings;
  // The index read as a number whose digits are the settings' indices, the last row lowest.
  for (std::size_t Place = Values_.size(); Place-- > 0;) {
    // With sizes 3 and 2 in the last two rows, index 4 gives 4 % 2 = 0 for the last row and 4 / 2
    // = 2 for the one before, its third value.
    const TSettingValues& Values = Values_[Place];
    const std::int64_t Digit = Index % Values.Size;
    Index /= Values.Size;
    // A row without Put leaves the default of TRunSettings in place.
    if (Values.Put) Values.Put(Digit, Settings);
  }
  return Settings;
}

// Sets only the given row and leaves all others at their defaults, so the result serves to print
// or check that row, not to run. Index is passed on unchecked.
TRunSettings TSettingsSweep::With(std::size_t Row, std::int64_t Index) const {
  TRunSettings Settings;
  if (Values_[Row].Put) Values_[Row].Put(Index, Settings);
  return Settings;
}

}  // namespace enclave
