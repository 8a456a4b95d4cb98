#pragma once

#include <cstdint>

#include "BatchOptions.h"

namespace enclave::batch {

// One world to run: its place in the output, its seed and its settings.
struct TRunSpec {
  std::int64_t Id = 0;         // position in the whole sweep's output, from 0
  std::int64_t Replicate = 0;  // k of the --runs replicates, from 0
  std::uint64_t Seed = 0;      // base seed + Replicate, modulo 2^64
  std::int32_t Agents = 0;
  std::int32_t CellSize = 0;
  TCenterMode Centers = cmNoCenter;
  double Threshold = 0;  // percent
  TArea Area;
  bool operator==(const TRunSpec&) const = default;
};

// The runs of a plan, made one at a time when asked for, so that a sweep of any length costs
// no memory up front. The whole sweep is the cross product of the settings, agents varying
// slowest, then cell size, centres, threshold and area, with the replicates of each
// combination together; a shard K of N holds every N-th run of it from the K-th.
class TRunList {
 public:
  TRunList(const TBatchPlan& Plan, std::uint64_t BaseSeed);

  // Runs in this list (the shard's, or the whole sweep's).
  std::int64_t Size() const { return Size_; }
  // The Index-th run of this list.
  TRunSpec operator[](std::int64_t Index) const;

 private:
  const TBatchPlan* Plan_;
  std::uint64_t BaseSeed_;
  TShard Shard_;
  std::int64_t Size_;
};

}  // namespace enclave::batch
