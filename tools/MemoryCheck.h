#pragma once

#include <cstdint>
#include <optional>

#include "BatchOptions.h"

namespace enclave::batch {

// Bytes a world of these settings holds while it runs and is measured: its cells and agents,
// the statistics' tally of every cell for Groups groups and, when drawn, its image.
std::uint64_t WorldBytes(std::int64_t Agents, std::int32_t CellSize, TArea Area, bool Drawn,
                         std::int32_t Groups = settings::kGroupsDefault);

// What this process may still allocate: the least of the memory the system has available, the
// limits on this process's address space and data, and its control group's limit.
std::optional<std::uint64_t> AvailableBytes();

// Throws TUsageError when Threads of the plan's largest worlds at once would not fit in
// Available bytes, naming that world and what it needs.
void CheckMemory(const TBatchPlan& Plan, int Threads, std::optional<std::uint64_t> Available);

}  // namespace enclave::batch
