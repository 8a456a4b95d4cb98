// The option table and readers both programs share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"
#include "SettingOptions.h"

using namespace enclave;
using namespace enclave::options;

namespace {

// The usage message for Arguments read with Table, or "accepted".
std::string UsageMessage(const TOptionTable& Table, const std::vector<std::string>& Arguments) {
  try {
    ParseCommandLine(Table, Arguments, false);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

TEST(OptionTable, HelpAndParsingFollowTheRows) {
  std::int64_t Agents = 0;
  bool Paused = false;
  const TOptionTable Table = {
      WholeOption("--agents", "", "N", "agents", {1, 10}, Agents),
      FlagOption("--paused", "-p", "start stopped\nand wait", Paused),
  };
  EXPECT_EQ(OptionHelp(Table),
            "  --agents N          agents\n"
            "  -p, --paused        start stopped\n"
            "                      and wait\n");
  const TCommandLine Given = ParseCommandLine(Table, {"-p", "--agents=5"}, false);
  ASSERT_EQ(Given.Options.size(), 2u);
  EXPECT_EQ(Given.Options[0].Name, "--paused");
  EXPECT_EQ(Given.Options[1].Value, "5");
  ASSERT_NE(Given.Find("--paused"), nullptr);
  EXPECT_EQ(Given.Find("--paused")->Spelling, "-p");
  EXPECT_EQ(Agents, 5);
  EXPECT_TRUE(Paused);
}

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
  TSettingsSweep Settings;
  const TOptionTable Window = SettingOptions(Settings, kWindowRules);
  for (const auto& Case : Cases) {
    const std::string Message = UsageMessage(Window, Case.Arguments);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
  EXPECT_EQ(UsageMessage(Window, {"--threshold", "50%"}), "accepted");
  EXPECT_EQ(Settings.First().ThresholdPercent, 50);
}

// Every integer of every option is read by one reader: leading zeros mean what they say in all.
TEST(SettingOptions, LeadingZerosAreReadAlikeEverywhere) {
  TSettingsSweep Settings;
  TOptionTable Table = SettingOptions(Settings, kBatchRules);
  Table.push_back(AreaOption(Settings.Areas));
  EXPECT_EQ(UsageMessage(Table, {"--agents", "0001200", "--cell-size", "05", "--threshold",
                                 "03/8,0..08:04", "--area", "0000404x0808"}),
            "accepted");
  EXPECT_EQ(Settings.AgentCounts.Values(), std::vector<std::int32_t>{1200});
  EXPECT_EQ(Settings.CellSizes.Values(), std::vector<std::int32_t>{5});
  EXPECT_EQ(Settings.ThresholdPercents.Values(), (std::vector<double>{37.5, 0, 50, 100}));
  EXPECT_EQ(Settings.Areas, (std::vector<TArea>{{404, 808}}));
  // Zeros never make a value out of range or malformed by themselves, nor hide one that is.
  EXPECT_EQ(UsageMessage(Table, {"--area", "000000000000000000000404x404"}), "accepted");
  EXPECT_EQ(
      UsageMessage(Table, {"--area", "0x404"}).rfind("--area: value out of range \"0x404\"", 0),
      0u);
  EXPECT_EQ(UsageMessage(Table, {"--agents", "00000"}).rfind("--agents: value out of range", 0),
            0u);
}

// Help lines take their limits and defaults from the settings header.
TEST(SettingOptions, HelpShowsTheHeadersLimitsAndDefaults) {
  TSettingsSweep Settings;
  const std::string Help = OptionHelp(SettingOptions(Settings, kWindowRules));
  using namespace settings;
  const auto Has = [&Help](const std::string& Text) {
    return Help.find(Text) != std::string::npos;
  };
  EXPECT_TRUE(Has("agents, " + std::to_string(kAgentCountMin) + " to " +
                  std::to_string(kAgentCountMax) + " (default " +
                  std::to_string(kAgentCountDefault) + ")"))
      << Help;
  EXPECT_TRUE(Has("cell side in pixels, " + std::to_string(kCellSizeMin) + " to " +
                  std::to_string(kCellSizeMax) + " (default " + std::to_string(kCellSizeDefault) +
                  ")"))
      << Help;
  EXPECT_TRUE(Has("(default " + std::string(CenterName(kCenterModeDefault)) + ")")) << Help;
  EXPECT_TRUE(Has("(default " + std::to_string(kThresholdEighthsDefault) + "/8)")) << Help;
  // And what the help says is the default is what a command line without the option gets.
  EXPECT_EQ(Settings.First(), TRunSettings{});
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
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
}

// A value of any length is echoed by its start and its length, so the message stays a line.
TEST(SettingOptions, LongValuesAreCutInMessages) {
  TSettingsSweep Settings;
  TOptionTable Table = SettingOptions(Settings, kBatchRules);
  const std::string Long = "4" + std::string(131071, '0');
  for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
           {"--agents", Long}, {"--threshold", "3," + Long}, {"--" + Long}, {Long}}) {
    const std::string Message = UsageMessage(Table, Arguments);
    EXPECT_LT(Message.size(), 400u) << Message.substr(0, 400);
    EXPECT_NE(Message.find("\u2026(" + std::to_string(Arguments.back().size()) + " bytes)"),
              std::string::npos)
        << Message.substr(0, 400);
  }
  // The cut falls between characters: "é" is two bytes, and 64 bytes in would split one.
  std::string Accented = "x";
  while (Accented.size() < 100) Accented += "\xc3\xa9";
  EXPECT_EQ(QuotedValue(Accented), Quoted(Accented.substr(0, 63)) + "\u2026(101 bytes)");
  EXPECT_EQ(QuotedValue("short"), "\"short\"");
}
