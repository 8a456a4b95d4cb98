// The option table and readers both programs share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"
#include "SettingRows.h"
#include "SettingsPrinters.h"
#include "SweepValues.h"

using namespace enclave;
using namespace enclave::options;
using namespace enclave::test;

namespace {

// The usage message for Arguments read with Table, or "accepted".
std::string UsageMessage(const TOptionTable& Table, const std::vector<std::string>& Arguments) {
  // Only TUsageError becomes text; an exception of another type escapes and fails the calling
  // test. The word "accepted" lets callers check refused and accepted command lines with one
  // comparison.
  try {
    ParseCommandLine(Table, Arguments, false);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

// One table drives both the help text and the parser. Its rows write into Agents and Paused, so
// those variables are declared before the table and have to outlive its use.
TEST(OptionTable, HelpAndParsingFollowTheRows) {
  std::int64_t Agents = 0;
  bool Paused = false;
  const TOptionTable Table = {
      WholeOption("--agents", "", "N", "agents", {1, 10}, Agents),
      FlagOption("--paused", "-p", "start stopped\nand wait", Paused),
  };
  // Descriptions start after 22 characters: "  --agents N" takes 12 and gets 10 spaces, "  -p,
  // --paused" takes 14 and gets 8. A newline inside a description continues at that same column.
  EXPECT_EQ(OptionHelp(Table),
            "  --agents N          agents\n"
            "  -p, --paused        start stopped\n"
            "                      and wait\n");
  // Covers the short spelling of a flag and a value joined by "="; the tests below pass the value
  // as a separate argument.
  const TCommandLine Given = ParseCommandLine(Table, {"-p", "--agents=5"}, false);
  // An assertion rather than an expectation, because the next lines index both entries.
  ASSERT_EQ(Given.Options.size(), 2u);
  // Entries keep the order of the command line, not of the table, where --agents comes first. Name
  // is the long name even though "-p" was typed; what was typed is kept in Spelling.
  EXPECT_EQ(Given.Options[0].Name, "--paused");
  EXPECT_EQ(Given.Options[1].Value, "5");
  ASSERT_NE(Given.Find("--paused"), nullptr);
  EXPECT_EQ(Given.Find("--paused")->Spelling, "-p");
  // Parsing has also written the values through the rows into the variables they were built with.
  EXPECT_EQ(Agents, 5);
  EXPECT_TRUE(Paused);
}

// Under the window's rules a comma list and a ".." range are both refused as more than one value,
// while a single bad value gets its own reason. 40% is refused because it is 3.2 eighths; 50% is
// exactly 4 eighths and passes.
TEST(SettingOptions, OneValueProgramsRefuseListsWithTheSameReaders) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--agents", "400,800"},
       "--agents: takes one value, got \"400,800\"; expected a whole number 1 to 10000"},
      {{"--agents", "1..5"}, "--agents: takes one value, got \"1..5\""},
      {{"--agents", "10001"},
       "--agents: value out of range \"10001\"; expected a whole number 1 to 10000"},
      {{"--threshold", "40%"}, "--threshold: not a whole number of eighths \"40%\""},
      {{"--centers", "none,one"}, "--centers: takes one value"},
  };
  // Declared before the table because the rows store what they read here. All cases share this one
  // table, so a refused value must not spoil the reading of a later one.
  TSettingsSweep Settings;
  const TOptionTable Window = SettingOptions(Settings, kWindowRules);
  for (const auto& Case : Cases) {
    const std::string Message = UsageMessage(Window, Case.Arguments);
    // rfind with position 0 can match only at the start, so this is a "starts with" check. The
    // cases may leave out the end of a message, and the full text is printed on failure.
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
  EXPECT_EQ(UsageMessage(Window, {"--threshold", "50%"}), "accepted");
  // The threshold was typed as a percentage and is also held as one: 50, not 4 eighths.
  EXPECT_EQ(Settings.First().Thresholds, TThresholds(50));
}

// Every integer of every option is read by one reader: leading zeros mean what they say in all.
TEST(SettingOptions, LeadingZerosAreReadAlikeEverywhere) {
  TSettingsSweep Settings;
  const TOptionTable Table = SettingOptions(Settings, kBatchRules);
  // "03/8" is 37.5%. "0..08:04" runs from 0 to 8 eighths in steps of 4, giving 0, 4 and 8, which
  // are 0, 50 and 100%.
  EXPECT_EQ(UsageMessage(Table, {"--agents", "0001200", "--cell-size", "05", "--threshold",
                                 "03/8,0..08:04", "--area", "0000404x0808"}),
            "accepted");
  // Read as decimal: an octal reading of 0001200 would give 640.
  EXPECT_EQ(AgentCounts(Settings), std::vector<std::int32_t>{1200});
  EXPECT_EQ(CellSizes(Settings), std::vector<std::int32_t>{5});
  EXPECT_EQ(ThresholdPercents(Settings), (std::vector<double>{37.5, 0, 50, 100}));
  EXPECT_EQ(Areas(Settings), (std::vector<TArea>{{404, 808}}));
  // Zeros never make a value out of range or malformed by themselves, nor hide one that is.
  EXPECT_EQ(UsageMessage(Table, {"--area", "000000000000000000000404x404"}), "accepted");
  // The "x" separates width from height, so this is a width of 0 and not a hexadecimal number. It
  // is therefore reported as out of range, not as malformed.
  EXPECT_EQ(
      UsageMessage(Table, {"--area", "0x404"}).rfind("--area: value out of range \"0x404\"", 0),
      0u);
  EXPECT_EQ(UsageMessage(Table, {"--agents", "00000"}).rfind("--agents: value out of range", 0),
            0u);
}

// Help lines take their limits and defaults from the settings header.
TEST(SettingOptions, HelpShowsTheHeadersLimitsAndDefaults) {
  // Nothing is parsed into this sweep, so at the end of the test it still holds the defaults.
  TSettingsSweep Settings;
  const std::string Help = OptionHelp(SettingOptions(Settings, kWindowRules));
  using namespace settings;
  const auto Has = [&Help](const std::string& Text) {
    return Help.find(Text) != std::string::npos;
  };
  // The expected text is built from the constants, so changing a limit or default in the header
  // needs no change here, while a number typed by hand into the help would be caught.
  EXPECT_TRUE(Has("agents, " + std::to_string(kAgentCountMin) + " to " +
                  std::to_string(kAgentCountMax) + " (default " +
                  std::to_string(kAgentCountDefault) + ")"))
      << Help;
  EXPECT_TRUE(Has("cell side in pixels, " + std::to_string(kCellSizeMin) + " to " +
                  std::to_string(kCellSizeMax) + " (default " + std::to_string(kCellSizeDefault) +
                  ")"))
      << Help;
  EXPECT_TRUE(Has("(default " + std::string(CenterName(kCenterModeDefault)) + ")")) << Help;
  // The default threshold is shown in eighths, the unit in which a bare number is read, though
  // settings hold percentages.
  EXPECT_TRUE(Has("(default " + std::to_string(kThresholdEighthsDefault) + "/8)")) << Help;
  // And what the help says is the default is what a command line without the option gets.
  EXPECT_EQ(Settings.First(), TRunSettings{});
}

namespace {

// The usage message for Arguments read with the setting rows of Rules and resolved, or
// "accepted" with the settings in Into.
std::string ResolvedMessage(const TSettingRules& Rules, const std::vector<std::string>& Arguments,
                            TSettingsSweep& Into) {
  // Callers reuse one sweep for several command lines; without this reset, values from the
  // previous one would carry over.
  Into = TSettingsSweep{};
  try {
    const TCommandLine Given = ParseCommandLine(SettingOptions(Into, Rules), Arguments, false);
    // Comes after the whole line is parsed, because the number of groups can depend on several
    // options, whatever their order: --group-shares may come before the --groups it has to agree
    // with. Both calls stay inside the try, as either stage may refuse.
    ResolveSettings(Into, Given);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

using TLists = std::vector<std::vector<double>>;

}  // namespace

// In the expected lists an empty inner list means equal shares, or no thresholds per group. Where
// a case has only thresholds per group, its 37.5 under Thresholds is a filler that matches the
// fallback below, not a value from the sweep.
TEST(SettingOptions, ModelVariantsReadOneValuePerGroupSeparatedByColons) {
  const struct {
    std::vector<std::string> Arguments;
    std::vector<std::int32_t> Groups;
    TLists Shares;
    TLists GroupThresholds;
    std::vector<double> Thresholds;
    std::vector<std::int32_t> Radii;
    std::vector<TMoveMode> Moves;
  } Cases[] = {
      {{}, {2}, {{}}, {{}}, {37.5}, {1}, {mmNearby}},
      {{"--groups", "2..5", "--radius", "1,3", "--move", "anywhere,nearby"},
       {2, 3, 4, 5},
       {{}},
       {{}},
       {37.5},
       {1, 3},
       {mmAnywhere, mmNearby}},
      // Weights as given; all alike are equal shares, the same world as without them.
      {{"--group-shares", "70:30,equal,0.5:1.5"},
       {2},
       {{70, 30}, {}, {0.5, 1.5}},
       {{}},
       {37.5},
       {1},
       {mmNearby}},
      // Without --groups, the shares give the number of groups, also when they are equal.
      {{"--group-shares", "1:2:1"}, {3}, {{1, 2, 1}}, {{}}, {37.5}, {1}, {mmNearby}},
      {{"--group-shares", "1:1:1"}, {3}, {{}}, {{}}, {37.5}, {1}, {mmNearby}},
      {{"--group-shares", "2:2:2:2", "--threshold", "1:2:3:4"},
       {4},
       {{}},
       {{12.5, 25, 37.5, 50}},
       {37.5},
       {1},
       {mmNearby}},
      {{"--threshold", "3/8:5/8,50%:4,0:8/8"},
       {2},
       {{}},
       {{37.5, 62.5}, {50, 50}, {0, 100}},
       {37.5},
       {1},
       {mmNearby}},
      {{"--threshold", "1:2:3", "--group-shares", "equal,5:3:2", "--groups", "3"},
       {3},
       {{}, {5, 3, 2}},
       {{12.5, 25, 37.5}},
       {37.5},
       {1},
       {mmNearby}},
      // A range with a step is one threshold for every group, though it has a colon.
      {{"--threshold", "0..8:4"}, {2}, {{}}, {{}}, {0, 50, 100}, {1}, {mmNearby}},
  };
  for (const auto& Case : Cases) {
    // A fresh sweep for each case.
    TSettingsSweep Settings;
    ASSERT_EQ(ResolvedMessage(kBatchRules, Case.Arguments, Settings), "accepted");
    EXPECT_EQ(GroupCounts(Settings), Case.Groups);
    EXPECT_EQ(GroupShares(Settings), Case.Shares);
    // A sweep may hold thresholds of either kind, so they are sorted into two lists, each in sweep
    // order. A threshold for all groups is read through its index 0.
    std::vector<std::vector<double>> PerGroup;
    std::vector<double> Every;
    for (const TThresholds& One : Thresholds(Settings)) {
      if (One.IsPerGroup())
        PerGroup.push_back(One.Values());
      else
        Every.push_back(One[0]);
    }
    // An empty list is replaced by the filler the table uses, so that cases need not tell "none of
    // this kind" apart.
    EXPECT_EQ(PerGroup.empty() ? TLists{{}} : PerGroup, Case.GroupThresholds);
    EXPECT_EQ(Every.empty() ? std::vector<double>{37.5} : Every, Case.Thresholds);
    EXPECT_EQ(SweepValues(Settings, "--radius",
                          [](const TRunSettings& S) { return S.Model.NeighbourhoodRadius; }),
              Case.Radii);
    EXPECT_EQ(SweepValues(Settings, "--move", [](const TRunSettings& S) { return S.Model.Move; }),
              Case.Moves);
  }
}

// Groups must fit every combination: with "2,3" the pair 3:5 suits 2 groups but not 3, so it is
// refused, and it is echoed in eighths as 3/8:5/8. In the last two cases, 309 nines exceed the
// largest double (about 1.8e308) on their own, while 1 followed by 308 zeros fits but two of them
// add up to 2e308.
TEST(SettingOptions, ModelVariantsRefuseWhatTheyCannotMean) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--groups", "6"}, "--groups: value out of range \"6\""},
      {{"--groups", "1"}, "--groups: value out of range \"1\""},
      {{"--radius", "4"}, "--radius: value out of range \"4\""},
      {{"--radius", "0"}, "--radius: value out of range \"0\""},
      {{"--move", "far"}, "--move: unknown move mode \"far\""},
      {{"--group-shares", "70"}, "--group-shares: not one share per group \"70\""},
      {{"--group-shares", "70:0"}, "--group-shares: a share must be above 0 \"70:0\""},
      {{"--group-shares", "70:-30"}, "--group-shares: malformed value \"70:-30\""},
      {{"--group-shares", "1:1:1:1:1:1"}, "--group-shares: more shares than groups can be"},
      {{"--group-shares", "7e1:30"}, "--group-shares: malformed value \"7e1:30\""},
      {{"--threshold", "3/8:9/8"}, "--threshold: value out of range \"9/8\" in \"3/8:9/8\""},
      {{"--threshold", "3,3/8:5/8"}, "--threshold: mixes one threshold for all groups with one"},
      {{"--threshold", "0..2:4/8"}, "--threshold: malformed range"},
      {{"--groups", "3", "--group-shares", "70:30"},
       "--group-shares: 70:30 gives 2 values for 3 groups (--groups); give one per group"},
      {{"--groups", "2,3", "--threshold", "3:5"},
       "--threshold: 3/8:5/8 gives 2 values for 3 groups (--groups)"},
      {{"--group-shares", "70:30,1:1:2"},
       "--group-shares: 1:1:2 gives 3 values where others give 2; one number of groups"},
      {{"--group-shares", "70:30", "--threshold", "1:2:3"},
       "--group-shares: 70:30 gives 2 values where others give 3"},
      // Equal shares still name their groups: three, not the default two.
      {{"--groups", "2", "--group-shares", "1:1:1"},
       "--group-shares: 1:1:1 gives 3 values for 2 groups (--groups); give one per group"},
      {{"--groups", "4", "--group-shares", "1:1"},
       "--group-shares: 1:1 gives 2 values for 4 groups (--groups)"},
      {{"--group-shares", "1:1:1", "--threshold", "3/8:3/8"},
       "--group-shares: 1:1:1 gives 3 values where others give 2"},
      // Weights whose sum no double holds would leave the world without shares.
      {{"--group-shares", std::string(309, '9').append(":").append(309, '9').append(":1")},
       "--group-shares: value out of range"},
      {{"--group-shares",
        std::string("1").append(308, '0').append(":1").append(308, '0').append(":1")},
       "--group-shares: shares too large to add up"},
  };
  for (const auto& Case : Cases) {
    TSettingsSweep Settings;
    const std::string Message = ResolvedMessage(kBatchRules, Case.Arguments, Settings);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
}

// Group shares, radius and move mode are open to the window as single values; thresholds that
// differ by group are not.
TEST(SettingOptions, TheWindowTakesTheVariantsButOneThresholdForEveryGroup) {
  TSettingsSweep Settings;
  const std::string Message = ResolvedMessage(kWindowRules, {"--threshold", "3/8:5/8"}, Settings);
  EXPECT_EQ(Message.rfind("--threshold: takes one threshold for every group here", 0), 0u)
      << Message;
  EXPECT_EQ(ResolvedMessage(kWindowRules, {"--radius", "1,2"}, Settings)
                .rfind("--radius: takes one value, got \"1,2\"", 0),
            0u);
  ASSERT_EQ(
      ResolvedMessage(kWindowRules,
                      {"--group-shares", "1:2:1", "--radius", "3", "--move", "anywhere"}, Settings),
      "accepted");
  const TRunSettings First = Settings.First();
  // The 3 groups come from the three shares, as --groups was not given.
  EXPECT_EQ(First.Model, (TModel{3, {1, 2, 1}, 3, mmAnywhere}));
  EXPECT_FALSE(First.Thresholds.IsPerGroup());
}

// A message quotes the item at fault and, when it is one item of a longer value, the whole
// value as typed: "37,5%" read as the items 37 and 5% must show the comma.
TEST(SettingOptions, MessagesQuoteTheItemAndTheWholeValue) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--threshold", "37,5%"}, "--threshold: value out of range \"37\" in \"37,5%\"; expected"},
      {{"--threshold", "9/8"}, "--threshold: value out of range \"9/8\"; expected"},
      {{"--threshold", "2,9/8"}, "--threshold: value out of range \"9/8\" in \"2,9/8\"; expected"},
      {{"--threshold", "0..9"}, "--threshold: value out of range \"9\" in \"0..9\"; expected"},
      {{"--agents", "400,x"}, "--agents: malformed value \"x\" in \"400,x\"; expected"},
      {{"--agents", "400"}, "accepted"},
      {{"--centers", "none,tan"},
       "--centers: unknown centre mode \"tan\" in \"none,tan\"; expected"},
      {{"--threshold", "3,101%"},
       "--threshold: value out of range \"101%\" in \"3,101%\"; expected"},
  };
  TSettingsSweep Settings;
  const TOptionTable Table = SettingOptions(Settings, kBatchRules);
  for (const auto& Case : Cases) {
    const std::string Message = UsageMessage(Table, Case.Arguments);
    // The accepted row passes through the same check, since UsageMessage then returns the word
    // "accepted".
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
}

