// The settings' rows: what both programs read, write back and compare, from one row each.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Columns.h"
#include "SettingRows.h"
#include "SweepValues.h"

using namespace enclave;
using namespace enclave::options;

namespace {

// The usage message for Arguments read with the setting rows of Rules and resolved, or
// "accepted" with the settings in Into.
std::string Read(const TSettingRules& Rules, const std::vector<std::string>& Arguments,
                 TSettingsSweep& Into) {
  Into = TSettingsSweep{};
  try {
    ResolveSettings(Into, ParseCommandLine(SettingOptions(Into, Rules), Arguments, false));
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

// Text split at its spaces, as a shell splits the copied command.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Out;
  std::string Word;
  for (const char C : Text + " ") {
    if (C != ' ') {
      Word += C;
    } else if (!Word.empty()) {
      Out.push_back(Word);
      Word.clear();
    }
  }
  return Out;
}

}  // namespace

// A list that names one value twice would run the same runs again with the same seeds: a
// summary of it has twice the rows, and a plot shows one dot.
TEST(SettingRows, AListNamingOneValueTwiceIsRefused) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--threshold", "3,3"}, "--threshold: value given twice \"37.5%\" in \"3,3\""},
      {{"--threshold", "3,37.5%"}, "--threshold: value given twice \"37.5%\" in \"3,37.5%\""},
      {{"--threshold", "0..8:2,3/8,4"}, "--threshold: value given twice \"50%\""},
      {{"--threshold", "3/8:5/8,37.5%:62.5%"}, "--threshold: value given twice \"37.5%:62.5%\""},
      {{"--agents", "400,200..600:200"}, "--agents: value given twice \"400\""},
      {{"--agents", "1..10000000,10000000"}, "--agents: value given twice \"10000000\""},
      {{"--cell-size", "010,10"}, "--cell-size: value given twice \"10\""},
      {{"--radius", "1..3,2"}, "--radius: value given twice \"2\""},
      {{"--centers", "none,ten,none"}, "--centers: value given twice \"none\""},
      {{"--move", "anywhere,anywhere"}, "--move: value given twice \"anywhere\""},
      {{"--area", "404x404,808x404,404x404"}, "--area: value given twice \"404x404\""},
      // Shares are weights: these are the same world.
      {{"--group-shares", "70:30,7:3"}, "--group-shares: value given twice \"7:3\""},
      {{"--group-shares", "equal,2:2"}, "--group-shares: value given twice"},
  };
  for (const auto& Case : Cases) {
    TSettingsSweep Settings;
    const std::string Message = Read(kBatchRules, Case.Arguments, Settings);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
  }
  // Values that only look alike are different runs.
  TSettingsSweep Settings;
  EXPECT_EQ(Read(kBatchRules, {"--threshold", "37.5%,37.5000001%", "--agents", "1..99:2,2..100:2"},
                 Settings),
            "accepted");
  EXPECT_EQ(Settings.Combinations(), 2 * 100);
}

// The copied command and the shard line write settings back as options: read again, they
// give the same settings, whatever the value.
TEST(SettingRows, SettingsWrittenAsOptionsReadBackTheSame) {
  std::vector<TRunSettings> Cases(6);
  Cases[1].Thresholds = 100;
  Cases[1].CenterMode = cmTenCenters;
  Cases[2].Thresholds = 37.5000001;  // not a whole number of eighths
  Cases[2].Area = {808, 300};
  Cases[3].Thresholds = TThresholds::PerGroup({12.5, 0.0025, 100});
  Cases[3].Model = {3, {1, 2.5, 1}, 2, mmAnywhere};
  Cases[4].Model = {5, {}, 3, mmNearby};
  Cases[4].AgentCount = 10'000'000;
  Cases[5].Model.GroupShares = {70, 30};
  Cases[5].CellSize = 2;
  for (const TRunSettings& Settings : Cases) {
    const std::string Text = SettingsOptionText(Settings);
    TSettingsSweep Read;
    ASSERT_EQ(::Read(kBatchRules, Words(Text), Read), "accepted") << Text;
    EXPECT_EQ(Read.Combinations(), 1) << Text;
    EXPECT_EQ(Read.First(), Settings) << Text;
  }
  // The classic rule's settings are written as the form shows them, and no variant.
  EXPECT_EQ(SettingsOptionText(TRunSettings{}),
            " --agents 1200 --cell-size 10 --centers none --threshold 3/8 --area 404x404");
  EXPECT_EQ(SettingsOptionText(Cases[3]),
            " --agents 1200 --cell-size 10 --centers none --threshold 1/8:0.0025%:8/8 --area "
            "404x404 --groups 3 --group-shares 1:2.5:1 --radius 2 --move anywhere");
}

