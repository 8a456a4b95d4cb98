#include "RunRecord.h"

#include <cstddef>
#include <utility>

#include "RunTimeline.h"

namespace enclave {

void TRunRecord::SeedNextWorld() {
  ThresholdVaried_ = false;
  RunThresholds_.reset();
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
  SliderAtSetup_ = Settings.Thresholds[0];
  LastStepThresholds_ = ThresholdsInEffect(SliderAtSetup_);
  WorldSettings_ = std::move(Settings);
  WorldSettings_.Model = Model_;
  WorldSettings_.Thresholds = LastStepThresholds_;
}

void TRunRecord::NoteStep(double Threshold) {
  const TThresholds Used = ThresholdsInEffect(Threshold);
  if (!RunThresholds_)
    RunThresholds_ = Used;
  else if (!(Used == *RunThresholds_))
    ThresholdVaried_ = true;
  LastStepThresholds_ = Used;
}

void TRunRecord::ResumeFrom(const TRunTimeline& Timeline, std::int64_t Step) {
  ThresholdVaried_ = false;
  RunThresholds_.reset();
  // Before the first step, the last step's thresholds are those the next one uses.
  LastStepThresholds_ = ThresholdsInEffect(SliderAtSetup_);
  if (Step > 0) {
    RunThresholds_ = Timeline.ThresholdsAt(1);
    ThresholdVaried_ = Timeline.ThresholdRuns() > 1;
    LastStepThresholds_ = Timeline.ThresholdsAt(Step);
  }
}

void TRunRecord::SetGroupThresholds(std::vector<double> Percents) {
  GroupThresholds_ = std::move(Percents);
  // Before the first step, what the next step uses is what the run is set up with.
  if (World_.StepCount() == 0) {
    LastStepThresholds_ = ThresholdsInEffect(SliderAtSetup_);
    WorldSettings_.Thresholds = LastStepThresholds_;
  }
}

TThresholds TRunRecord::ThresholdsInEffect(double Slider) const {
  const auto Groups = static_cast<std::size_t>(World_.Model().Groups);
  if (GroupThresholds_.size() < Groups) return Slider;
  return TThresholds::PerGroup(
      {GroupThresholds_.begin(), GroupThresholds_.begin() + static_cast<std::ptrdiff_t>(Groups)});
}

}  // namespace enclave