// A value of any length is echoed by its start and its length, so the message stays a line.
TEST(SettingOptions, LongValuesAreCutInMessages) {
  TSettingsSweep Settings;
  TOptionTable Table = SettingOptions(Settings, kBatchRules);
  const std::string Long = "4" + std::string(131071, '0');
  // Four ways for a long text to reach a message: as a value, as one item of a list, as an option
  // name and as a bare argument.
  for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
           {"--agents", Long}, {"--threshold", "3," + Long}, {"--" + Long}, {Long}}) {
    const std::string Message = UsageMessage(Table, Arguments);
    EXPECT_LT(Message.size(), 400u) << Message.substr(0, 400);
    // The last argument is the long one in each case, and its full length must be stated: 131072
    // bytes for Long, 131074 for "3," followed by Long.
    EXPECT_NE(Message.find("\u2026(" + std::to_string(Arguments.back().size()) + " bytes)"),
              std::string::npos)
        << Message.substr(0, 400);
  }
  // The cut falls between characters: "é" is two bytes, and 64 bytes in would split one.
  std::string Accented = "x";
  while (Accented.size() < 100) Accented += "\xc3\xa9";
  // The text is one byte and 50 pairs, 101 bytes. Pairs start at odd offsets, so the one at 63
  // covers bytes 63 and 64; cutting after 64 bytes would halve it, and the cut moves back to 63.
  // The count is still that of the whole text.
  EXPECT_EQ(QuotedValue(Accented), Quoted(Accented.substr(0, 63)) + "\u2026(101 bytes)");
  // A short value is only put in quotes, with no ellipsis or byte count.
  EXPECT_EQ(QuotedValue("short"), "\"short\"");
}
