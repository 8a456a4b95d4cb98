// The run's timeline: every step it rebuilds must be the step a straight run from the seed
// reaches, to the pixel, wherever the step lies against the checkpoints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ImageCanvas.h"
#include "RunTimeline.h"
#include "World.h"

using namespace enclave;

namespace {

// A run as enclave-batch makes it: the seed's generator, a world set up on a white image of the
// area, and one DoStep per threshold.
struct TStraightRun {
  TStraightRun(std::uint64_t Seed, const TRunSettings& Settings)
      : Rng(TRandom::FromSeed(Seed)), Image(Settings.Area.Width, Settings.Area.Height) {
    World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode,
                     Settings.Area.Width, Settings.Area.Height, Settings.Model, Image);
  }

  TRandom Rng;
  TWorld World{Rng};
  TImageCanvas Image;
};

// What a step looked like: the world's cells and agents, its counters, and the picture.
struct TSeen {
  std::int64_t Step = 0;
  std::vector<TCell> Cells;
  std::vector<TAgent> Agents;
  std::int64_t JumpCount = 0;
  std::int64_t DriftCount = 0;
  std::vector<std::uint32_t> Pixels;
};

TSeen See(const TWorld& World, const TImageCanvas& Image) {
  const std::uint32_t* Pixels = Image.Pixels();
  return {World.StepCount(),
          World.Cells().All(),
          World.Agents(),
          World.JumpCount(),
          World.DriftCount(),
          {Pixels, Pixels + static_cast<std::ptrdiff_t>(Image.Width()) * Image.Height()}};
}

bool SameCell(const TCell& A, const TCell& B) {
  return A.AgentIndex == B.AgentIndex && A.SameCount == B.SameCount &&
         A.OtherCount == B.OtherCount && A.IsCenter == B.IsCenter &&
         A.CenterDistance == B.CenterDistance && A.Occupied == B.Occupied &&
         A.GrayLevel == B.GrayLevel && A.PositionX == B.PositionX && A.PositionY == B.PositionY &&
         A.Size == B.Size && A.State == B.State;
}

bool SameAgent(const TAgent& A, const TAgent& B) {
  return A.GridX == B.GridX && A.GridY == B.GridY && A.Group == B.Group && A.Shade == B.Shade &&
         A.Content == B.Content && A.PixelX == B.PixelX && A.PixelY == B.PixelY &&
         A.Radius == B.Radius && A.StepX == B.StepX && A.StepY == B.StepY;
}

// Names the first difference, so that a failure says where the rebuild went wrong.
testing::AssertionResult Same(const TSeen& Expected, const TSeen& Actual, int Width) {
  if (Expected.Step != Actual.Step)
    return testing::AssertionFailure() << "step " << Actual.Step << " for " << Expected.Step;
  if (Expected.JumpCount != Actual.JumpCount || Expected.DriftCount != Actual.DriftCount)
    return testing::AssertionFailure() << "move counts differ at step " << Expected.Step;
  if (Expected.Cells.size() != Actual.Cells.size() ||
      Expected.Agents.size() != Actual.Agents.size() ||
      Expected.Pixels.size() != Actual.Pixels.size())
    return testing::AssertionFailure() << "sizes differ at step " << Expected.Step;
  for (std::size_t I = 0; I < Expected.Cells.size(); ++I) {
    if (!SameCell(Expected.Cells[I], Actual.Cells[I]))
      return testing::AssertionFailure() << "cell " << I << " differs at step " << Expected.Step;
  }
  for (std::size_t I = 0; I < Expected.Agents.size(); ++I) {
    if (!SameAgent(Expected.Agents[I], Actual.Agents[I]))
      return testing::AssertionFailure() << "agent " << I << " differs at step " << Expected.Step;
  }
  const auto Mismatch =
      std::mismatch(Expected.Pixels.begin(), Expected.Pixels.end(), Actual.Pixels.begin());
  if (Mismatch.first != Expected.Pixels.end()) {
    const auto At = Mismatch.first - Expected.Pixels.begin();
    const auto Count = std::count_if(
        Expected.Pixels.begin(), Expected.Pixels.end(),
        [&, I = std::size_t{0}](std::uint32_t P) mutable { return P != Actual.Pixels[I++]; });
    return testing::AssertionFailure()
           << Count << " pixels differ at step " << Expected.Step << ", the first at ("
           << At % Width << ", " << At / Width << ")";
  }
  return testing::AssertionSuccess();
}

