// The file an output becomes only once it is complete: never seen half written, through links to
// their targets, and with a temporary name that fits beside the longest name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BatchOptions.h"
#include "OutputFile.h"
#include "PendingFile.h"

using namespace enclave;
using namespace enclave::batch;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own, so that counting its entries shows whether a
// temporary file exists or was left behind.
class PendingFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    Dir = fs::temp_directory_path() / ("enclave-pending-" + std::to_string(getpid()));
    // Clears what a killed run with the same process id may have left, which would upset the
    // counts.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Counts names of any kind, links and hidden files included, without descending into
  // subdirectories.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), {}));
  }
  fs::path Dir;
};

}  // namespace

TEST_F(PendingFile, AppearsOnlyOnCommitAndNeverHalfWritten) {
  const fs::path Path = Dir / "out.csv";
  {
    TPendingFile File("--out", Path.string());
    TOutputWriter Writer(File.Descriptor(), "out");
    Writer.Write("rows\n");
    Writer.Flush();
    EXPECT_FALSE(fs::exists(Path));
    // The single entry is the temporary file, since the target does not exist yet.
    EXPECT_EQ(Entries(), 1u);
  }
  EXPECT_EQ(Entries(), 0u) << "dropped without a commit: nothing left";
  TPendingFile File("--out", Path.string());
  TOutputWriter Writer(File.Descriptor(), "out");
  Writer.Write("rows\n");
  Writer.Flush();
  File.Commit();
  std::ifstream In(Path);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, "rows");
  // Still one entry while File is alive: the commit leaves no temporary name beside the target.
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(PendingFile, FollowsLinksToTheirTargetsAndRefusesLoops) {
  // Link targets are relative, so they resolve against Dir: chain leads to dangling, then to
  // real.csv, which does not exist yet.
  fs::create_symlink("real.csv", Dir / "dangling");
  fs::create_symlink("dangling", Dir / "chain");
  {
    TPendingFile File("--out", (Dir / "chain").string());
    EXPECT_EQ(File.Target(), (Dir / "real.csv").string());
    File.Commit();
  }
  // symlink_status does not follow links, so real.csv itself must be the regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / "real.csv")));
  EXPECT_TRUE(fs::is_symlink(Dir / "chain"));
  fs::create_symlink("b", Dir / "a");
  fs::create_symlink("a", Dir / "b");
  EXPECT_THROW(TPendingFile("--out", (Dir / "a").string()), TUsageError);
}

TEST_F(PendingFile, LongestNameGetsATemporaryNameThatFits) {
  // 255 bytes is the usual limit for one name, so the target's name plus any suffix would be too
  // long.
  const fs::path Path = Dir / std::string(255, 'n');
  TPendingFile File("--out", Path.string());
  EXPECT_EQ(Entries(), 1u);
  File.Commit();
  EXPECT_TRUE(fs::exists(Path));
}
