// A sweep split into shards: the shards' rows are the whole sweep's, and merging them gives
// the whole sweep's file byte for byte, also when GNU parallel runs them.

#include <csignal>
#include <cstdlib>
#include <set>

#include "BatchProcess.h"
#include "CsvTable.h"

using namespace batch_test;

namespace {

// Runs the enclave-batch program on small sweeps, in whole and in shards, and compares the files
// it leaves in the test's directory. A shard comes from a run with --shard K/N; a second run with
// --merge reads the shards back, and its output has to equal the file of the unsharded run. The
// same shards, damaged one way at a time, have to be refused without leaving an output. The
// constant sweep gives 3 thresholds x 2 centre modes x 2 runs = 12 runs, a count that later
// expectations are built on.
const std::vector<std::string> kSweep = {"--threshold", "2..4", "--centers", "none,one",
                                         "--runs",      "2",    "--every",   "4",
                                         "--seed",      "17",   "--quiet"};

// Adds to the process fixture the two steps the tests share: making a file of the constant sweep,
// and reducing a file to its rows so that files can be compared whatever their order.
class Shards : public BatchProcess {
 protected:
  // Runs the sweep (or a shard of it) into Name in the test's directory.
  void Sweep(const std::string& Name, std::vector<std::string> More = {}, const char* Steps = "9") {
    // Works on a copy, so the shared constant stays the same for the next call. With More empty
    // the result is the whole sweep; with --shard in it, one shard.
    std::vector<std::string> Arguments = kSweep;
    Arguments.insert(Arguments.end(), {"--steps", Steps});
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    Arguments.insert(Arguments.end(), {"--out", (Dir / Name).string()});
    // ASSERT_EQ needs a function that returns void, and on failure it leaves just this helper: the
    // calling test goes on with its next statement.
    ASSERT_EQ(Run(Arguments), 0) << Errors();
  }

  // The data rows of a file, without header and shard line.
  std::multiset<std::string> DataRows(const std::string& Name) const {
    // A multiset forgets the order of the rows but keeps their number, so a row that two shards
    // both wrote still shows up as a difference.
    std::multiset<std::string> Rows;
    std::istringstream Lines(Read(Dir / Name));
    std::string Line;
    while (std::getline(Lines, Line)) {
      // Drops the shard line, which begins with '#', and the header, which begins with "run,".
      // Data rows begin with the run's number, so neither test can match one.
      if (Line.empty() || Line[0] == '#' || Line.rfind("run,", 0) == 0) continue;
      Rows.insert(Line);
    }
    return Rows;
  }
};

}  // namespace

// Checks two things apart: the shards together hold exactly the rows of the whole sweep, and the
// merge puts them back in the whole sweep's order.
TEST_F(Shards, AddUpToTheWholeSweepAndMergeBackByteForByte) {
  Sweep("whole.csv");
  std::multiset<std::string> Union;
  for (const char* Shard : {"1/3", "2/3", "3/3"}) {
    // Takes the index from the first character, so "2/3" gives shard-2.csv. This works for
    // one-digit indices; a tenth shard would reuse the first one's name.
    const std::string Name = std::string("shard-") + Shard[0] + ".csv";
    Sweep(Name, {"--shard", Shard});
    const auto Rows = DataRows(Name);
    // 12 runs over 3 shards leave 4 runs for each. An empty shard here would mean the runs were
    // dealt out wrongly, or that DataRows skipped too much.
    EXPECT_FALSE(Rows.empty());
    Union.insert(Rows.begin(), Rows.end());
  }
  EXPECT_EQ(Union, DataRows("whole.csv"));
  // Any order of the files on the command line.
  ASSERT_EQ(Run({"--merge", (Dir / "shard-3.csv").string(), (Dir / "shard-1.csv").string(),
                 (Dir / "shard-2.csv").string(), "--out", (Dir / "merged.csv").string()}),
            0)
      << Errors();
  // Compares the raw bytes, so the header, the row order and the line ends count as well as the
  // values.
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
}