// One recorded run: its settings, and the threshold of every step.
struct TRunCase {
  const char* Name;
  TRunSettings Settings;
  std::uint64_t Seed;
  std::vector<double> Thresholds;  // one per step
};

// Steps 1 .. Steps, whose threshold changes at a third and at two thirds of the run.
std::vector<double> ChangingThresholds(int Steps, double First, double Second, double Third) {
  std::vector<double> Thresholds;
  for (int Step = 1; Step <= Steps; ++Step)
    Thresholds.push_back(Step <= Steps / 3 ? First : Step <= 2 * Steps / 3 ? Second : Third);
  return Thresholds;
}

TRunSettings Settings(std::int32_t Agents, std::int32_t CellSize, TCenterMode Mode,
                      std::int32_t Width, std::int32_t Height) {
  TRunSettings Result;
  Result.AgentCount = Agents;
  Result.CellSize = CellSize;
  Result.CenterMode = Mode;
  Result.Area = {Width, Height};
  return Result;
}

std::ostream& operator<<(std::ostream& Out, const TRunCase& Case) { return Out << Case.Name; }

// A live run recorded step by step, as the window does: the image's changes are read after
// every step, which switches its deferred painting on in crowded worlds, unlike the replay.
struct TLiveRun {
  TLiveRun(const TRunCase& Case, TTimelineLimits Limits)
      : Run(Case.Seed, Case.Settings), Timeline(Limits) {
    Timeline.Start(Case.Seed, Case.Settings);
    Run.Image.TakeChangedBoxes();
  }
  void Step(double Threshold) {
    Run.World.DoStep(Threshold, Run.Image);
    Run.Image.TakeChangedBoxes();
    Timeline.Record(Threshold, Run.World, Run.Rng, Run.Image);
  }
  // A step with one threshold, or with one per group when given more.
  void Step(const std::vector<double>& Thresholds) {
    const TThresholds Judging = TThresholds::PerGroup(Thresholds);
    Run.World.DoStep(Judging, Run.Image);
    Run.Image.TakeChangedBoxes();
    Timeline.Record(Judging, Run.World, Run.Rng, Run.Image);
  }

  TStraightRun Run;
  TRunTimeline Timeline;
};

// Checkpoints every few steps, so that a short run has many of them, keys and differences.
constexpr TTimelineLimits kDense{1'000'000, std::int64_t{1} << 30};

class RebuildTest : public testing::TestWithParam<TRunCase> {};

