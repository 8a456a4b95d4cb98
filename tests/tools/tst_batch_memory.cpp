// The memory check before a sweep starts: the room control groups leave, in either version of
// them, and the worlds, stacks and heaps of every worker at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BatchOptions.h"
#include "MemoryCheck.h"

using namespace enclave;
using namespace enclave::batch;
namespace fs = std::filesystem;

namespace {

// A control group tree in a folder of the test's own.
class ControlGroups : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("enclave-cgroups-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Sources = {(Dir / "cgroup").string(), (Dir / "self-cgroup").string()};
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Put(const std::string& Path, const std::string& Text) {
    fs::create_directories((Dir / Path).parent_path());
    std::ofstream(Dir / Path) << Text;
  }
  fs::path Dir;
  TMemorySources Sources;
};

constexpr std::uint64_t kMb = 1 << 20;

}  // namespace

// The process's own group and every group above it limit it: the least room wins.
TEST_F(ControlGroups, Version2TakesTheLeastRoomUpTheHierarchy) {
  Put("self-cgroup", "0::/user.slice/job/task\n");
  Put("cgroup/memory.max", "max\n");  // never there in practice; ignored
  Put("cgroup/user.slice/memory.max", std::to_string(1000 * kMb) + "\n");
  Put("cgroup/user.slice/memory.current", std::to_string(700 * kMb) + "\n");
  Put("cgroup/user.slice/job/memory.max", "max\n");
  Put("cgroup/user.slice/job/memory.current", std::to_string(650 * kMb) + "\n");
  Put("cgroup/user.slice/job/task/memory.max", std::to_string(2000 * kMb) + "\n");
  Put("cgroup/user.slice/job/task/memory.current", std::to_string(100 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 300 * kMb) << "the parent's 1000 MB less its 700 MB in use";
  // The own group's limit when it is the tightest.
  Put("cgroup/user.slice/job/task/memory.max", std::to_string(150 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 50 * kMb);
  // A group over its limit has no room at all.
  Put("cgroup/user.slice/job/task/memory.current", std::to_string(151 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 0u);
}

TEST_F(ControlGroups, Version1ReadsTheMemoryControllersGroups) {
  Put("self-cgroup", "9:name=systemd:/\n4:cpu,memory:/jobs/42\n0::/\n");
  Put("cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  Put("cgroup/memory/memory.usage_in_bytes", std::to_string(3000 * kMb) + "\n");
  Put("cgroup/memory/jobs/42/memory.limit_in_bytes", std::to_string(512 * kMb) + "\n");
  Put("cgroup/memory/jobs/42/memory.usage_in_bytes", std::to_string(12 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 500 * kMb);
}

TEST_F(ControlGroups, NoLimitAnywhereIsNoRoomToCheck) {
  EXPECT_EQ(GroupRoom(Sources), std::nullopt) << "no file at all";
  Put("self-cgroup", "0::/a\n");
  Put("cgroup/a/memory.max", "max\n");
  Put("cgroup/a/memory.current", "12345\n");
  EXPECT_EQ(GroupRoom(Sources), std::nullopt);
  // A path from another namespace names nothing here: only the root counts.
  Put("self-cgroup", "0::/../../elsewhere\n");
  Put("cgroup/memory.max", std::to_string(64 * kMb) + "\n");
  EXPECT_EQ(GroupRoom(Sources), 64 * kMb);
}

// A density gives the agents, not --agents, and random order keeps more a cell and an agent:
// a sweep is checked for the world it will really build.
TEST(MemoryCheck, CountsTheAgentsADensityGivesAndWhatRandomOrderKeeps) {
  const TArea Area{2000, 2000};  // 1000 x 1000 cells at size 2
  TModel Dense;
  Dense.Density = 0.8;
  EXPECT_EQ(WorldBytes(0, 2, Area, false, Dense), WorldBytes(800000, 2, Area, false));
  TModel Random;
  Random.Activation = acRandomOrder;
  EXPECT_GT(WorldBytes(800000, 2, Area, false, Random),
            WorldBytes(800000, 2, Area, false) + 800000 * 16 + 1000000 * 3);

  const TBatchPlan Plan = ParseArguments({"--area", "2000x2000", "--cell-size", "2", "--density",
                                          "0.5,0.8", "--activation", "random"});
  TModel Most = Random;
  Most.Density = 0.8;
  const std::uint64_t World = WorldBytes(0, 2, Area, false, Most);
  TMemoryRoom Room;
  Room.Address = World + ThreadBytes() + 64 * kMb + 64 * kMb;
  EXPECT_NO_THROW(CheckMemory(Plan, 1, Room));
  // Less than the densest sweep's world with its kept counts, more than the default's.
  Room.Address = *Room.Address - 8 * kMb;
  EXPECT_GT(*Room.Address, WorldBytes(1200, 2, Area, false) + ThreadBytes() + 128 * kMb);
  EXPECT_THROW(CheckMemory(Plan, 1, Room), TUsageError);
}

// Every worker holds a world at once, and each one's stack and heap count against the limits
// on address space: eight threads need eight of them, not one.
TEST(MemoryCheck, CountsEveryWorkerThreadAtOnce) {
  const TBatchPlan Plan = ParseArguments({"--agents", "1000000", "--runs", "8"});
  const std::uint64_t World = WorldBytes(1000000, 10, TArea{}, false);
  const std::uint64_t One = World + ThreadBytes() + 64 * kMb + 64 * kMb;
  TMemoryRoom Room;
  Room.Address = One;
  EXPECT_NO_THROW(CheckMemory(Plan, 1, Room));
  EXPECT_THROW(CheckMemory(Plan, 2, Room), TUsageError);
  Room.Address = 8 * (World + ThreadBytes() + 64 * kMb) + 64 * kMb;
  EXPECT_NO_THROW(CheckMemory(Plan, 8, Room));
  EXPECT_NO_THROW(CheckMemory(Plan, 16, Room)) << "no more workers than runs";
  try {
    CheckMemory(Plan, 8, TMemoryRoom{8 * World, std::nullopt, std::nullopt});
    FAIL() << "accepted";
  } catch (const TUsageError& Error) {
    EXPECT_EQ(
        std::string(Error.what())
            .rfind("a world of 1000000 agents on 404x404 pixels at cell size 10 needs about ", 0),
        0u)
        << Error.what();
    EXPECT_NE(std::string(Error.what()).find("(8 at once with --jobs: "), std::string::npos);
  }
  // The system's memory counts the worlds alone: stacks and heaps are barely touched.
  EXPECT_NO_THROW(
      CheckMemory(Plan, 8, TMemoryRoom{8 * World + 64 * kMb, std::nullopt, std::nullopt}));
}