// Sweeps of the model's variants shard and merge back byte for byte: the shard line names
// them as the merge reads them again, and a row whose variant was changed is refused.
TEST_F(Shards, SweepsOfTheVariantsMergeBackByteForByte) {
  // The position of a variant becomes the number in its file names, 0 to 3. The check after the
  // loop opens a3.csv and b3.csv and so depends on the fourth entry; add new variants with that in
  // mind.
  const std::vector<std::vector<std::string>> Variants = {
      {"--groups", "2,3", "--radius", "1,2"},
      {"--group-shares", "equal,70:30", "--move", "nearby,anywhere"},
      {"--threshold", "3/8:5/8,40%:60%"},
      {"--groups", "3", "--threshold", "1:2:3", "--group-shares", "1:2:1", "--radius", "3",
       "--move", "anywhere"},
  };
  int Case = 0;
  for (const auto& Variant : Variants) {
    const std::string Tag = std::to_string(Case++);
    std::vector<std::string> Base = {"--agents", "300", "--runs",  "2", "--every", "4",
                                     "--seed",   "17",  "--steps", "9", "--quiet"};
    Base.insert(Base.end(), Variant.begin(), Variant.end());
    // Returns void so that ASSERT_EQ can be used inside it. As with Sweep, a failure ends the
    // lambda and not the test.
    const auto RunInto = [&](const std::string& Name, std::vector<std::string> More) {
      std::vector<std::string> Arguments = Base;
      Arguments.insert(Arguments.end(), More.begin(), More.end());
      Arguments.insert(Arguments.end(), {"--out", (Dir / Name).string()});
      ASSERT_EQ(Run(Arguments), 0) << Errors();
    };
    RunInto("whole" + Tag + ".csv", {});
    RunInto("a" + Tag + ".csv", {"--shard", "1/2"});
    RunInto("b" + Tag + ".csv", {"--shard", "2/2"});
    // The shard line is the first line of the file, so its beginning is enough to look for the
    // option, and a failure prints a short text instead of all the rows.
    const std::string Line = Read(Dir / ("a" + Tag + ".csv")).substr(0, 400);
    // The space after the name makes the match end where the option's name ends, so a longer
    // option with the same beginning does not count.
    EXPECT_NE(Line.find(Variant[0] + " "), std::string::npos) << Line;
    // The second shard is named first, so the merge has to go by the shard lines and not by the
    // order of its arguments.
    ASSERT_EQ(Run({"--merge", (Dir / ("b" + Tag + ".csv")).string(),
                   (Dir / ("a" + Tag + ".csv")).string(), "--out",
                   (Dir / ("merged" + Tag + ".csv")).string()}),
              0)
        << Variant[0] << ": " << Errors();
    EXPECT_EQ(Read(Dir / ("merged" + Tag + ".csv")), Read(Dir / ("whole" + Tag + ".csv")))
        << Variant[0];
  }
  // The last sweep with a row that claims another radius.
  std::string Shard = Read(Dir / "a3.csv");
  // The commas around the values make this match a data row: the shard line separates its options
  // with spaces. The four values are the groups, their shares, the radius and the move. The first
  // match belongs to run 0, since shard 1/2 takes runs 0, 2, 4 and so on.
  const auto At = Shard.find(",3,1:2:1,3,anywhere,");
  ASSERT_NE(At, std::string::npos);
  // The searched text is 20 characters long and so is the new one. Just the radius changes, from 3
  // to 2, and the row keeps its columns and its length.
  Shard.replace(At, 20, ",3,1:2:1,2,anywhere,");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the merge starts.
  std::ofstream(Dir / "changed.csv", std::ios::binary) << Shard;
  EXPECT_EQ(Run({"--merge", (Dir / "changed.csv").string(), (Dir / "b3.csv").string(), "--out",
                 (Dir / "refused.csv").string()}),
            1);
  EXPECT_NE(Errors().find("radius \"2\" where the sweep gives run 0 \"3\""), std::string::npos)
      << Errors();
}

