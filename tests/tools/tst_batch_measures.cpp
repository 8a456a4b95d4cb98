// The segregation indices from the built enclave-batch: asked for, they follow every other
// column under their fixed names, hold their identities, and pass through the summary, the
// merge and the plot; not asked for, the CSV is as it was.

#include <cmath>
#include <string>
#include <vector>

#include "BatchProcess.h"
#include "CsvTable.h"

using namespace batch_test;
using csv_test::TCsvTable;

namespace {

// The order counts, as the whole list is compared with the end of the header. Five groups give 5
// isolations and 5 x 4 = 20 exposures, one for each ordered pair of different groups; with the
// four other indices that makes 29 columns.
const std::vector<std::string> kIndexColumns = {
    "dissimilarity",  "entropy_index",  "isolation_g0",   "isolation_g1",       "isolation_g2",
    "isolation_g3",   "isolation_g4",   "exposure_g0_g1", "exposure_g0_g2",     "exposure_g0_g3",
    "exposure_g0_g4", "exposure_g1_g0", "exposure_g1_g2", "exposure_g1_g3",     "exposure_g1_g4",
    "exposure_g2_g0", "exposure_g2_g1", "exposure_g2_g3", "exposure_g2_g4",     "exposure_g3_g0",
    "exposure_g3_g1", "exposure_g3_g2", "exposure_g3_g4", "exposure_g4_g0",     "exposure_g4_g1",
    "exposure_g4_g2", "exposure_g4_g3", "morans_i",       "cluster_coefficient"};

class Measures : public BatchProcess {
 protected:
  // Runs the program and parses what it wrote. Each call writes the same out.csv, so a test that
  // needs the raw text must read it before the next call. The status is checked with EXPECT
  // because GoogleTest's ASSERT works only in functions that return void.
  TCsvTable Csv(std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.end(), {"--seed", "5", "--quiet", "--out", Path("out.csv")});
    EXPECT_EQ(Run(Arguments), 0) << Errors();
    return TCsvTable(Read(Dir / "out.csv"));
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
};

// An empty field makes std::stod throw, so fields that should be empty are compared as strings
// instead.
double Number(const std::string& Field) { return std::stod(Field); }

TEST_F(Measures, AllFollowEveryOtherColumnUnderTheirNames) {
  // Steps 0, 10 and 20 are recorded, so row 0 is the random start and row 2 the end.
  const TCsvTable Plain = Csv({"--steps", "20", "--every", "10"});
  // Kept now, since the next run overwrites the file.
  const std::string PlainText = Read(Dir / "out.csv");
  const TCsvTable All = Csv({"--steps", "20", "--every", "10", "--measures", "all"});
  const std::vector<std::string> Before(
      All.Header.begin(), All.Header.begin() + static_cast<long>(Plain.Header.size()));
  EXPECT_EQ(Before, Plain.Header);
  const std::vector<std::string> After(All.Header.begin() + static_cast<long>(Plain.Header.size()),
                                       All.Header.end());
  EXPECT_EQ(After, kIndexColumns);
  // The loops below use one row number for both tables, so a difference in length must end the
  // test here.
  ASSERT_EQ(All.Rows.size(), Plain.Rows.size());
  // The other columns' fields are those of the run without indices: measuring changes nothing.
  for (std::size_t Row = 0; Row < All.Rows.size(); ++Row) {
    const std::vector<std::string> Same(
        All.Rows[Row].begin(), All.Rows[Row].begin() + static_cast<long>(Plain.Header.size()));
    EXPECT_EQ(Same, Plain.Rows[Row]);
  }
  EXPECT_EQ(PlainText.find("dissimilarity"), std::string::npos);
  for (std::size_t Row = 0; Row < All.Rows.size(); ++Row) {
    // Two groups: a group's isolation and its exposure to the other add to 1; the exposures
    // of groups 2 to 4 are empty.
    EXPECT_NEAR(Number(All.At(Row, "isolation_g0")) + Number(All.At(Row, "exposure_g0_g1")), 1.0,
                0.00011);
    EXPECT_EQ(All.At(Row, "isolation_g2"), "");
    EXPECT_EQ(All.At(Row, "exposure_g1_g2"), "");
    for (const char* Index :
         {"dissimilarity", "entropy_index", "morans_i", "cluster_coefficient"}) {
      const double Value = Number(All.At(Row, Index));
      EXPECT_GE(Value, -1.0) << Index;
      EXPECT_LE(Value, 1.0) << Index;
    }
  }
  // The world sorts itself: D and Moran's I grow from the random start.
  EXPECT_GT(Number(All.At(2, "dissimilarity")), Number(All.At(0, "dissimilarity")));
  // The margin of 0.2 asks for a clear rise, not one that chance could bring.
  EXPECT_GT(Number(All.At(2, "morans_i")), Number(All.At(0, "morans_i")) + 0.2);
}

// The indices are asked for in the reverse of their column order, which shows that the header
// follows the fixed order and not the list.
TEST_F(Measures, AListGivesItsIndicesAloneAndTheBlockChangesTheBlockIndices) {
  const TCsvTable Two = Csv({"--steps", "5", "--measures", "morans_i,dissimilarity"});
  const std::vector<std::string> Tail(Two.Header.end() - 2, Two.Header.end());
  EXPECT_EQ(Tail, (std::vector<std::string>{"dissimilarity", "morans_i"}));
  const TCsvTable Fine = Csv({"--steps", "5", "--measures", "dissimilarity", "--block", "2"});
  // Both runs have the same seed and are compared at step 0, before any agent has moved, so only
  // the block size differs.
  const TCsvTable Coarse = Csv({"--steps", "5", "--measures", "dissimilarity", "--block", "20"});
  // Smaller blocks hold fewer agents and deviate more from the world's mix by chance.
  EXPECT_GT(Number(Fine.At(0, "dissimilarity")), Number(Coarse.At(0, "dissimilarity")));
}

TEST_F(Measures, UsageErrorsNameTheOption) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  // An index that does not use blocks, such as morans_i alone, leaves --block as useless as no
  // --measures at all, and the message is the same. The last case shows that an index cannot be
  // plotted unless it was also measured.
  const TCase Cases[] = {
      {{"--measures", "gini"}, "--measures: unknown index \"gini\""},
      {{"--measures", "morans_i,morans_i"}, "--measures: index given twice"},
      {{"--block", "3"}, "--block: needs --measures"},
      {{"--measures", "morans_i", "--block", "3"}, "--block: needs --measures"},
      {{"--measures", "all", "--block", "0"}, "--block"},
      {{"--plot", Path("p.svg"), "--plot-measures", "morans_i"}, "unknown measure"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Run(Case.Arguments), 2);
    // The text may stand anywhere in the message, so the entries leave out the program's name in
    // front.
    EXPECT_NE(Errors().find(Case.Message), std::string::npos) << Errors();
  }
}

