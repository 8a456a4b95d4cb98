/*
 * Turns a position in a sweep into a complete run without storing any list. The constructor fixes
 * how many runs the shard holds, and the subscript operator decodes a run's id into settings by
 * repeated division, so runs can be made in any order.
 */
#include "Sweep.h"

namespace enclave::batch {

// Keeps a pointer to Plan, which must outlive this list.
TRunList::TRunList(const TBatchPlan& Plan, std::uint64_t BaseSeed)
    : Plan_(&Plan), BaseSeed_(BaseSeed), Shard_(Plan.Shard.value_or(TShard{})) {
  const std::int64_t Whole = Plan.RunCount();
  // Rounds up to count a last, partial stride: 10 runs, Index 1 and Count 4 give 12 / 4 = 3, the
  // ids 1, 5 and 9.
  Size_ = Whole > Shard_.Index ? (Whole - Shard_.Index + Shard_.Count - 1) / Shard_.Count : 0;
}

TRunSpec TRunList::operator[](std::int64_t Index) const {
  const TBatchPlan& Plan = *Plan_;
  TRunSpec Run;
  Run.Id = Shard_.Index + Index * Shard_.Count;
  // The id read as a number whose digits are the settings' indices, replicate lowest.
  std::int64_t Rest = Run.Id;
  // Each call uses up one digit, so the order of the calls below decides which setting varies
  // fastest.
  const auto Digit = [&Rest](std::int64_t Base) {
    const std::int64_t Value = Rest % Base;
    Rest /= Base;
    return Value;
  };
  const TSettingsSweep& Sweep = Plan.Settings;
  const auto Pick = [&Digit](const auto& Values) {
    return static_cast<std::size_t>(Digit(static_cast<std::int64_t>(Values.size())));
  };
  // With 3 runs and 2 move modes, id 5 gives replicate 2, then move mode 1.
  Run.Replicate = Digit(Plan.Runs);
  TModel& Model = Run.Settings.Model;
  Model.Move = Sweep.MoveModes[Pick(Sweep.MoveModes)];
  Model.Radius = Sweep.Radii[Digit(Sweep.Radii.Size())];
  Model.GroupShares = Sweep.GroupShares[Pick(Sweep.GroupShares)];
  Model.Groups = Sweep.GroupCounts[Digit(Sweep.GroupCounts.Size())];
  Run.Settings.Area = Sweep.Areas[Pick(Sweep.Areas)];
  // At most one of the two threshold sweeps has more than one value.
  Run.Settings.GroupThresholdPercents =
      Sweep.GroupThresholdPercents[Pick(Sweep.GroupThresholdPercents)];
  Run.Settings.ThresholdPercent = Sweep.ThresholdPercents[Digit(Sweep.ThresholdPercents.Size())];
  Run.Settings.CenterMode = Sweep.CenterModes[Pick(Sweep.CenterModes)];
  Run.Settings.CellSize = Sweep.CellSizes[Digit(Sweep.CellSizes.Size())];
  Run.Settings.AgentCount = Sweep.AgentCounts[Digit(Sweep.AgentCounts.Size())];
  // Depends on the replicate alone, so every combination of settings meets the same seeds.
  Run.Seed = BaseSeed_ + static_cast<std::uint64_t>(Run.Replicate);
  return Run;
}

}  // namespace enclave::batch