TEST(SettingRows, SweepsWrittenAsOptionsReadBackTheSameAndShort) {
  const std::vector<std::vector<std::string>> Cases = {
      {"--agents", "1..10000000:3,3,6,20..50:15", "--threshold", "0..8:4,37.5000001%"},
      {"--threshold", "1:2:3,3:2:1", "--group-shares", "equal,1:2:1", "--radius", "3,1"},
      {"--centers", "ten,none", "--area", "404x404,808x1000", "--move", "anywhere,nearby"},
      {"--groups", "2..5"},
  };
  for (const std::vector<std::string>& Arguments : Cases) {
    TSettingsSweep Sweep;
    ASSERT_EQ(Read(kBatchRules, Arguments, Sweep), "accepted");
    const std::string Text = SweepOptionText(Sweep);
    EXPECT_LT(Text.size(), 300u) << "long ranges stay ranges";
    TSettingsSweep Again;
    ASSERT_EQ(Read(kBatchRules, Words(Text), Again), "accepted") << Text;
    ASSERT_EQ(Again.Combinations(), Sweep.Combinations()) << Text;
    for (std::size_t Row = 0; Row < Sweep.RowCount(); ++Row) {
      const auto Texts = [Row](const TSettingsSweep& Of) {
        return test::SweepValues(Of, SettingRows()[Row].Option, [Row](const TRunSettings& S) {
          return SettingRows()[Row].Text(S);
        });
      };
      EXPECT_EQ(Texts(Again), Texts(Sweep)) << Text;
    }
  }
}

// The window's "settings changed" and its model note come from the rows too.
TEST(SettingRows, ChangesAndNotesNameTheSettingsThatDiffer) {
  const auto Names = [](const TRunSettings& A, const TRunSettings& B) {
    std::vector<std::string> Out;
    for (const TSettingRow* Row : ChangedSettings(A, B)) Out.emplace_back(Row->Word);
    return Out;
  };
  TRunSettings Other;
  EXPECT_TRUE(Names(Other, TRunSettings{}).empty());
  // The threshold applies from the next step, the drawing area is the window's own.
  Other.Thresholds = 50;
  Other.Area = {808, 808};
  EXPECT_TRUE(Names(Other, TRunSettings{}).empty());
  Other.AgentCount = 900;
  Other.Model.NeighbourhoodRadius = 2;
  Other.Model.GroupShares = {1, 3};
  EXPECT_EQ(Names(Other, TRunSettings{}),
            (std::vector<std::string>{"number of agents", "group shares", "radius"}));

  EXPECT_TRUE(VariantNotes(TRunSettings{}).empty());
  EXPECT_EQ(VariantNotes(Other), (std::vector<std::string>{"shares 1:3", "radius 2"}));
}

// The double a reader parses from Value printed with four decimals, as the CSV prints it.
double ParsedFromText(double Value) {
  std::array<char, 64> Text;
  const auto End =
      std::to_chars(Text.data(), Text.data() + Text.size(), Value, std::chars_format::fixed, 4).ptr;
  double Parsed = 0;
  std::from_chars(Text.data(), End, Parsed);
  return Parsed;
}