TEST_P(RebuildTest, EveryStepRebuildsAsAStraightRunReachesIt) {
  const TRunCase& Case = GetParam();
  TLiveRun Live(Case, kDense);
  for (const double Threshold : Case.Thresholds) Live.Step(Threshold);
  const auto Last = static_cast<std::int64_t>(Case.Thresholds.size());
  ASSERT_EQ(Live.Timeline.LastStep(), Last);
  EXPECT_EQ(Live.Timeline.ThresholdRuns(), 3u);

  // The steps to look at: 0, the last, and on and around a few keys, differences and the last
  // checkpoint.
  const auto Checkpoints = Live.Timeline.Checkpoints();
  std::vector<std::int64_t> Around;
  int Keys = 0;
  int Differences = 0;
  for (const auto& Checkpoint : Checkpoints) {
    int& Seen = Checkpoint.Key ? Keys : Differences;
    if (Seen++ < 3) Around.push_back(Checkpoint.Step);
  }
  ASSERT_GE(Keys, 2) << "too few keys to test against";
  ASSERT_GE(Differences, 1) << "no checkpoint kept as a difference to test against";
  Around.push_back(Checkpoints.back().Step);
  // Also the first steps with a new threshold, replayed across the change.
  std::set<std::int64_t> Steps{0,        1,   Last / 3 + 1, 2 * Last / 3 + 1, 2 * Last / 3 + 2,
                               Last - 1, Last};
  for (const std::int64_t Step : Around) {
    for (const std::int64_t Near : {Step - 1, Step, Step + 1})
      if (Near >= 0 && Near <= Last) Steps.insert(Near);
  }

  // The expected steps, from a second straight run.
  TStraightRun Straight(Case.Seed, Case.Settings);
  std::vector<TSeen> Expected;
  for (const std::int64_t Step : Steps) {
    while (Straight.World.StepCount() < Step) {
      Straight.World.DoStep(Case.Thresholds[static_cast<std::size_t>(Straight.World.StepCount())],
                            Straight.Image);
    }
    Expected.push_back(See(Straight.World, Straight.Image));
  }
  const int Width = Case.Settings.Area.Width;
  // Backwards, each from a checkpoint; then forwards, mostly going on from the last rebuild.
  for (auto It = Expected.rbegin(); It != Expected.rend(); ++It) {
    const TRunTimeline::TView View = Live.Timeline.Rebuild(It->Step);
    ASSERT_TRUE(Same(*It, See(View.World, View.Image), Width)) << "going backwards";
  }
  for (const TSeen& Seen : Expected) {
    const TRunTimeline::TView View = Live.Timeline.Rebuild(Seen.Step);
    ASSERT_TRUE(Same(Seen, See(View.World, View.Image), Width)) << "going forwards";
  }
  // The live run is at the last step, seen as it showed it.
  EXPECT_TRUE(Same(Expected.back(), See(Live.Run.World, Live.Run.Image), Width));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RebuildTest,
    testing::Values(TRunCase{"DefaultWorld", Settings(1200, 10, cmNoCenter, 404, 404), 1,
                             ChangingThresholds(150, 37.5, 75, 25)},
                    TRunCase{"CellSize3OneCentre", Settings(2500, 3, cmOneCenter, 200, 170), 2,
                             ChangingThresholds(150, 50, 87.5, 37.5)},
                    TRunCase{"CellSize5TenCentres", Settings(1500, 5, cmTenCenters, 300, 260), 3,
                             ChangingThresholds(150, 62.5, 37.5, 75)},
                    TRunCase{"CellSize9TenCentres", Settings(400, 9, cmTenCenters, 404, 404), 4,
                             ChangingThresholds(150, 37.5, 62.5, 12.5)},
                    TRunCase{"CrowdedCellSize2", Settings(5000, 2, cmNoCenter, 180, 180), 5,
                             ChangingThresholds(150, 50, 25, 75)}),
    [](const testing::TestParamInfo<TRunCase>& Info) { return std::string(Info.param.Name); });

// Worlds with the model's variants rebuild as a straight run reaches them, also across steps
// run with a threshold per group and back with one for every group.
TEST(RunTimeline, RunsWithVariantsRebuildAsAStraightRunReachesThem) {
  struct TVariantCase {
    const char* Name = nullptr;
    TModel Model;
    std::vector<double> PerGroup;  // the thresholds of each group in the middle third
  };
  // Built field by field: GCC 12 at -O3 warns falsely about braced lists of these.
  std::vector<TVariantCase> Cases;
  const auto Add = [&Cases](const char* Name, std::int32_t Groups, std::vector<double> Shares,
                            std::int32_t Radius, TMoveMode Move, std::vector<double> PerGroup) {
    TVariantCase Case;
    Case.Name = Name;
    Case.Model.Groups = Groups;
    Case.Model.GroupShares = std::move(Shares);
    Case.Model.NeighbourhoodRadius = Radius;
    Case.Model.Move = Move;
    Case.PerGroup = std::move(PerGroup);
    Cases.push_back(std::move(Case));
  };
  Add("three groups 1:2:1, radius 2", 3, {1, 2, 1}, 2, mmNearby, {25, 50, 75});
  Add("five groups, radius 3, anywhere", 5, {}, 3, mmAnywhere, {10, 20, 30, 40, 50});
  Add("two groups 70:30, anywhere", 2, {70, 30}, 1, mmAnywhere, {37.5, 62.5});
  constexpr int kSteps = 60;
  for (const TVariantCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRunSettings Run = Settings(1500, 6, cmTenCenters, 300, 240);
    Run.Model = Case.Model;
    std::vector<std::vector<double>> Thresholds;
    for (int Step = 1; Step <= kSteps; ++Step) {
      Thresholds.push_back(Step > kSteps / 3 && Step <= 2 * kSteps / 3 ? Case.PerGroup
                                                                       : std::vector<double>{50});
    }
    const TRunCase Recorded{Case.Name, Run, 21, {}};
    TLiveRun Live(Recorded, kDense);
    for (const std::vector<double>& Step : Thresholds) Live.Step(Step);
    EXPECT_EQ(Live.Timeline.ThresholdRuns(), 3u);
    EXPECT_EQ(Live.Timeline.ThresholdsAt(kSteps / 2), TThresholds::PerGroup(Case.PerGroup));
    EXPECT_EQ(Live.Timeline.ThresholdsAt(kSteps), TThresholds(50));
    ASSERT_GE(Live.Timeline.Checkpoints().size(), 3u) << "too few checkpoints to test against";

    TStraightRun Straight(Recorded.Seed, Run);
    std::vector<TSeen> Expected{See(Straight.World, Straight.Image)};
    for (const std::vector<double>& Step : Thresholds) {
      Straight.World.DoStep(TThresholds::PerGroup(Step), Straight.Image);
      Expected.push_back(See(Straight.World, Straight.Image));
    }
    // Backwards, each from a checkpoint, then forwards, going on from the last rebuild.
    for (std::int64_t Step = kSteps; Step >= 0; Step -= 7) {
      const TRunTimeline::TView View = Live.Timeline.Rebuild(Step);
      ASSERT_TRUE(Same(Expected[static_cast<std::size_t>(Step)], See(View.World, View.Image),
                       Run.Area.Width))
          << "going backwards";
    }
    for (std::int64_t Step = 0; Step <= kSteps; ++Step) {
      const TRunTimeline::TView View = Live.Timeline.Rebuild(Step);
      ASSERT_TRUE(Same(Expected[static_cast<std::size_t>(Step)], See(View.World, View.Image),
                       Run.Area.Width))
          << "going forwards";
    }
    EXPECT_TRUE(Same(Expected.back(), See(Live.Run.World, Live.Run.Image), Run.Area.Width));
  }
}