// A shard without runs is still a valid file and has to be handed to the merge, which refuses a
// set with a shard missing.
TEST_F(Shards, MoreShardsThanRunsLeaveSomeEmpty) {
  // 12 runs in 20 shards.
  Sweep("whole.csv");
  // No --out is given, so the merged text goes to standard output, which the fixture keeps in the
  // file "stdout".
  std::vector<std::string> Merge = {"--merge"};
  for (int K = 1; K <= 20; ++K) {
    const std::string Name = std::to_string(K) + ".csv";
    Sweep(Name, {"--shard", std::to_string(K) + "/20"});
    Merge.push_back((Dir / Name).string());
  }
  // Shard K of N takes runs K-1, K-1+N and so on. Shard 13 of 20 would begin at run 12, but the 12
  // runs are numbered 0 to 11, so shards 13 to 20 hold no rows.
  EXPECT_TRUE(DataRows("13.csv").empty());
  ASSERT_EQ(Run(Merge), 0) << Errors();
  EXPECT_EQ(Read(Dir / "stdout"), Read(Dir / "whole.csv"));
}

TEST_F(Shards, MergeRefusesShardsThatDoNotAddUp) {
  Sweep("a1.csv", {"--shard", "1/2"});
  Sweep("a2.csv", {"--shard", "2/2"});
  // The same sweep but for 8 steps instead of 9, so its shard line names another sweep although
  // the shard number fits.
  Sweep("other2.csv", {"--shard", "2/2"}, "8");
  // The first shard cut short, as an interrupted run leaves it.
  const std::string Whole = Read(Dir / "a1.csv");
  // Removes exactly the last row. The search starts before the final line end, finds the one that
  // closes the row above, and keeps it: "a\nb\n" becomes "a\n". The file thus still ends in a
  // complete line, and the fault can be seen just from the row that is absent.
  std::ofstream(Dir / "cut1.csv") << Whole.substr(0, Whole.rfind('\n', Whole.size() - 2) + 1);
  // Files are names in the test's directory, Problem is a part of the expected message, and Name
  // labels a failure. "stderr" is the file in which the fixture keeps the program's error output.
  const struct {
    const char* Name;
    std::vector<std::string> Files;
    const char* Problem;
  } Cases[] = {
      {"missing", {"a1.csv"}, "shard 2/2 is missing"},
      {"doubled", {"a1.csv", "a2.csv", "a2.csv"}, "given twice"},
      {"other sweep", {"a1.csv", "other2.csv"}, "a shard of another sweep"},
      {"incomplete", {"cut1.csv", "a2.csv"}, "is incomplete or missing"},
      {"not a shard", {"a1.csv", "stderr"}, "not the output of enclave-batch --shard"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = {"--merge", "--out", (Dir / "merged.csv").string()};
    for (const std::string& File : Case.Files) Arguments.push_back((Dir / File).string());
    EXPECT_EQ(Run(Arguments), 1) << Case.Name;
    EXPECT_NE(Errors().find(Case.Problem), std::string::npos) << Case.Name << ": " << Errors();
    // All cases share this output name. The check holds from case to case because no refused merge
    // may create the file.
    EXPECT_FALSE(fs::exists(Dir / "merged.csv")) << Case.Name;
    EXPECT_TRUE(NoTemporaryFile()) << Case.Name;
  }
}

// Needs the build to define ENCLAVE_GNU_PARALLEL as the path of the tool; without it the body is
// compiled out and the test reports itself as skipped.
TEST_F(Shards, GnuParallelRunsTheShardsAndTheMergeIsTheWholeSweep) {
#ifndef ENCLAVE_GNU_PARALLEL
  GTEST_SKIP() << "GNU parallel is not installed";
#else
  Sweep("whole.csv");
  // The README's recipe, word for word but for the paths, each command with a deadline that
  // only a hang reaches.
  std::string Command = "timeout 120 " + std::string(ENCLAVE_GNU_PARALLEL) +
                        " --will-cite --halt now,fail=1 -j 2 " + ENCLAVE_BATCH_BINARY;
  // The command goes through a shell, so each word is put in single quotes. That holds as long as
  // no word of the sweep contains a single quote itself.
  for (const std::string& Word : kSweep) Command += " '" + Word + "'";
  // GNU parallel replaces each {} by one of the arguments after ":::", so argument 3 runs --shard
  // 3/4 and writes part-3.csv.
  Command +=
      " --steps 9 --jobs 1 --shard {}/4 --out '" + (Dir / "part-{}.csv").string() + "' ::: 1 2 3 4";
  // The && lets the merge run just when every shard succeeded. The quotes close before
  // /part-*.csv, because the shell would not expand the star inside them. The output is called
  // merged.csv, which the pattern does not match.
  Command += " && timeout 120 " + std::string(ENCLAVE_BATCH_BINARY) + " --merge '" + Dir.string() +
             "'/part-*.csv --out '" + (Dir / "merged.csv").string() + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
#endif
}

namespace {

// Splits at '\n' and drops it; a '\r' stays in its line. A last line without a line end is
// returned like the others, so joining the lines again adds one.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Out.push_back(Line);
  return Out;
}

// Puts End after each line, the last one too. Joined(Lines(Text)) therefore gives Text back when
// it ends in a line end, and "\r\n" as End turns a file into its CRLF form.
std::string Joined(const std::vector<std::string>& Lines, const std::string& End = "\n") {
  std::string Out;
  for (const std::string& Line : Lines) Out += Line + End;
  return Out;
}

// Text with its Column-th field (from 0) of line Line (from 1) replaced by Field.
std::string WithField(const std::string& Text, std::size_t Line, std::size_t Column,
                      const std::string& Field) {
  std::vector<std::string> All = Lines(Text);
  std::vector<std::string> Fields = csv_test::SplitFields(All[Line - 1]);
  Fields[Column] = Field;
  All[Line - 1] = csv_test::JoinFields(Fields);
  return Joined(All);
}

// Text with line Line (from 1) given to Change.
template <class Change>
std::string WithLine(const std::string& Text, std::size_t Line, Change&& Edit) {
  std::vector<std::string> All = Lines(Text);
  // Edit changes the line in place, without its line end, so a '\r' appended here lands just
  // before the '\n'.
  Edit(All[Line - 1]);
  return Joined(All);
}

// Text with the first Old in line Line replaced by New.
std::string Replaced(const std::string& Text, std::size_t Line, const std::string& Old,
                     const std::string& New) {
  std::vector<std::string> All = Lines(Text);
  const auto At = All[Line - 1].find(Old);
  // A missing Old is reported as a failure of the test. Otherwise a change in the program's format
  // would leave the file undamaged and the case would no longer test what its name says.
  if (At == std::string::npos)
    ADD_FAILURE() << Old << " not in " << All[Line - 1];
  else
    All[Line - 1].replace(At, Old.size(), New);
  return Joined(All);
}

// One refused merge: files to write first, the arguments, and what the program has to answer.
// Files stays empty when a case uses files that the test has already made.
struct THostileCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Files;  // written to the test's directory
  std::vector<std::string> Merge;                          // the operands, DIR/ for the directory
  // The cases expect 1 when an input is refused and 2 when the output would be one of the inputs.
  int Status;
  const char* Problem;
  std::string Out = "DIR/merged.csv";  // empty: standard output
};

}  // namespace

