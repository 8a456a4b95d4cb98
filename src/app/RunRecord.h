#pragma once

// What the window knows of the run on screen beyond the world itself: where its seed came from,
// the settings it was built from, and the thresholds its steps ran with. No Qt here, so that
// tests drive it with a world of their own and no window.

#include <cstdint>
#include <optional>
#include <vector>

#include "Random.h"
#include "RunSettings.h"
#include "World.h"

namespace enclave {

class TRunTimeline;

// The record of one world, from its setup on. A world is rebuilt from its seed and settings,
// and its steps from the thresholds they ran with; a run whose threshold changed between steps
// cannot be rebuilt by enclave-batch, which runs a whole run at one threshold.
//
// Each setup builds its world from one seed, turned into the generator's state exactly as
// enclave-batch --seed does: a fixed seed when one is set, else a fresh one from the clock.
//
// What the form calls:
//   before every setup:            SeedNextWorld(), then set the world up with Model()
//   right after it:                NoteSetup(Settings)  (the controls' settings and the
//                                  threshold shown)
//   before every step:            NoteStep(Threshold)  (the threshold shown), then step with
//                                  LastStepThresholds()
//   after the timeline put the world back to step k: ResumeFrom(Timeline, k)
class TRunRecord {
 public:
  // World is the world on screen. Own is its generator when the form owns it and seeds it at
  // every setup; none when the worlds draw from a generator given from outside, as tests that
  // script the draws do, and then have no seed.
  TRunRecord(const TWorld& World, TRandom* Own) : World_(World), OwnRng_(Own) {}

  // The seed of the next setups: a fixed one, or none for a fresh clock seed at each.
  void SetSeedForSetups(std::optional<std::uint64_t> Seed) { SeedForSetups_ = Seed; }
  std::optional<std::uint64_t> SeedForSetups() const { return SeedForSetups_; }
  // The seed the world on screen was built from; none with a generator given from outside.
  std::optional<std::uint64_t> WorldSeed() const { return WorldSeed_; }
  // The generator of the world on screen when it is the form's own, seeded one; else none.
  const TRandom* SeededRandom() const { return WorldSeed_ ? OwnRng_ : nullptr; }
  // Puts the generator at the start of the next world's sequence and notes its seed; forgets
  // the thresholds of the last run.
  void SeedNextWorld();

  // The world has just been set up from Settings (its threshold the one shown at the setup)
  // and Model(). The record keeps them, with that model and the group thresholds in effect,
  // as WorldSettings; the first step will run with them unless they change.
  void NoteSetup(TRunSettings Settings);
  // The next step is about to run, with Threshold (percent, the slider's) or, when every group
  // of the world has its own, with those: ThresholdsInEffect(Threshold) become the last
  // step's, and the run's history notes them.
  void NoteStep(double Threshold);
  // The timeline has put the world back to step Step: the later steps are forgotten, and the
  // thresholds of the steps up to it are the run's again.
  void ResumeFrom(const TRunTimeline& Timeline, std::int64_t Step);

  // The settings the world on screen was built from (with the threshold shown at its setup,
  // and the group thresholds set before its first step).
  const TRunSettings& WorldSettings() const { return WorldSettings_; }

  // The thresholds the last step ran with; before the first step, those the world was set up
  // with.
  const TThresholds& LastStepThresholds() const { return LastStepThresholds_; }
  // The thresholds every step since the last setup ran with: none before the first step, and
  // none when they changed between steps, since then no single one reproduces them.
  std::optional<TThresholds> RunThresholds() const {
    if (ThresholdVaried_) return std::nullopt;
    return RunThresholds_;
  }
  bool ThresholdVaried() const { return ThresholdVaried_; }

  // The model's variants the next setups use; the world on screen keeps its own (see
  // WorldSettings).
  void SetModel(const TModel& Model) { Model_ = Model; }
  const TModel& Model() const { return Model_; }
  // A threshold in percent for each group, from group 0 on, that judges the agents of the
  // world on screen from the next step on; empty: the slider's threshold judges every group.
  // Values for groups the world does not have wait for a world that has them. Before the first
  // step they are the ones the world is set up with.
  void SetGroupThresholds(std::vector<double> Percents);
  const std::vector<double>& GroupThresholds() const { return GroupThresholds_; }
  // The thresholds the next step of the world on screen uses: one for each of its groups when
  // they are set, else Slider (the form's) for every group.
  TThresholds ThresholdsInEffect(double Slider) const;

 private:
  const TWorld& World_;
  TRandom* OwnRng_;  // none: the worlds draw from a generator given from outside
  std::optional<std::uint64_t> SeedForSetups_;
  // The model's variants of the next setups, from the command line or the window's Model dock;
  // the form itself has no controls for them.
  TModel Model_;
  std::vector<double> GroupThresholds_;  // percent, from group 0; empty: the slider's
  TThresholds LastStepThresholds_;
  double SliderAtSetup_ = 0;  // percent
  std::optional<std::uint64_t> WorldSeed_;
  std::optional<TThresholds> RunThresholds_;  // of the first step since the setup
  bool ThresholdVaried_ = false;              // a later step ran with others
  TRunSettings WorldSettings_;
};

}  // namespace enclave
