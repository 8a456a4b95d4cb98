/*
 * Computes each run of a plan from its index when asked, storing no list; a shard takes every
 * Count-th run, starting at its Index.
 */
#include "RunList.h"

namespace enclave::batch {

TRunList::TRunList(const TBatchPlan& Plan, std::uint64_t BaseSeed)
    : Plan_(&Plan), BaseSeed_(BaseSeed), Shard_(Plan.Shard.value_or(TShard{})) {
  const std::int64_t Whole = Plan.RunCount();
  // Rounds up: of 10 runs in 3 shards, shard 1 has (10 - 1 + 2) / 3 = 3, the runs 1, 4 and 7.
  Size_ = Whole > Shard_.Index ? (Whole - Shard_.Index + Shard_.Count - 1) / Shard_.Count : 0;
}

TRunSpec TRunList::operator[](std::int64_t Index) const {
  TRunSpec Run;
  Run.Id = Shard_.Index + Index * Shard_.Count;
  // The replicates of a combination are together.
  Run.Replicate = Run.Id % Plan_->Runs;
  Run.Settings = Plan_->Settings.Combination(Run.Id / Plan_->Runs);
  // The seed depends on the replicate alone, so replicate 2 has the same seed in every combination
  // and shard.
  Run.Seed = BaseSeed_ + static_cast<std::uint64_t>(Run.Replicate);
  return Run;
}

}  // namespace enclave::batch