// Playing on from a rebuilt step, one step at a time, meets the straight run at every step.
TEST(RunTimeline, PlayingForwardFromAnEarlierStepFollowsTheRun) {
  const TRunCase Case{"", Settings(900, 5, cmTenCenters, 404, 404), 6,
                      ChangingThresholds(90, 50, 75, 37.5)};
  TLiveRun Live(Case, kDense);
  for (const double Threshold : Case.Thresholds) Live.Step(Threshold);
  TStraightRun Straight(Case.Seed, Case.Settings);
  for (std::size_t Step = 0; Step < 20; ++Step)
    Straight.World.DoStep(Case.Thresholds[Step], Straight.Image);
  Live.Timeline.Rebuild(80);
  for (std::int64_t Step = 20; Step <= 60; ++Step) {
    const TRunTimeline::TView View = Live.Timeline.Rebuild(Step);
    ASSERT_TRUE(Same(See(Straight.World, Straight.Image), See(View.World, View.Image), 404));
    Straight.World.DoStep(Case.Thresholds[static_cast<std::size_t>(Step)], Straight.Image);
  }
}

// Carrying on live from an earlier step: the live world takes that step's state and the run
// goes on from there with other thresholds, as if the later steps had never run.
TEST(RunTimeline, ResumingCarriesTheLiveRunOnFromAnEarlierStep) {
  const TRunCase Case{"", Settings(1200, 7, cmOneCenter, 404, 404), 7,
                      ChangingThresholds(120, 37.5, 62.5, 50)};
  TLiveRun Live(Case, kDense);
  for (const double Threshold : Case.Thresholds) Live.Step(Threshold);
  const std::int64_t From = 57;
  Live.Timeline.Resume(From, Live.Run.World, Live.Run.Rng, Live.Run.Image);
  EXPECT_EQ(Live.Timeline.LastStep(), From);
  EXPECT_EQ(Live.Run.World.StepCount(), From);

  std::vector<double> Thresholds(Case.Thresholds.begin(), Case.Thresholds.begin() + From);
  for (int Step = 0; Step < 80; ++Step) {
    const double Threshold = Step < 40 ? 87.5 : 25;
    Thresholds.push_back(Threshold);
    Live.Step(Threshold);
  }
  TStraightRun Straight(Case.Seed, Case.Settings);
  for (const double Threshold : Thresholds) {
    Straight.World.DoStep(Threshold, Straight.Image);
    const std::int64_t Step = Straight.World.StepCount();
    if (Step % 9 != 0 && Step != From && Step != From + 1) continue;
    const TRunTimeline::TView View = Live.Timeline.Rebuild(Step);
    ASSERT_TRUE(Same(See(Straight.World, Straight.Image), See(View.World, View.Image), 404));
  }
  EXPECT_TRUE(Same(See(Straight.World, Straight.Image), See(Live.Run.World, Live.Run.Image), 404));
  EXPECT_EQ(Live.Timeline.ThresholdsAt(From), TThresholds(62.5));
  EXPECT_EQ(Live.Timeline.ThresholdsAt(From + 1), TThresholds(87.5));
}