TEST_F(Measures, SummaryMergeAndPlotCarryThem) {
  // Two thresholds with two runs each make four runs, enough to give both shards some work. The
  // shards and the whole sweep must share these options, or their rows could not be put together
  // again.
  const std::vector<std::string> Sweep = {"--threshold", "2,5",        "--runs", "2",
                                          "--steps",     "20",         "--seed", "9",
                                          "--quiet",     "--measures", "all"};
  const auto With = [&](std::vector<std::string> More) {
    std::vector<std::string> Arguments = Sweep;
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Run(Arguments);
  };
  ASSERT_EQ(With({"--out", Path("whole.csv")}), 0) << Errors();
  ASSERT_EQ(With({"--shard", "1/2", "--out", Path("s1.csv")}), 0) << Errors();
  ASSERT_EQ(With({"--shard", "2/2", "--out", Path("s2.csv")}), 0) << Errors();
  ASSERT_EQ(Run({"--merge", Path("s1.csv"), Path("s2.csv"), "--out", Path("merged.csv")}), 0)
      << Errors();
  // The files must agree byte for byte, so the merge has to restore the order of the rows as well
  // as their values.
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
  ASSERT_EQ(With({"--summary", "--out", Path("summary.csv")}), 0) << Errors();
  ASSERT_EQ(Run({"--summarize", Path("whole.csv"), "--out", Path("summarized.csv"), "--plot",
                 Path("d.svg"), "--plot-measures", "dissimilarity,morans_i"}),
            0)
      << Errors();
  // The summary made while sweeping and the one made later from the written rows must not differ,
  // not even in rounding.
  EXPECT_EQ(Read(Dir / "summarized.csv"), Read(Dir / "summary.csv"));
  const TCsvTable Summary(Read(Dir / "summary.csv"));
  // The last row is that of the last threshold at its last step, 20.
  const std::size_t Last = Summary.Rows.size() - 1;
  EXPECT_GT(Number(Summary.At(Last, "morans_i_mean")), 0.0);
  EXPECT_EQ(Summary.At(Last, "runs"), "2");
  // The mean is that of the two runs' last rows.
  const TCsvTable Whole(Read(Dir / "whole.csv"));
  double Sum = 0;
  int Runs = 0;
  for (std::size_t Row = 0; Row < Whole.Rows.size(); ++Row) {
    // Fields are compared as text, so they must be spelled as the program writes them: threshold 5
    // means 5 of 8 neighbours, written 62.5.
    if (Whole.At(Row, "threshold_percent") == "62.5" && Whole.At(Row, "step") == "20") {
      Sum += Number(Whole.At(Row, "dissimilarity"));
      ++Runs;
    }
  }
  // The sum is halved below, which is the mean only if exactly two rows were found.
  ASSERT_EQ(Runs, 2);
  // Rounding the mean to four decimals can move it by 0.00005, just inside the tolerance.
  EXPECT_NEAR(Number(Summary.At(Last, "dissimilarity_mean")), Sum / 2, 0.00006);
  EXPECT_NE(Read(Dir / "d.svg").find("Moran"), std::string::npos);
}

}  // namespace
