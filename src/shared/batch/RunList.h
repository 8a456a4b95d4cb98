#pragma once

#include <cstdint>

#include "BatchOptions.h"

namespace enclave::batch {

// The runs of a plan, made one at a time when asked for, so that a sweep of any length costs
// no memory up front. The whole sweep is the cross product of the settings, the first of
// SettingRows() varying slowest, with the replicates of each combination together; a shard K
// of N holds every N-th run of it from the K-th.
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
