#pragma once

// The timeline of one run since its setup: rebuilds the world and the exact picture of any
// step already run, so that the window can show the past and carry on from it. No Qt here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ImageCanvas.h"
#include "Random.h"
#include "RunSettings.h"
#include "World.h"

namespace enclave {

// How much a timeline keeps.
struct TTimelineLimits {
  // Estimated replay between two checkpoints, in nanoseconds of stepping (see RunTimeline.cpp,
  // EstimateStepNanoseconds): a rebuild replays at most this much after decoding a checkpoint.
  std::int64_t ReplayNanoseconds = 60'000'000;
  // Bytes the checkpoints may hold. Past it every other checkpoint is dropped and the spacing
  // of later ones doubles, so memory stays bounded and rebuilds of very long runs get slower.
  std::int64_t CheckpointBytes = std::int64_t{256} << 20;
};

// A run is its seed, its settings (with the model's variants) and the threshold each step ran
// with, one for every group or one per group. The picture after a step
// is the sum of every incremental paint since setup (with odd cell sizes squares overlap, so a
// fresh drawing of the same state can differ), so the past is rebuilt by replaying the run, on a
// world, generator and image of the timeline's own, from the nearest earlier checkpoint.
//
// Checkpoints are snapshots the live run hands over while it records: every so many steps
// Record copies the live world, generator and image. The live step then pays only for noting its
// threshold, plus now and then one snapshot (a copy and a compression, about a millisecond for
// the default world), which is far less than replaying the run in the timeline as it goes:
// that would double the cost of every step. The spacing follows the estimated cost of the steps
// recorded, so that replaying from one checkpoint to the next stays within
// TTimelineLimits::ReplayNanoseconds whatever the world; crowded or busy worlds get denser
// checkpoints.
//
// A checkpoint is stored compressed (zstd, its bytes transposed by field): either whole (a key),
// or as its difference from the last key, which in a settling world is small. A new key is taken
// when the difference would grow past half of the key. Memory: the checkpoints (see
// CheckpointBytes) plus a fixed working set of about seven copies of the state, cells, agents
// and image (see MemoryBytes). Over 100,000 steps (bench/bench_timeline.cpp) the default world
// keeps about 0.5 MB of checkpoints and 6 MB in all, a crowded one (10,000 agents at cell size
// 2) 28 MB and 46 MB; a random step rebuilds in 30 to 40 ms of processor time, 80 at most.
//
// What the window calls:
//   on every setup of a world built from a seed:   Start(Seed, Settings)
//       (Settings.Area is the drawing area the world was set up on and the image's size)
//   after every live step:                          Record(Thresholds, World, Rng, Image)
//       (the threshold that step ran with, or the thresholds of each group; the live world,
//       its generator, its image)
//   to show step k (0 .. LastStep()):               TView View = Rebuild(k)
//       draw View.Image, measure View.World; neither is the live world or image, which the
//       timeline never changes here. Rebuilding k + 1 after k replays one step, so playing
//       the past forward costs a step per frame.
//   to go back to live:                             nothing; show the live image again. The
//       timeline keeps recording while the past is shown.
//   to carry on live from step k:                   Resume(k, World, Rng, Image)
//       the live world, generator and image take step k's state, and the steps recorded after
//       k are forgotten: the run goes on from k, maybe with other thresholds. Repaint the whole
//       image afterwards (its change tracking does not see the copy).
// A world whose generator is not a seeded TRandom cannot be rebuilt: do not start a timeline for
// it.
class TRunTimeline {
 public:
  // The state rebuilt at a step, owned by the timeline and valid until its next call.
  struct TView {
    const TWorld& World;
    const TImageCanvas& Image;  // painted: its pixels can be read through the address
  };

  explicit TRunTimeline(TTimelineLimits Limits = {});
  ~TRunTimeline();
  TRunTimeline(TRunTimeline&&) noexcept;
  TRunTimeline& operator=(TRunTimeline&&) noexcept;

  // Forgets any earlier run and sets up step 0 of this one, as enclave-batch builds a world:
  // TRandom::FromSeed(Seed), then SetupWorld with the settings on a white image of the area.
  // Throws std::invalid_argument for settings SetupWorld rejects.
  void Start(std::uint64_t Seed, const TRunSettings& Settings);
  bool Started() const { return Replay_ != nullptr; }