// Past the limit of checkpoint bytes, checkpoints are thinned: memory stays under the limit
// while the run goes on, and every step still rebuilds exactly, only from further back.
TEST(RunTimeline, CheckpointsStayWithinTheirLimit) {
  const TRunCase Case{"", Settings(1500, 5, cmTenCenters, 300, 300), 8,
                      ChangingThresholds(400, 62.5, 37.5, 87.5)};
  constexpr std::int64_t kLimit = 150'000;
  TLiveRun Unlimited(Case, kDense);
  TLiveRun Limited(Case, {kDense.ReplayNanoseconds, kLimit});
  for (const double Threshold : Case.Thresholds) {
    Unlimited.Step(Threshold);
    Limited.Step(Threshold);
    ASSERT_LE(Limited.Timeline.CheckpointBytes(), kLimit);
  }
  ASSERT_GT(Unlimited.Timeline.CheckpointBytes(), 2 * kLimit) << "the limit was never reached";
  EXPECT_LT(Limited.Timeline.Checkpoints().size(), Unlimited.Timeline.Checkpoints().size() / 2);
  EXPECT_LT(Limited.Timeline.MemoryBytes(), Unlimited.Timeline.MemoryBytes());

  TStraightRun Straight(Case.Seed, Case.Settings);
  std::vector<TSeen> Expected;
  for (const double Threshold : Case.Thresholds) {
    Straight.World.DoStep(Threshold, Straight.Image);
    if (Straight.World.StepCount() % 37 == 0)
      Expected.push_back(See(Straight.World, Straight.Image));
  }
  for (auto It = Expected.rbegin(); It != Expected.rend(); ++It) {
    const TRunTimeline::TView View = Limited.Timeline.Rebuild(It->Step);
    ASSERT_TRUE(Same(*It, See(View.World, View.Image), 300));
  }
}

TEST(RunTimeline, RefusesStepsOutOfOrderAndWorldsOfAnotherRun) {
  const TRunSettings Run = Settings(300, 10, cmNoCenter, 240, 240);
  TRunTimeline Timeline;
  TStraightRun Live(9, Run);
  EXPECT_THROW(Timeline.Record(50, Live.World, Live.Rng, Live.Image), std::logic_error);
  EXPECT_THROW(Timeline.Rebuild(0), std::logic_error);
  Timeline.Start(9, Run);
  // Not stepped yet: the world is still at step 0.
  EXPECT_THROW(Timeline.Record(50, Live.World, Live.Rng, Live.Image), std::logic_error);
  Live.World.DoStep(50, Live.Image);
  TStraightRun Other(9, Settings(300, 12, cmNoCenter, 240, 240));
  Other.World.DoStep(50, Other.Image);
  EXPECT_THROW(Timeline.Record(50, Other.World, Other.Rng, Other.Image), std::invalid_argument);
  Timeline.Record(50, Live.World, Live.Rng, Live.Image);
  EXPECT_EQ(Timeline.LastStep(), 1);
  EXPECT_THROW(Timeline.Rebuild(2), std::out_of_range);
  EXPECT_THROW(Timeline.Rebuild(-1), std::out_of_range);
  EXPECT_EQ(Timeline.ThresholdsAt(1), TThresholds(50));
}

