// The manual page and the bash completion the build makes list exactly the options of
// enclave-batch's option table, so that neither can fall behind the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "BatchOptions.h"
#include "Summary.h"

using namespace enclave::batch;

namespace {

std::set<std::string> TableOptions(bool OnlyWithValues = false) {
  std::set<std::string> Names;
  for (const TOptionName& Option : OptionNames())
    if (!OnlyWithValues || Option.TakesValue) Names.insert(Option.Name);
  return Names;
}

#ifdef ENCLAVE_BATCH_MANPAGE
std::set<std::string> LongOptionsIn(const std::string& Text) {
  static const std::regex kOption("--[a-z0-9][a-z0-9-]*");
  std::set<std::string> Names;
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), kOption);
       It != std::sregex_iterator(); ++It)
    Names.insert(It->str());
  return Names;
}

// The page as text: roff's font changes dropped and its minus signs plain.
std::string ManualPageText() {
  std::string Text;
  FILE* Unzip = popen("gzip -dc '" ENCLAVE_BATCH_MANPAGE "'", "r");
  if (!Unzip) return Text;
  char Buffer[4096];
  for (std::size_t Got; (Got = fread(Buffer, 1, sizeof Buffer, Unzip)) > 0;)
    Text.append(Buffer, Got);
  if (pclose(Unzip) != 0) return {};
  Text = std::regex_replace(Text, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(Text, std::regex(R"(\\-)"), "-");
}

std::string CompletionText() {
  std::ifstream In(ENCLAVE_BATCH_COMPLETION);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The words of the completion's shell variable Name="...", or of its compgen -W "..." list.
std::set<std::string> CompletionWords(const std::string& Text, const std::string& Before) {
  const auto Start = Text.find(Before);
  if (Start == std::string::npos) return {};
  const auto From = Start + Before.size();
  return LongOptionsIn(Text.substr(From, Text.find('"', From) - From));
}
#endif

}  // namespace

#ifdef ENCLAVE_TEST_DATA
namespace {

std::string ReadmeText() {
  std::ifstream In(std::string(ENCLAVE_TEST_DATA) + "/../../README.md");
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace

// The README shows the summary's header and first rows; they must be the program's own.
TEST(Documentation, ReadmeShowsTheSummaryHeaderTheProgramWrites) {
  const std::string Readme = ReadmeText();
  ASSERT_FALSE(Readme.empty()) << "no README.md";
  std::string Header = SummaryHeader();
  Header.pop_back();
  const std::string Start = Header.substr(0, Header.find(",step,"));
  std::istringstream Lines(Readme);
  bool Found = false;
  std::size_t Rows = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    if (!Found) {
      if (Line.rfind(Start + ",", 0) == 0 && Line.find("_mean") != std::string::npos) {
        EXPECT_EQ(Line, Header) << "the README's summary header is out of date";
        Found = true;
      }
      continue;
    }
    if (Line.rfind("```", 0) == 0) break;
    EXPECT_EQ(std::count(Line.begin(), Line.end(), ','),
              std::count(Header.begin(), Header.end(), ','))
        << Line;
    ++Rows;
  }
  EXPECT_TRUE(Found) << "the README shows no summary header";
  EXPECT_GT(Rows, 0u);
}

// A machine where the user is root has no sudo; the README's commands work without it.
TEST(Documentation, ReadmeCommandsNeedNoSudo) {
  const std::string Readme = ReadmeText();
  ASSERT_FALSE(Readme.empty()) << "no README.md";
  // A command: a line of a code block, or a command in the text.
  EXPECT_EQ(Readme.find("\nsudo "), std::string::npos);
  EXPECT_EQ(Readme.find("`sudo "), std::string::npos);
}
#endif

TEST(Documentation, TheOptionTableHasTheNewestOptions) {
  const std::set<std::string> Table = TableOptions();
  for (const char* Name :
       {"--summary", "--summarize", "--plot", "--plot-measures", "--gif", "--fps", "--png"})
    EXPECT_EQ(Table.count(Name), 1u) << Name;
}

#ifndef ENCLAVE_BATCH_MANPAGE
TEST(Documentation, ManualPageNamesEveryOptionAndNoOther) {
  GTEST_SKIP() << "this build makes no manual page";
}
TEST(Documentation, ManualPageHasEveryUsageInItsSynopsisAndNoHyphenation) {
  GTEST_SKIP() << "this build makes no manual page";
}
TEST(Documentation, CompletionOffersEveryOptionAndFilesOrValuesAfterTheRightOnes) {
  GTEST_SKIP() << "this build makes no completion";
}
#else
TEST(Documentation, ManualPageNamesEveryOptionAndNoOther) {
  const std::string Page = ManualPageText();
  ASSERT_FALSE(Page.empty()) << "no manual page at " ENCLAVE_BATCH_MANPAGE;
  EXPECT_EQ(LongOptionsIn(Page), TableOptions());
}

// Every usage in the synopsis, none in the description; the notes apart; no word hyphenated.
TEST(Documentation, ManualPageHasEveryUsageInItsSynopsisAndNoHyphenation) {
  const std::string Page = ManualPageText();
  ASSERT_FALSE(Page.empty()) << "no manual page at " ENCLAVE_BATCH_MANPAGE;
  const auto Synopsis = Page.find(".SH SYNOPSIS");
  const auto Description = Page.find(".SH DESCRIPTION");
  ASSERT_NE(Synopsis, std::string::npos);
  ASSERT_NE(Description, std::string::npos);
  const std::string Head = Page.substr(Synopsis, Description - Synopsis);
  for (const char* Usage : {"--merge", "--summarize"})
    EXPECT_NE(Head.find(Usage), std::string::npos) << Usage << " in the synopsis";
  EXPECT_EQ(Page.find("SHARD-FILE", Description), std::string::npos) << "a usage in DESCRIPTION";
  EXPECT_NE(Page.find("\n.nh\n"), std::string::npos) << "column names hyphenated";
  for (const char* Note : {"same_group_percent is the mean", "An enclave is"})
    EXPECT_NE(Page.find(std::string(".PP\n") + Note), std::string::npos) << Note;
}

TEST(Documentation, CompletionOffersEveryOptionAndFilesOrValuesAfterTheRightOnes) {
  const std::string Completion = CompletionText();
  ASSERT_FALSE(Completion.empty()) << "no completion at " ENCLAVE_BATCH_COMPLETION;
  EXPECT_EQ(CompletionWords(Completion, "compgen -W \""), TableOptions());
  std::set<std::string> TakingValues = CompletionWords(Completion, "file_options=\"");
  const std::set<std::string> Values = CompletionWords(Completion, "value_options=\"");
  TakingValues.insert(Values.begin(), Values.end());
  EXPECT_EQ(TakingValues, TableOptions(true));
  const std::set<std::string> Files = CompletionWords(Completion, "file_options=\"");
  for (const char* Name : {"--out", "--png", "--gif", "--plot"})
    EXPECT_EQ(Files.count(Name), 1u) << Name << " completes file names";
  // The words some options take, and the files --merge and --summarize read.
  const auto Between = [&Completion](const std::string& Before) {
    const auto Start = Completion.find(Before);
    if (Start == std::string::npos) return std::string();
    const auto From = Start + Before.size();
    return Completion.substr(From, Completion.find('"', From) - From);
  };
  EXPECT_EQ(Between("--centers) words=\""), "none one ten");
  EXPECT_EQ(Between("--move) words=\""), "nearby anywhere");
  // Every measure --plot-measures may name, the indices that --measures asks for among them.
  enclave::csv::SelectIndices({enclave::ixAll});
  std::string Measures;
  for (const std::string& Measure : SummaryMeasures())
    Measures += (Measures.empty() ? "" : " ") + Measure;
  enclave::csv::SelectIndices({});
  EXPECT_EQ(Between("-P \"$done\" -W \""), Measures);
  EXPECT_NE(Completion.find("--\"(merge|summarize)\" \""), std::string::npos)
      << "files after --merge and --summarize";
}
#endif