// A column's number for a reader without text is the one the printed field parses to, to the
// bit: not the unrounded value, and right on the halfway cases where rounding goes either way.
TEST(Columns, PrintedValueIsWhatTheFourDecimalTextParsesTo) {
  std::vector<double> Values = {0.0,         -0.0,     100.0,   100.0 * 2 / 3,
                                100.0 / 7,   -0.00004, 0.00005, -0.00005,
                                0.78125,      // 7812.5 ten-thousandths: a true halfway case
                                0.03125 / 8,  // 0.00390625: another, below one hundredth
                                12.34565,
                                1e15 + 0.25,  // beyond the digits a double keeps past 10^4
                                1e20,        -1e20};
  // Decimals a hair either side of halfway between two printed values.
  for (const double Halfway : {0.00015, 1.23455, 49.99995, 76543.21095}) {
    double Near = Halfway;
    for (int K = 0; K < 4; ++K) Near = std::nextafter(Near, 0.0);
    for (int K = 0; K < 8; ++K, Near = std::nextafter(Near, 1e9)) Values.push_back(Near);
  }
  // Shares of whole counts as percentages, the CSV's commonest numbers.
  for (int Count = 1; Count <= 3000; Count += 7) {
    for (int Part = 0; Part <= Count; Part += 1 + Count / 50) {
      Values.push_back(static_cast<double>(Part) / Count * 100);
    }
  }
  for (const double Value : Values) {
    const double Printed = csv::PrintedValue(Value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Printed),
              std::bit_cast<std::uint64_t>(ParsedFromText(Value)))
        << Value;
  }
  EXPECT_NE(csv::PrintedValue(100.0 / 7), 100.0 / 7);
  EXPECT_EQ(csv::PrintedValue(100.0 / 7), 14.2857);
  EXPECT_TRUE(std::isnan(csv::PrintedValue(std::numeric_limits<double>::quiet_NaN())));
}

// Every column has one row: its format, meaning and title, and for a setting its row.
TEST(Columns, EveryColumnOfTheHeaderHasItsRow) {
  // With every index selected, the header names every column of the table.
  csv::SelectIndices({ixAll});
  std::string Header = csv::CsvHeader();
  csv::SelectIndices({});
  ASSERT_EQ(Header.back(), '\n');
  Header.pop_back();
  std::size_t Count = 0;
  for (const std::string& Name : Words([&] {
         std::string Spaced = Header;
         for (char& C : Spaced) C = C == ',' ? ' ' : C;
         return Spaced;
       }())) {
    const csv::TColumnInfo* Column = csv::FindColumn(Name);
    ASSERT_NE(Column, nullptr) << Name;
    EXPECT_FALSE(Column->Meaning.empty()) << Name;
    EXPECT_FALSE(Column->Title.empty()) << Name;
    EXPECT_EQ(Column->Setting != nullptr, Column->Format == csv::TFormat::Setting) << Name;
    if (Column->Setting) {
      EXPECT_NE(Column->Setting->Columns.find(Name), std::string_view::npos) << Name;
      EXPECT_EQ(csv::IsModelColumn(Name), Column->Setting->Variant) << Name;
    }
    ++Count;
  }
  EXPECT_EQ(Count, csv::Columns().size());
  // Every setting's columns are in the header, and the variants' after the measures.
  const std::size_t Step = static_cast<std::size_t>(csv::FindColumn("step") - &csv::Columns()[0]);
  for (const TSettingRow& Row : SettingRows()) {
    for (const std::string& Name : Words([&] {
           std::string Spaced(Row.Columns);
           for (char& C : Spaced) C = C == ',' ? ' ' : C;
           return Spaced;
         }())) {
      const csv::TColumnInfo* Column = csv::FindColumn(Name);
      ASSERT_NE(Column, nullptr) << Name;
      EXPECT_EQ(static_cast<std::size_t>(Column - &csv::Columns()[0]) > Step, Row.Variant) << Name;
    }
  }
}