// Every kind of shard a merge must not trust: each ends with one line naming the file and the
// fault, a non-zero status, no output or temporary file, and every input as it was.
TEST_F(Shards, MergeRefusesHostileShardsInOneLineAndLeavesEverythingAsItWas) {
  // Both shards are sound and stay so: each case damages a copy of their text, and A1 and A2 also
  // serve to show that the originals were not touched.
  Sweep("a1.csv", {"--shard", "1/2"});
  Sweep("a2.csv", {"--shard", "2/2"});
  const std::string A1 = Read(Dir / "a1.csv");
  const std::string A2 = Read(Dir / "a2.csv");
  // Sweeps that differ in the ninth significant digit of the threshold only.
  const std::vector<std::string> Small = {"--seed", "3", "--steps", "2", "--quiet", "--out"};
  // Makes one shard of a sweep with the given threshold, the other options being equal, so the
  // threshold is all that can tell two such files apart.
  const auto Part = [&](const char* Threshold, const char* Shard, const char* Name) {
    std::vector<std::string> Arguments = {"--threshold", Threshold, "--shard", Shard};
    Arguments.insert(Arguments.end(), Small.begin(), Small.end());
    Arguments.push_back((Dir / Name).string());
    EXPECT_EQ(Run(Arguments), 0) << Errors();
  };
  Part("37.5%", "1/2", "t1.csv");
  Part("37.5000001%", "2/2", "t2.csv");
  Part("37.4999999%", "2/2", "t3.csv");
  const std::string First = Lines(A1)[0];
  // "# enclave-batch " is 16 characters long, so the version is what stands between there and "
  // shard ". Reading it from the file keeps the cases right when the program's version changes.
  const std::string Version = First.substr(16, First.find(" shard ") - 16);
  std::vector<std::string> Swapped = Lines(A1);
  std::swap(Swapped[2], Swapped[3]);
  std::vector<std::string> Longer = Lines(A1);
  // Repeats the last row, which leaves one complete row after the shard's final run.
  Longer.push_back(Longer.back());
  fs::create_directory(Dir / "folder");
  // The target is relative to the link's own directory, so the link leads to the a1.csv beside it.
  fs::create_symlink("a1.csv", Dir / "link.csv");

  // Columns are counted from 0: 2 is the seed, 3 the agents, 5 the centres, 11 occupied_cells, 13
  // content_percent, 14 same_group_percent and 15 jumps. A change in the column table moves these
  // numbers and the totals of 40 to 42. The size cases go well past their limits: 200 << 20 is
  // 209715200 bytes for a row that may have 1024, and 2 << 20 is 2097152 for a first line that may
  // have 1048576.
  const std::vector<THostileCase> Cases = {
      {"threshold 37.5000001%", {}, {"DIR/t1.csv", "DIR/t2.csv"}, 1, "a shard of another sweep"},
      {"threshold 37.4999999%", {}, {"DIR/t1.csv", "DIR/t3.csv"}, 1, "a shard of another sweep"},
      {"another version",
       {{"v.csv", Replaced(A1, 1, " " + Version + " ", " 9.9.9 ")}},
       {"DIR/v.csv", "DIR/a2.csv"},
       1,
       "/v.csv\": written by enclave-batch \"9.9.9\"; this is "},
      {"fingerprint changed",
       {{"f.csv", Replaced(A1, 1, "sweep ", "sweep 0")}},
       {"DIR/f.csv", "DIR/a2.csv"},
       1,
       "the shard line's fingerprint is not its sweep's"},
      {"run count changed",
       {{"n.csv", Replaced(A1, 1, " of 12 runs", " of 13 runs")}},
       {"DIR/n.csv", "DIR/a2.csv"},
       1,
       "the shard line counts 13 runs where its sweep has 12"},
      {"option added",
       {{"o.csv", Replaced(A1, 1, " --every 4", " --every 4 --jobs 2")}},
       {"DIR/o.csv", "DIR/a2.csv"},
       1,
       "the shard line's sweep is not written as enclave-batch writes it"},
      {"CRLF everywhere",
       {{"crlf.csv", Joined(Lines(A1), "\r\n")}},
       {"DIR/crlf.csv", "DIR/a2.csv"},
       1,
       "/crlf.csv\": line 1: ends with a carriage return"},
      {"CRLF row",
       {{"crlf3.csv", WithLine(A1, 3, [](std::string& Row) { Row += '\r'; })}},
       {"DIR/crlf3.csv", "DIR/a2.csv"},
       1,
       "/crlf3.csv\": line 3: ends with a carriage return"},
      {"extra column",
       {{"x.csv", WithLine(A1, 3, [](std::string& Row) { Row += ",1"; })}},
       {"DIR/x.csv", "DIR/a2.csv"},
       1,
       "/x.csv\": line 3: 42 columns where the header has 41"},
      {"missing column",
       {{"m.csv", WithLine(A1, 4, [](std::string& Row) { Row.resize(Row.rfind(',')); })}},
       {"DIR/m.csv", "DIR/a2.csv"},
       1,
       "/m.csv\": line 4: 40 columns where the header has 41"},
      {"swapped steps",
       {{"s.csv", Joined(Swapped)}},
       {"DIR/s.csv", "DIR/a2.csv"},
       1,
       "/s.csv\": line 3: step \"4\" where run 0 has its row of step 0"},
      {"wrong seed",
       {{"seed.csv", WithField(A1, 3, 2, "18")}},
       {"DIR/seed.csv", "DIR/a2.csv"},
       1,
       "/seed.csv\": line 3: seed \"18\" where the sweep gives run 0 \"17\""},
      {"wrong agents",
       {{"ag.csv", WithField(A1, 4, 3, "1300")}},
       {"DIR/ag.csv", "DIR/a2.csv"},
       1,
       "/ag.csv\": line 4: agents \"1300\" where the sweep gives run 0 \"1200\""},
      {"wrong centres",
       {{"c.csv", WithField(A2, 5, 5, "ten")}},
       {"DIR/a1.csv", "DIR/c.csv"},
       1,
       "/c.csv\": line 5: centers \"ten\" where the sweep gives run 1 \"none\""},
      {"negative count",
       {{"neg.csv", WithField(A1, 3, 15, "-5")}},
       {"DIR/neg.csv", "DIR/a2.csv"},
       1,
       "/neg.csv\": line 3: jumps \"-5\" is not a whole number"},
      {"count with a leading zero",
       {{"zero.csv", WithField(A1, 3, 11, "01200")}},
       {"DIR/zero.csv", "DIR/a2.csv"},
       1,
       "/zero.csv\": line 3: occupied_cells \"01200\" is not a whole number"},
      {"percentage with two decimals",
       {{"pc.csv", WithField(A1, 3, 14, "50.12")}},
       {"DIR/pc.csv", "DIR/a2.csv"},
       1,
       "/pc.csv\": line 3: same_group_percent \"50.12\" is not empty or a percentage"},
      {"empty content share",
       {{"empty.csv", WithField(A1, 3, 13, "")}},
       {"DIR/empty.csv", "DIR/a2.csv"},
       1,
       "/empty.csv\": line 3: content_percent \"\" is not a percentage with four decimals"},
      {"row cut to 0,a",
       {{"cut.csv", Replaced(A1, 3, Lines(A1)[2], "0,a")}},
       {"DIR/cut.csv", "DIR/a2.csv"},
       1,
       "/cut.csv\": line 3: 2 columns where the header has 41"},
      {"200 MB row",
       {{"big.csv", Joined({Lines(A1)[0], Lines(A1)[1], std::string(200 << 20, '7')})}},
       {"DIR/big.csv", "DIR/a2.csv"},
       1,
       "/big.csv\": line 3: longer than 1024 bytes"},
      {"row without a line end",
       {{"end.csv", A1.substr(0, A1.size() - 3)}},
       {"DIR/end.csv", "DIR/a2.csv"},
       1,
       "the file ends within the row (no line end)"},
      {"rows beyond the runs",
       {{"more.csv", Joined(Longer)}},
       {"DIR/more.csv", "DIR/a2.csv"},
       1,
       "rows beyond the shard's runs"},
      {"header changed",
       {{"h.csv", Replaced(A1, 2, "drifts", "drift")}},
       {"DIR/h.csv", "DIR/a2.csv"},
       1,
       "/h.csv\": line 2: the header is not enclave-batch's"},
      {"shard line without of",
       {{"of.csv", "# enclave-batch " + Version + " shard 2\n"}},
       {"DIR/of.csv"},
       1,
       "/of.csv\": malformed shard line"},
      {"steps beyond 64 bits",
       {{"steps.csv", Replaced(A1, 1, "--steps 9 ", "--steps 9223372036854775807 ")}},
       {"DIR/steps.csv"},
       1,
       "/steps.csv\": the shard line: --steps: value out of range \"9223372036854775807\""},
      {"thirty million shards",
       {{"many.csv", Replaced(A1, 1, " 1/2 ", " 2/30000000 ")}},
       {"DIR/many.csv"},
       1,
       "/many.csv\": the shard line: shard: value out of range \"2/30000000\""},
      {"10^15 shards",
       {{"huge.csv", Replaced(A1, 1, " 1/2 ", " 2/1000000000000000 ")}},
       {"DIR/huge.csv"},
       1,
       "/huge.csv\": the shard line: shard: value out of range \"2/1000000000000000\""},
      {"empty file", {{"void.csv", ""}}, {"DIR/void.csv"}, 1, "/void.csv\": is empty"},
      {"endless first line",
       {{"line.csv", std::string(2 << 20, '#')}},
       {"DIR/line.csv"},
       1,
       "/line.csv\": its first line is longer than 1048576 bytes"},
      {"/dev/zero", {}, {"/dev/zero"}, 1, "\"/dev/zero\": is not a regular file"},
      {"directory", {}, {"DIR/folder", "DIR/a2.csv"}, 1, "/folder\": is a directory"},
      {"missing", {}, {"DIR/a2.csv"}, 1, "shard 1/2 is missing"},
      {"output is an input", {}, {"DIR/a1.csv", "DIR/a2.csv"}, 2, "--out: \"", "DIR/a2.csv"},
      {"output is a link to an input",
       {},
       {"DIR/a1.csv", "DIR/a2.csv"},
       2,
       "is the shard file",
       "DIR/link.csv"},
      {"standard output is an input",
       {},
       {"DIR/a1.csv", "DIR/a2.csv", "DIR/stdout"},
       2,
       "--merge: standard output is the shard file",
       ""},
  };
  // Replaces the four characters "DIR/" by the test's directory, which is not known when the table
  // is written. Other words, such as /dev/zero, pass unchanged.
  const auto InDir = [&](const std::string& Word) {
    return Word.rfind("DIR/", 0) == 0 ? (Dir / Word.substr(4)).string() : Word;
  };
  for (const THostileCase& Case : Cases) {
    for (const auto& [Name, Text] : Case.Files) std::ofstream(Dir / Name, std::ios::binary) << Text;
    std::vector<std::string> Arguments = {"--merge"};
    // An empty Out leaves the option away, which sends the merge to standard output.
    if (!Case.Out.empty()) Arguments.insert(Arguments.end(), {"--out", InDir(Case.Out)});
    for (const std::string& File : Case.Merge) Arguments.push_back(InDir(File));
    EXPECT_EQ(Run(Arguments), Case.Status) << Case.Name;
    const std::string Message = Errors();
    EXPECT_EQ(Message.rfind("enclave-batch: ", 0), 0u) << Case.Name << ": " << Message;
    EXPECT_NE(Message.find(Case.Problem), std::string::npos) << Case.Name << ": " << Message;
    // Exactly one line end: a second message, or a message that copies a line break from a damaged
    // file, fails here.
    EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Case.Name << ": " << Message;
    EXPECT_FALSE(fs::exists(Dir / "merged.csv")) << Case.Name;
    EXPECT_TRUE(NoTemporaryFile()) << Case.Name;
    EXPECT_EQ(Read(Dir / "a1.csv"), A1) << Case.Name;
    EXPECT_EQ(Read(Dir / "a2.csv"), A2) << Case.Name;
    // Writing a new file and renaming it onto the link would replace the link by a plain file,
    // which comparing the contents of a1.csv would not show.
    EXPECT_TRUE(fs::is_symlink(Dir / "link.csv")) << Case.Name;
    for (const auto& [Name, Text] : Case.Files) {
      // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both texts on failure, and one
      // of them is 200 MB long.
      EXPECT_TRUE(Read(Dir / Name) == Text) << Case.Name << ": " << Name << " changed";
      // Clears the case's files so that the next one starts from the same directory.
      fs::remove(Dir / Name);
    }
    fs::remove(Dir / "merged.csv");
  }
}

