#pragma once

// The first line of a shard's output, which names its sweep: written by every shard, read back
// by the merge.

#include <cstdint>
#include <string>
#include <string_view>

#include "BatchOptions.h"

namespace enclave::batch {

// What a shard line says.
struct TShardLine {
  std::int64_t Index = 0;  // K - 1
  std::int64_t Count = 0;  // N
  std::int64_t Runs = 0;
  std::string_view Fingerprint;
  std::string_view Options;
  std::string_view Sweep;  // everything after K/N: the same in every shard of a sweep
};

// Reads the shard line of File; only its form and numbers, not yet its sweep. Throws
// TMergeError naming File.
TShardLine ReadShardLine(std::string_view File, std::string_view Line, std::string_view Version);
// The sweep a shard line names, checked against its fingerprint. Throws TMergeError.
TBatchPlan ReadSweep(std::string_view File, const TShardLine& Shard, std::string_view Version);

}  // namespace enclave::batch