  // Notes the live step just run with Thresholds. World must be the run's live world, now at
  // step LastStep() + 1, Rng its generator and Image its image, all as the step left them.
  // Throws std::logic_error before Start or when World is not at that step, and
  // std::invalid_argument when its grid, agents or image are not the run's.
  void Record(const TThresholds& Thresholds, const TWorld& World, const TRandom& Rng,
              const TImageCanvas& Image);

  // The last step recorded; 0 right after Start.
  std::int64_t LastStep() const { return LastStep_; }
  // The thresholds step Step (1 .. LastStep()) ran with.
  const TThresholds& ThresholdsAt(std::int64_t Step) const;
  // Changes of threshold recorded, counting the first step's.
  std::size_t ThresholdRuns() const { return Thresholds_.size(); }
  // Those among them that steps 1 .. Step ran with.
  std::size_t ThresholdRunsTo(std::int64_t Step) const;
  // When step Step (1 .. LastStep()) moved nobody: the first of the steps up to it that moved
  // nobody, one after the other. From that step to Step the world and its picture stood still
  // (the step before it may differ in the picture alone: a quiet step draws every agent where
  // it stands). None when Step moved someone, or is 0 or has not run.
  std::optional<std::int64_t> StillSince(std::int64_t Step) const;

  // The world and the image as they were after step Step (0 .. LastStep()). Throws
  // std::out_of_range for another step, std::logic_error before Start.
  TView Rebuild(std::int64_t Step);

  // Rebuilds step Step, puts its world, generator and image into the live ones, and forgets
  // the steps after it; the next Record is step Step + 1. World must be set up with the run's
  // settings (its grid, as Record requires) and Image be of the area.
  void Resume(std::int64_t Step, TWorld& World, TRandom& Rng, TImageCanvas& Image);

  // A checkpoint as seen from outside.
  struct TCheckpointInfo {
    std::int64_t Step;
    bool Key;            // kept whole, not as a difference from the key before it
    std::int64_t Bytes;  // held, compressed
  };
  // The checkpoints, by step; step 0 always among them.
  std::vector<TCheckpointInfo> Checkpoints() const;
  // Bytes of the compressed checkpoints.
  std::int64_t CheckpointBytes() const { return CheckpointBytes_; }
  // Bytes the timeline holds in all: checkpoints, thresholds, and its working set (its own
  // world and image, the key being differenced against, the last key decoded, and buffers).
  std::int64_t MemoryBytes() const;

 private:
  struct TReplay;
  struct TState;
  struct TCheckpoint;
  struct TCodec;

  void CheckLive(const TWorld& World, const TImageCanvas& Image) const;
  // Stores the state in Work_ as the checkpoint of Step, as a key when Key is set or when a
  // difference would not pay.
  void Keep(std::int64_t Step, const TRandom& Rng, std::int64_t JumpCount, std::int64_t DriftCount,
            bool Key);
  // Drops every other checkpoint until they fit their limit, doubling the spacing each round.
  void Thin();
  // Puts checkpoint Index into the replay world, generator and image.
  void Restore(std::size_t Index);
  // The key of StepOfKey decoded, from the cache or decoded into it.
  const TState& DecodedKey(std::int64_t StepOfKey);
  std::size_t LastCheckpointAtOrBefore(std::int64_t Step) const;

  TTimelineLimits Limits_;
  std::int64_t ReplayNanoseconds_ = 0;  // the spacing now, doubled by every thinning
  std::unique_ptr<TReplay> Replay_;     // the timeline's own world, generator and image
  std::unique_ptr<TCodec> Codec_;
  bool Centres_ = false;  // the run's world has centres to drift to

  struct TThresholdRun {
    std::int64_t FirstStep;  // the first step that ran with Thresholds
    TThresholds Thresholds;
  };
  const TThresholdRun& RunAt(std::int64_t Step) const;
  std::vector<TThresholdRun> Thresholds_;  // by FirstStep; one per change
  // The steps that moved someone, as stretches of steps one after the other: a run that settles
  // keeps one, a busy one too.
  struct TMovingRun {
    std::int64_t First;
    std::int64_t Last;
  };
  std::vector<TMovingRun> Moving_;  // by First
  std::int64_t LastStep_ = 0;

  std::vector<TCheckpoint> Checkpoints_;  // by step
  std::int64_t CheckpointBytes_ = 0;
  std::int64_t SinceCheckpointNs_ = 0;  // estimated replay since the last checkpoint
  TRandom LastRng_;                     // the live generator at the last Record
};

}  // namespace enclave