// The shards are read one after another, not all open at once.
TEST_F(Shards, ManyShardsMergeUnderALowLimitOnOpenFiles) {
  Sweep("whole.csv", {}, "2");
  std::vector<std::string> Merge = {"--merge", "--out", (Dir / "merged.csv").string()};
  for (int K = 1; K <= 100; ++K) {
    const std::string Name = std::to_string(K) + ".csv";
    // Just the first 12 shards hold a run; the other 88 are empty, but the merge still has to open
    // each of them.
    Sweep(Name, {"--shard", std::to_string(K) + "/100"}, "2");
    Merge.push_back((Dir / Name).string());
  }
  TChildSetup Setup;
  // Fewer descriptors than the 100 shards, so a merge that kept each file open would run out
  // before the last one.
  Setup.OpenFiles = 64;
  ASSERT_EQ(Run(Merge, Setup), 0) << Errors();
  EXPECT_EQ(Read(Dir / "merged.csv"), Read(Dir / "whole.csv"));
  // And through standard output, which is checked before it is written.
  std::vector<std::string> ToStandardOutput = {"--merge"};
  // Skips "--merge", "--out" and the output's path, the first three entries of Merge, and keeps
  // the shard files.
  ToStandardOutput.insert(ToStandardOutput.end(), Merge.begin() + 3, Merge.end());
  ASSERT_EQ(Run(ToStandardOutput, Setup), 0) << Errors();
  EXPECT_EQ(Read(Dir / "stdout"), Read(Dir / "whole.csv"));
}

