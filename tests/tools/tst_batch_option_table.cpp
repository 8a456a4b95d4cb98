// enclave-batch's option table: an option given twice under its two names, messages that stay
// one line whatever the value holds, values too large, and sweeps too large to run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchOptions.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Turns the outcome into text, so that a table can compare it: the message of a TUsageError, or
// "accepted", which none of the expected messages equals. Another type of exception is not caught
// and fails the test.
std::string UsageMessage(const std::vector<std::string>& Arguments) {
  try {
    ParseArguments(Arguments);
  } catch (const TUsageError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

// The message leads with the name used the second time and adds the first one only when it
// differs, so "-j" given twice has no "also as".
TEST(OptionTable, AnOptionIsGivenOnceWhateverItsName) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"-o", "a.csv", "--out", "b.csv"}, "--out: given twice (also as -o)"},
      {{"--out=a.csv", "-o", "b.csv"}, "-o: given twice (also as --out)"},
      {{"-j", "2", "--jobs", "3"}, "--jobs: given twice (also as -j)"},
      {{"-q", "--quiet"}, "--quiet: given twice (also as -q)"},
      {{"--help", "-h"}, "-h: given twice (also as --help)"},
      {{"-j", "2", "-j", "2"}, "-j: given twice"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(UsageMessage(Case.Arguments), Case.Message);
}

// A C1 control is shown by its bytes, invisible and bidirectional characters by their code points,
// and é as it is. Some literals are split because a hexadecimal escape takes in every hex digit
// after it: "\x9b31" would be read as one character.
TEST(OptionTable, MessagesEscapeControlCharactersAndStayOneLine) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } Cases[] = {
      {{"--agents", "1\x1b[2J"}, "--agents: malformed value \"1\\x1b[2J\""},
      {{"--colour\nred"}, "unknown option --colour\\nred (see --help)"},
      {{"stray\r\x07"}, "unexpected argument \"stray\\r\\x07\"; every setting is an option"},
      {{"--centers", "t\xc3\xa9n"}, "--centers: unknown centre mode \"t\xc3\xa9n\""},  // é stays
      {{"--centers",
        "\xc2\x9b"
        "31m"},
       "--centers: unknown centre mode \"\\xc2\\x9b31m\""},
      // Invisible and bidirectional characters would hide or reorder what the message shows.
      {{"--runs",
        "\xef\xbb\xbf"
        "0"},
       "--runs: malformed value \"\\ufeff0\""},
      {{"--centers",
        "a\xe2\x80\xae"
        "cba"},
       "--centers: unknown centre mode \"a\\u202ecba\""},
      {{"--centers", "x\xe2\x81\xa6y\xe2\x80\x8bz"},
       "--centers: unknown centre mode \"x\\u2066y\\u200bz\""},
      {{"--centers", "t\xf3\xa0\x80\x81"}, "--centers: unknown centre mode \"t\\U000e0001\""},
  };
  for (const auto& Case : Cases) {
    const std::string Message = UsageMessage(Case.Arguments);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Message;
    EXPECT_EQ(Message.find_first_of("\n\r\x1b\x07"), std::string::npos) << Message;
  }
}

// The numbers are well formed but do not fit: 18446744073709551616 is one more than 64 bits hold,
// and a 1 with 400 zeros is beyond a double.
TEST(OptionTable, TooLargeIsOutOfRangeNotMalformed) {
  for (const std::vector<std::string>& Arguments :
       std::vector<std::vector<std::string>>{{"--steps", "99999999999999999999999"},
                                             {"--seed", "18446744073709551616"},
                                             {"--threshold", "1" + std::string(400, '0') + "%"},
                                             {"--area", "404x99999999999999999999"},
                                             {"--agents", "1..100:99999999999999999999"},
                                             {"--shard", "1/99999999999999999999"}}) {
    EXPECT_NE(UsageMessage(Arguments).find("out of range"), std::string::npos)
        << UsageMessage(Arguments);
  }
}

// Counted, not expanded: ten million values are refused as soon as they are read.
TEST(OptionTable, AHugeSweepIsRefusedNamingTheOptionThatMadeIt) {
  // 1000 runs times 10,000,000 agent counts is already over the limit before any threshold is
  // counted.
  EXPECT_EQ(UsageMessage({"--runs", "1000", "--agents", "1..10000000", "--threshold", "0..8"}),
            "--agents: the sweep would have more than 100000000 runs");
  // Without the thresholds there are 10,000 x 19 x 3 x 100 = 57,000,000 runs, and the nine
  // thresholds make them 513,000,000. Multiplying in the order typed would have blamed --runs
  // instead.
  EXPECT_EQ(UsageMessage({"--agents", "1..10000", "--threshold", "0..8", "--cell-size", "2..20",
                          "--centers", "none,one,ten", "--runs", "100"}),
            "--threshold: the sweep would have more than 100000000 runs");
}