// A new setup starts a new timeline: nothing of the earlier run is kept.
TEST(RunTimeline, StartingAgainForgetsTheEarlierRun) {
  const TRunCase First{"", Settings(600, 10, cmNoCenter, 300, 300), 10,
                       ChangingThresholds(30, 50, 50, 50)};
  TLiveRun Live(First, kDense);
  for (const double Threshold : First.Thresholds) Live.Step(Threshold);
  const TRunSettings Second = Settings(700, 6, cmTenCenters, 300, 300);
  Live.Timeline.Start(11, Second);
  EXPECT_EQ(Live.Timeline.LastStep(), 0);
  ASSERT_EQ(Live.Timeline.Checkpoints().size(), 1u);
  TStraightRun Straight(11, Second);
  const TRunTimeline::TView View = Live.Timeline.Rebuild(0);
  EXPECT_TRUE(Same(See(Straight.World, Straight.Image), See(View.World, View.Image), 300));
}

}  // namespace

// Where the world stood still: for every step, the first of the quiet steps up to it, as a
// straight run counts its moves; from there on the picture does not change. After resuming at a
// quiet step and moving again, the stretch is the new run's.
TEST(RunTimeline, KnowsSinceWhenTheWorldStoodStill) {
  struct TCase {
    const char* Name;
    TRunSettings Settings;
    double Threshold;
    bool Settles;
  };
  const std::vector<TCase> Cases = {
      {"sparse, settles", Settings(300, 10, cmNoCenter, 404, 404), 37.5, true},
      {"crowded, keeps moving", Settings(1500, 10, cmNoCenter, 404, 404), 87.5, false},
      {"centres, drifting", Settings(600, 7, cmOneCenter, 404, 404), 25, false},
  };
  constexpr int kSteps = 80;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRunCase Run{Case.Name, Case.Settings, 11, std::vector<double>(kSteps, Case.Threshold)};
    TLiveRun Live(Run, kDense);
    EXPECT_EQ(Live.Timeline.StillSince(0), std::nullopt);
    std::int64_t LastMoved = 0;
    std::vector<std::vector<std::uint32_t>> Pictures;
    for (int Step = 1; Step <= kSteps; ++Step) {
      Live.Step(Case.Threshold);
      Pictures.push_back(See(Live.Run.World, Live.Run.Image).Pixels);
      const bool Moved = Live.Run.World.JumpCount() + Live.Run.World.DriftCount() > 0;
      if (Moved) LastMoved = Step;
      const auto Still = Live.Timeline.StillSince(Step);
      if (Moved) {
        EXPECT_EQ(Still, std::nullopt) << "step " << Step;
        continue;
      }
      ASSERT_EQ(Still, LastMoved + 1) << "step " << Step;
      EXPECT_EQ(Pictures[static_cast<std::size_t>(*Still - 1)], Pictures.back())
          << "the picture changed between step " << *Still << " and " << Step;
    }
    EXPECT_EQ(Live.Timeline.StillSince(kSteps + 1), std::nullopt);
    EXPECT_EQ(Live.Timeline.StillSince(kSteps).has_value(), Case.Settles);
    // Every earlier step is still answered as it was.
    for (std::int64_t Step = 1; Step <= kSteps; ++Step) {
      const auto Still = Live.Timeline.StillSince(Step);
      if (Still) {
        EXPECT_EQ(Live.Timeline.StillSince(*Still - 1), std::nullopt) << Step;
      }
    }
    // Without centres to drift to, a threshold nobody misses stills the world at once.
    if (!Case.Settles || Case.Settings.CenterMode != cmNoCenter) continue;
    const std::int64_t From = *Live.Timeline.StillSince(kSteps) + 1;
    ASSERT_LE(From, kSteps);
    Live.Timeline.Resume(From, Live.Run.World, Live.Run.Rng, Live.Run.Image);
    EXPECT_EQ(Live.Timeline.StillSince(From), From - 1);
    // A step is judged at its end and moves those judged before: the first step at a threshold
    // nobody meets moves nobody yet, the next moves the discontented.
    Live.Step(100);
    EXPECT_EQ(Live.Timeline.StillSince(From + 1), From - 1);
    Live.Step(100);
    ASSERT_GT(Live.Run.World.JumpCount(), 0);
    EXPECT_EQ(Live.Timeline.StillSince(From + 2), std::nullopt);
    Live.Step(0);
    Live.Step(0);
    EXPECT_EQ(Live.Timeline.StillSince(From + 3), std::nullopt);
    EXPECT_EQ(Live.Timeline.StillSince(From + 4), From + 4);
  }
}