namespace {

// One way of stopping a merge and the exit status it has to end with.
struct TMergeSignalCase {
  const char* Name;
  int Signal;
  // Sends the signal again at once, so the second may arrive while the program is still cleaning
  // up after the first.
  bool Twice;
  // Follows the shell's convention of 128 plus the signal's number: 130 for SIGINT (2) and 143 for
  // SIGTERM (15).
  int Status;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same one as the
// type. Failures then show the case's name and not the bytes of the struct.
void PrintTo(const TMergeSignalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MergeSignals : public Shards, public testing::WithParamInterface<TMergeSignalCase> {};

}  // namespace

// A merged file is whole or absent: a signal during the merge leaves neither it nor a
// temporary file, and the shards as they were.
TEST_P(MergeSignals, LeaveNoMergedOrTemporaryFile) {
  const TMergeSignalCase& Case = GetParam();
  // Long shards of a tiny world, so that the merge takes a while.
  const std::vector<std::string> Long = {"--agents", "10",     "--area", "24x24",  "--cell-size",
                                         "2",        "--runs", "2",      "--seed", "5",
                                         "--steps",  "100000", "--quiet"};
  for (const char* Shard : {"1/2", "2/2"}) {
    std::vector<std::string> Arguments = Long;
    Arguments.insert(Arguments.end(), {"--shard", Shard, "--out",
                                       (Dir / (std::string("s") + Shard[0] + ".csv")).string()});
    ASSERT_EQ(Run(Arguments), 0) << Errors();
  }
  const std::string S1 = Read(Dir / "s1.csv");
  // Started without waiting for its end, since the test has to act while the merge is running.
  const pid_t Child = Start({"--merge", (Dir / "s1.csv").string(), (Dir / "s2.csv").string(),
                             "--out", (Dir / "merged.csv").string()});
  // The signal must not be sent before the merge has begun to write: stopped earlier, it would
  // have no partial output to clear away and the test would prove little.
  ASSERT_TRUE(WaitForRows("merged.csv"));
  kill(Child, Case.Signal);
  if (Case.Twice) kill(Child, Case.Signal);
  EXPECT_EQ(Wait(Child).Status, Case.Status);
  // The full listing of the directory, so a leftover under a name nobody thought of fails too. The
  // two shards are the input; the other two files hold the program's output and errors.
  EXPECT_EQ(Files(), (std::vector<std::string>{"s1.csv", "s2.csv", "stderr", "stdout"}));
  const std::string Message = Errors();
  EXPECT_NE(Message.find("nothing written"), std::string::npos) << Message;
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
  // Compared inside EXPECT_TRUE to keep a file of this length out of the failure message.
  EXPECT_TRUE(Read(Dir / "s1.csv") == S1);
}

INSTANTIATE_TEST_SUITE_P(Table, MergeSignals,
                         testing::Values(TMergeSignalCase{"Interrupt", SIGINT, false, 130},
                                         TMergeSignalCase{"Terminate", SIGTERM, false, 143},
                                         TMergeSignalCase{"InterruptTwice", SIGINT, true, 130}),
                         [](const testing::TestParamInfo<TMergeSignalCase>& Info) {
                           // The name becomes the end of the test's full name, so it has to be
                           // unique in the table and made of letters and digits.
                           return std::string(Info.param.Name);
                         });