// The field's usual dynamics: bad values and settings that contradict each other are refused
// with one line naming the option; the comparison's two cases are accepted as written.
TEST(SettingRows, StandardDynamicsRefuseBadValuesAndSenselessCombinations) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;  // the start of the message, or "accepted"
  } Cases[] = {
      {{"--activation", "sideways"}, "--activation: unknown value \"sideways\""},
      {{"--activation", "random,random"}, "--activation: value given twice \"random\""},
      {{"--edges", "torus"}, "--edges: unknown value \"torus\""},
      {{"--neighborhood", "hex"}, "--neighborhood: unknown value \"hex\""},
      {{"--min-alike", "49"}, "--min-alike: "},
      {{"--min-alike", "-1"}, "--min-alike: "},
      {{"--min-alike", "3:x"}, "--min-alike: "},
      {{"--min-alike", "3:4:5", "--groups", "2"}, "--min-alike: 3:4:5 gives 3 values for 2"},
      {{"--density", "0"}, "--density: out of range \"0\""},
      {{"--density", "1.5"}, "--density: out of range \"1.5\""},
      {{"--density", "nan"}, "--density: out of range \"nan\""},
      {{"--density", "0.5x"}, "--density: malformed value \"0.5x\""},
      {{"--upper-threshold", "9"}, "--upper-threshold: "},
      {{"--min-alike", "3", "--threshold", "3/8:5/8"}, "--min-alike: judges by a count"},
      {{"--density", "0.5", "--agents", "100"}, "--density: gives the number of agents"},
      {{"--upper-threshold", "2", "--threshold", "3"}, "--upper-threshold: 2/8 is below"},
      {{"--upper-threshold", "4", "--threshold", "3/8:5/8"}, "--upper-threshold: 4/8 is below"},
      {{"--upper-threshold", "3", "--threshold", "3"}, "accepted"},
      {{"--min-alike", "3", "--threshold", "5", "--upper-threshold", "4"}, "accepted"},
      {{"--min-alike", "3:4", "--upper-threshold", "7"}, "accepted"},
      {{"--area", "400x400", "--edges", "bounded", "--density", "0.625", "--activation", "random",
        "--min-alike", "3", "--move", "anywhere"},
       "accepted"},
      {{"--area", "1000x1000", "--edges", "bounded", "--density", "0.8", "--activation", "random",
        "--radius", "2", "--min-alike", "8", "--move", "anywhere"},
       "accepted"},
  };
  for (const auto& Case : Cases) {
    TSettingsSweep Into;
    const std::string Message = Read(kBatchRules, Case.Arguments, Into);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
    EXPECT_EQ(Message.find('\n'), std::string::npos) << Message;
  }
  // The small case's settings reach the model.
  TSettingsSweep Into;
  ASSERT_EQ(Read(kBatchRules,
                 {"--edges", "bounded", "--density", "0.625", "--activation", "random",
                  "--min-alike", "3:4", "--neighborhood", "von-neumann", "--upper-threshold", "7"},
                 Into),
            "accepted");
  const TModel Model = Into.First().Model;
  EXPECT_EQ(Model.Edges, edBounded);
  EXPECT_EQ(Model.Density, 0.625);
  EXPECT_EQ(Model.Activation, acRandomOrder);
  EXPECT_EQ(Model.MinAlike, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(Model.Neighbourhood, nbVonNeumann);
  EXPECT_EQ(Model.UpperPercent, 87.5);
  EXPECT_EQ(Into.First().Model.Groups, 2);
  // The window takes one value of each.
  EXPECT_EQ(Read(kWindowRules, {"--edges", "wrap,bounded"}, Into).rfind("--edges: takes one", 0),
            0u);
}
