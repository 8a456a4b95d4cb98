#include "RunRecord.h"

#include <cstddef>
#include <utility>

#include "RunTimeline.h"

namespace enclave {

void TRunRecord::SeedNextWorld() {
  ThresholdVaried_ = false;
  RunThresholds_.clear();
  if (!OwnRng_) {
    WorldSeed_.reset();
    return;
  }
  // One clock reading per setup; the setup's re-seedings derive from it, so that the seed
  // shown rebuilds the whole world.
  const std::uint64_t Seed = SeedForSetups_ ? *SeedForSetups_ : TRandom::ClockSeed();
  *OwnRng_ = TRandom::FromSeed(Seed);
  WorldSeed_ = Seed;
}

void TRunRecord::NoteSetup(TRunSettings Settings) {
  LastStepThreshold_ = Settings.ThresholdPercent;
  LastStepGroupThresholds_ = GroupThresholdsInEffect();
  WorldSettings_ = std::move(Settings);
  WorldSettings_.Model = Model_;
  WorldSettings_.GroupThresholdPercents = LastStepGroupThresholds_;
}

void TRunRecord::NoteStep(double Threshold) {
  std::vector<double> PerGroup = GroupThresholdsInEffect();
  std::vector<double> Used = PerGroup.empty() ? std::vector<double>{Threshold} : PerGroup;
  if (RunThresholds_.empty())
    RunThresholds_ = std::move(Used);
  else if (Used != RunThresholds_)
    ThresholdVaried_ = true;
  LastStepThreshold_ = Threshold;
  LastStepGroupThresholds_ = std::move(PerGroup);
}

void TRunRecord::ResumeFrom(const TRunTimeline& Timeline, std::int64_t Step) {
  ThresholdVaried_ = false;
  LastStepThreshold_ = WorldSettings_.ThresholdPercent;
  RunThresholds_.clear();
  LastStepGroupThresholds_ = GroupThresholdsInEffect();
  if (Step > 0) {
    const std::vector<double>& First = Timeline.GroupThresholdsAt(1);
    RunThresholds_ = First.empty() ? std::vector<double>{Timeline.ThresholdAt(1)} : First;
    ThresholdVaried_ = Timeline.ThresholdRuns() > 1;
    LastStepThreshold_ = Timeline.ThresholdAt(Step);
    LastStepGroupThresholds_ = Timeline.GroupThresholdsAt(Step);
  }
}

void TRunRecord::SetGroupThresholds(std::vector<double> Percents) {
  GroupThresholds_ = std::move(Percents);
  // Before the first step, what the next step uses is what the run is set up with.
  if (World_.StepCount() == 0) {
    LastStepGroupThresholds_ = GroupThresholdsInEffect();
    WorldSettings_.GroupThresholdPercents = LastStepGroupThresholds_;
  }
}

std::vector<double> TRunRecord::GroupThresholdsInEffect() const {
  const auto Groups = static_cast<std::size_t>(World_.Model().Groups);
  if (GroupThresholds_.size() < Groups) return {};
  return {GroupThresholds_.begin(), GroupThresholds_.begin() + static_cast<std::ptrdiff_t>(Groups)};
}

}  // namespace enclave
