#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "BatchOptions.h"

namespace enclave::batch {

// Bytes a world of these settings holds while it runs and is measured: its cells and agents,
// the statistics' tally of every cell for the model's groups, what its activation keeps and,
// when drawn, its image. A model with a density has the agents the density gives, where they
// are more than Agents.
std::uint64_t WorldBytes(std::int64_t Agents, std::int32_t CellSize, TArea Area, bool Drawn,
                         const TModel& Model = TModel{});

// Where the limits on memory are read; a test points them at a tree of its own.
struct TMemorySources {
  std::string CgroupRoot = "/sys/fs/cgroup";    // where the control groups are mounted
  std::string OwnGroups = "/proc/self/cgroup";  // this process's groups
};

// What the process's control groups let it still use: the least, over its group and every
// group above it, of the limit less what the group uses. cgroup v2 (memory.max) and the memory
// controller of v1 (memory.limit_in_bytes) alike; nothing when no group sets a limit.
std::optional<std::uint64_t> GroupRoom(const TMemorySources& Sources = {});

// What this process may still take, by kind of limit; nothing where nothing limits it.
struct TMemoryRoom {
  std::optional<std::uint64_t> Memory;   // the system's available memory and the groups' room
  std::optional<std::uint64_t> Address;  // the address space limit (ulimit -v) less the use
  std::optional<std::uint64_t> Data;     // the data limit (ulimit -d) less the use
};
TMemoryRoom AvailableBytes(const TMemorySources& Sources = {});

// Address space every worker thread takes besides its world: its stack.
std::uint64_t ThreadBytes();

// Throws TUsageError when Threads of the plan's largest worlds at once, with their threads,
// would not fit in Room, naming that world and what it needs.
void CheckMemory(const TBatchPlan& Plan, int Threads, const TMemoryRoom& Room);

}  // namespace enclave::batch
