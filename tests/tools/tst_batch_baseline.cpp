// The classic rule, kept: with every variant of the model at its default, enclave-batch writes
// the values the program wrote before there were variants, column for column, and the same
// pictures, byte for byte (tests/data/baseline, with the commands that made them).

#include <map>

#include "BatchProcess.h"
#include "CsvTable.h"

using namespace batch_test;

namespace {

const fs::path kBaseline = fs::path(ENCLAVE_TEST_DATA) / "baseline";

struct TBaselineCase {
  const char* Name;  // the stored file, without its ending
  std::vector<std::string> Arguments;
  bool Png;
};

const TBaselineCase kCases[] = {
    {"centers-sizes",
     {"--seed", "11", "--centers", "none,one,ten", "--cell-size", "3,10", "--steps", "30",
      "--every", "5"},
     false},
    {"thresholds",
     {"--seed", "7", "--threshold", "0,5,8,40%", "--agents", "2500", "--centers", "one",
      "--cell-size", "10", "--runs", "2", "--steps", "30", "--every", "5"},
     false},
    {"crowded",
     {"--seed", "3", "--agents", "500", "--cell-size", "20", "--centers", "ten", "--threshold", "6",
      "--steps", "30", "--every", "5"},
     false},
    {"ten-centers-size5",
     {"--seed", "5", "--agents", "3000", "--cell-size", "5", "--centers", "ten", "--threshold", "4",
      "--steps", "30"},
     true},
    {"size3",
     {"--seed", "9", "--agents", "9000", "--cell-size", "3", "--centers", "none", "--steps", "12"},
     true},
};

void PrintTo(const TBaselineCase& Case, std::ostream* Out) { *Out << Case.Name; }

// A CSV's rows as maps from column to value.
std::vector<std::map<std::string, std::string>> Records(const std::string& Text) {
  const csv_test::TCsvTable Table(Text);
  std::vector<std::map<std::string, std::string>> Rows;
  for (const std::vector<std::string>& Fields : Table.Rows) {
    EXPECT_EQ(Fields.size(), Table.Header.size()) << csv_test::JoinFields(Fields);
    auto& Row = Rows.emplace_back();
    for (std::size_t K = 0; K < Table.Header.size() && K < Fields.size(); ++K)
      Row[Table.Header[K]] = Fields[K];
  }
  return Rows;
}

class Baseline : public BatchProcess, public testing::WithParamInterface<TBaselineCase> {
 protected:
  // Runs the case with More added, into Name.csv (and Name.png), and returns the CSV.
  std::string RunCase(const std::string& Name, const std::vector<std::string>& More) {
    const TBaselineCase& Case = GetParam();
    std::vector<std::string> Arguments = {"--quiet", "--jobs", "2"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    Arguments.insert(Arguments.end(), {"--out", (Dir / (Name + ".csv")).string()});
    if (Case.Png) Arguments.insert(Arguments.end(), {"--png", (Dir / (Name + ".png")).string()});
    EXPECT_EQ(Run(Arguments), 0) << Errors();
    return Read(Dir / (Name + ".csv"));
  }
};

}  // namespace

TEST_P(Baseline, EveryVariantAtItsDefaultGivesTheClassicValues) {
  const TBaselineCase& Case = GetParam();
  const std::string Stored = Read(kBaseline / (std::string(Case.Name) + ".csv"));
  ASSERT_FALSE(Stored.empty()) << "no stored file " << Case.Name;
  const std::string Now = RunCase("now", {});
  // Every stored line, the header too, is the start of the new one: the old columns keep
  // their places and their text, and the new ones come after them.
  std::istringstream StoredLines(Stored);
  std::istringstream NowLines(Now);
  std::string StoredLine;
  std::string NowLine;
  int LineNumber = 0;
  while (std::getline(StoredLines, StoredLine)) {
    ++LineNumber;
    ASSERT_TRUE(std::getline(NowLines, NowLine)) << "line " << LineNumber << " is gone";
    ASSERT_EQ(NowLine.substr(0, StoredLine.size() + 1), StoredLine + ",") << "line " << LineNumber;
  }
  EXPECT_FALSE(std::getline(NowLines, NowLine)) << "more lines than stored";
  const auto Old = Records(Stored);
  const auto New = Records(Now);
  ASSERT_EQ(New.size(), Old.size());
  for (std::size_t Row = 0; Row < Old.size(); ++Row) {
    for (const auto& [Column, Value] : Old[Row]) {
      const auto Found = New[Row].find(Column);
      ASSERT_TRUE(Found != New[Row].end()) << "column " << Column << " is gone";
      ASSERT_EQ(Found->second, Value) << Column << " in row " << Row + 1;
    }
    // The new columns say the classic rule, and the two groups have their shares.
    EXPECT_EQ(New[Row].at("groups"), "2");
    EXPECT_EQ(New[Row].at("group_shares"), "equal");
    EXPECT_EQ(New[Row].at("radius"), "1");
    EXPECT_EQ(New[Row].at("move"), "nearby");
    for (const char* Empty : {"content_percent_g2", "same_group_percent_g4"}) {
      EXPECT_EQ(New[Row].at(Empty), "");
    }
    EXPECT_FALSE(New[Row].at("content_percent_g1").empty());
  }
  if (Case.Png) {
    EXPECT_EQ(Read(Dir / "now.png"), Read(kBaseline / (std::string(Case.Name) + ".png")))
        << "the picture changed";
  }
  // The defaults given on the command line are the same as none given.
  const std::string Given = RunCase(
      "given", {"--groups", "2", "--group-shares", "50:50", "--radius", "1", "--move", "nearby"});
  EXPECT_EQ(Given, Now);
  if (Case.Png) {
    EXPECT_EQ(Read(Dir / "given.png"), Read(Dir / "now.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, Baseline, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TBaselineCase>& Info) {
                           std::string Name = Info.param.Name;
                           std::erase(Name, '-');
                           return Name;
                         });
