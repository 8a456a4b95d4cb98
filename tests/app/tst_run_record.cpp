// The record of the run on screen, driven as the form drives it but on a world of its own and
// without a window: where each setup's seed comes from, the settings a world is rebuilt from,
// and the thresholds its steps ran with, also after going back to an earlier step.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ImageCanvas.h"
#include "RunRecord.h"
#include "RunTimeline.h"
#include "World.h"

using namespace enclave;

namespace {

// A small world: 12 x 12 cells, quick to set up and step.
TRunSettings SmallWorld() {
  TRunSettings Settings;
  Settings.AgentCount = 90;
  Settings.CellSize = 10;
  Settings.Area = {120, 120};
  return Settings;
}

constexpr double kShownAtSetup = 37.5;  // percent, the slider's threshold at each setup

TModel Groups(std::int32_t Count) {
  TModel Model;
  Model.Groups = Count;
  return Model;
}

// What a straight build from a seed gives, as enclave-batch builds it: every agent's cell and
// group, in list order.
using TPlacement = std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>;

TPlacement Placement(const TWorld& World) {
  TPlacement Result;
  for (const TAgent& Agent : World.Agents())
    Result.emplace_back(Agent.GridX, Agent.GridY, Agent.Group);
  return Result;
}

TPlacement BuiltFrom(std::uint64_t Seed, const TRunSettings& Settings) {
  TRandom Rng = TRandom::FromSeed(Seed);
  TWorld World(Rng);
  TImageCanvas Image(Settings.Area.Width, Settings.Area.Height);
  World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode, Settings.Area.Width,
                   Settings.Area.Height, Settings.Model, Image);
  return Placement(World);
}

// A live run as the form drives it: the record is told of every setup and every step, and a
// timeline records the steps while the world has a seed, so that the run can go back.
struct TLiveRun {
  // Own: the record seeds the run's generator at every setup; else it is left as it stands.
  explicit TLiveRun(bool Own = true) : Record(World, Own ? &Rng : nullptr) {}

  void Setup(double Shown = kShownAtSetup) {
    Record.SeedNextWorld();
    const TRunSettings Base = SmallWorld();
    World.SetupWorld(Base.AgentCount, Base.CellSize, Base.CenterMode, Base.Area.Width,
                     Base.Area.Height, Record.Model(), Image);
    TRunSettings Settings = Base;
    Settings.Thresholds = Shown;
    Record.NoteSetup(Settings);
    if (Record.WorldSeed()) Timeline.Start(*Record.WorldSeed(), Record.WorldSettings());
  }

  // One step with the slider at Shown; the group thresholds are whatever is set.
  void Step(double Shown) {
    Record.NoteStep(Shown);
    World.DoStep(Record.LastStepThresholds(), Image);
    if (Timeline.Started()) Timeline.Record(Record.LastStepThresholds(), World, Rng, Image);
  }

  // Back to step Step, as the form carries the run on from the timeline.
  void ResumeFrom(std::int64_t Step) {
    Timeline.Resume(Step, World, Rng, Image);
    Record.ResumeFrom(Timeline, Step);
  }

  TRandom Rng;
  TWorld World{Rng};
  TImageCanvas Image{SmallWorld().Area.Width, SmallWorld().Area.Height};
  TRunRecord Record;
  TRunTimeline Timeline;
};

// The record's thresholds as a list per group, empty where one judges every group.
std::vector<double> PerGroup(const TThresholds& Thresholds) {
  return Thresholds.IsPerGroup() ? Thresholds.Values() : std::vector<double>{};
}
std::vector<double> GroupThresholdPercents(const TRunSettings& Settings) {
  return PerGroup(Settings.Thresholds);
}
std::vector<double> LastStepGroupThresholds(const TRunRecord& Record) {
  return PerGroup(Record.LastStepThresholds());
}
std::vector<double> GroupThresholdsInEffect(const TRunRecord& Record) {
  return PerGroup(Record.ThresholdsInEffect(0));
}

// What the record says of the thresholds a run ran with.
struct TThresholdsSeen {
  std::optional<double> RunThreshold;
  std::vector<double> RunGroupThresholds;
  bool Varied = false;
  // None where the last step ran with group thresholds and came back from the timeline, which
  // keeps no slider's threshold for such a step: it did not judge.
  std::optional<double> LastStepThreshold;
  std::vector<double> LastStepGroupThresholds;
};

void ExpectSeen(const TThresholdsSeen& Expected, const TRunRecord& Record) {
  const std::optional<TThresholds> Run = Record.RunThresholds();
  EXPECT_EQ(Run && !Run->IsPerGroup() ? std::optional<double>((*Run)[0]) : std::nullopt,
            Expected.RunThreshold);
  EXPECT_EQ(Run ? PerGroup(*Run) : std::vector<double>{}, Expected.RunGroupThresholds);
  EXPECT_EQ(Record.ThresholdVaried(), Expected.Varied);
  if (Expected.LastStepThreshold && Expected.LastStepGroupThresholds.empty()) {
    EXPECT_EQ(Record.LastStepThresholds(), TThresholds(*Expected.LastStepThreshold));
  }
  EXPECT_EQ(LastStepGroupThresholds(Record), Expected.LastStepGroupThresholds);
}

// One step of a run: the slider's threshold, and the group thresholds set just before it
// (none: left as they were).
struct TStepCase {
  double Shown;
  std::optional<std::vector<double>> SetGroups;
};

void Play(TLiveRun& Live, const std::vector<TStepCase>& Steps) {
  for (const TStepCase& Step : Steps) {
    if (Step.SetGroups) Live.Record.SetGroupThresholds(*Step.SetGroups);
    Live.Step(Step.Shown);
  }
}

}  // namespace

// --- Seeds -----------------------------------------------------------------------------------

// A fixed seed builds every setup's world from it, as enclave-batch --seed builds it, so that
// New Setup shows the same world again.
TEST(RunRecordSeeds, AFixedSeedBuildsEverySetupFromIt) {
  for (const std::uint64_t Seed : {std::uint64_t{0}, std::uint64_t{7}, ~std::uint64_t{0}}) {
    SCOPED_TRACE(Seed);
    TLiveRun Live;
    Live.Record.SetSeedForSetups(Seed);
    const TPlacement Expected = BuiltFrom(Seed, SmallWorld());
    for (int Setup = 0; Setup < 2; ++Setup) {
      Live.Setup();
      EXPECT_EQ(Live.Record.WorldSeed(), Seed);
      EXPECT_EQ(Live.Record.SeededRandom(), &Live.Rng);
      EXPECT_EQ(Placement(Live.World), Expected);
      Live.Step(50);  // the next setup starts over, whatever the generator drew since
    }
  }
}

// Without a fixed seed each setup reads the clock once, and that reading, shown as the world's
// seed, rebuilds the very world on screen.
TEST(RunRecordSeeds, WithoutAFixedSeedEachSetupTakesAClockSeedThatRebuildsIt) {
  TLiveRun Live;
  for (int Setup = 0; Setup < 3; ++Setup) {
    Live.Setup();
    const std::optional<std::uint64_t> Seed = Live.Record.WorldSeed();
    ASSERT_TRUE(Seed.has_value());
    EXPECT_LE(*Seed, 0xFFFFFFFFu);  // the clock's low 32 bits
    EXPECT_EQ(Placement(Live.World), BuiltFrom(*Seed, SmallWorld()));
    EXPECT_EQ(Live.Record.SeedForSetups(), std::nullopt);
  }
}

// A seed set, or cleared, applies from the next setup on; the world on screen keeps its own.
TEST(RunRecordSeeds, ASeedSetWaitsForTheNextSetup) {
  TLiveRun Live;
  Live.Record.SetSeedForSetups(5);
  Live.Setup();
  Live.Record.SetSeedForSetups(6);
  EXPECT_EQ(Live.Record.WorldSeed(), 5u);
  EXPECT_EQ(Live.Record.SeedForSetups(), 6u);
  Live.Setup();
  EXPECT_EQ(Live.Record.WorldSeed(), 6u);

  Live.Record.SetSeedForSetups(std::nullopt);
  EXPECT_EQ(Live.Record.WorldSeed(), 6u);
  Live.Setup();
  ASSERT_TRUE(Live.Record.WorldSeed().has_value());
  EXPECT_EQ(Placement(Live.World), BuiltFrom(*Live.Record.WorldSeed(), SmallWorld()));
}

// A generator given from outside draws on as it stands: the record neither seeds it nor claims
// a seed for its worlds, even with a fixed seed set.
TEST(RunRecordSeeds, AGeneratorFromOutsideIsLeftAloneAndHasNoSeed) {
  TLiveRun Live(false);
  Live.Rng = TRandom::FromSeed(11);
  Live.Record.SetSeedForSetups(11);
  TRandom Expected = TRandom::FromSeed(11);
  Live.Rng.Real();
  Expected.Real();
  Live.Record.SeedNextWorld();
  EXPECT_EQ(Live.Rng.Real(), Expected.Real()) << "the generator was seeded again";
  EXPECT_EQ(Live.Record.WorldSeed(), std::nullopt);
  EXPECT_EQ(Live.Record.SeededRandom(), nullptr);
}

// --- The world's settings --------------------------------------------------------------------

// The settings a world is rebuilt from are the controls' at its setup, with the model of that
// setup and the group thresholds in effect; a model chosen later waits for the next setup.
TEST(RunRecordSettings, ASetupKeepsTheSettingsModelAndGroupThresholdsItWasBuiltWith) {
  TLiveRun Live;
  Live.Record.SetModel(Groups(3));
  Live.Record.SetGroupThresholds({25, 50, 75});
  Live.Setup(62.5);
  TRunSettings Expected = SmallWorld();
  Expected.Model = Groups(3);
  Expected.Thresholds = TThresholds::PerGroup({25, 50, 75});
  EXPECT_EQ(Live.Record.WorldSettings(), Expected);
  EXPECT_EQ(Live.World.Model(), Groups(3));

  Live.Record.SetModel(Groups(4));
  EXPECT_EQ(Live.Record.Model(), Groups(4));
  EXPECT_EQ(Live.Record.WorldSettings().Model, Groups(3));
  // Three values do not judge a world of four groups: the slider's threshold does.
  Live.Setup();
  EXPECT_EQ(Live.Record.WorldSettings().Model, Groups(4));
  EXPECT_TRUE(GroupThresholdPercents(Live.Record.WorldSettings()).empty());
  EXPECT_TRUE(GroupThresholdsInEffect(Live.Record).empty());
}

// The group thresholds that judge a world are the first of those set, one per group of the
// world; too few judge nothing, and the slider's threshold judges every group.
TEST(RunRecordSettings, GroupThresholdsInEffectAreOnePerGroupOfTheWorld) {
  struct TCase {
    const char* Name;
    std::int32_t Groups;
    std::vector<double> Set;
    std::vector<double> InEffect;
  };
  const std::vector<TCase> Cases{
      {"none set", 3, {}, {}},
      {"one per group", 3, {25, 50, 75}, {25, 50, 75}},
      {"too few for the world", 3, {25, 50}, {}},
      {"more than the world has", 2, {25, 50, 75}, {25, 50}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLiveRun Live;
    Live.Record.SetModel(Groups(Case.Groups));
    Live.Setup();
    Live.Record.SetGroupThresholds(Case.Set);
    EXPECT_EQ(Live.Record.GroupThresholds(), Case.Set);
    EXPECT_EQ(GroupThresholdsInEffect(Live.Record), Case.InEffect);
  }
}

// Before the first step, group thresholds set are what the world is set up with: they become
// its settings and the next step's. After it, the world's settings stay as they were set up,
// and the last step's thresholds change only with the next step.
TEST(RunRecordSettings, GroupThresholdsSetBeforeTheFirstStepAreTheSetupsOwn) {
  TLiveRun Live;
  Live.Record.SetModel(Groups(3));
  Live.Setup();
  EXPECT_TRUE(GroupThresholdPercents(Live.Record.WorldSettings()).empty());

  Live.Record.SetGroupThresholds({25, 50, 75});
  EXPECT_EQ(GroupThresholdPercents(Live.Record.WorldSettings()), (std::vector<double>{25, 50, 75}));
  EXPECT_EQ(LastStepGroupThresholds(Live.Record), (std::vector<double>{25, 50, 75}));
  // Four values for three groups: the world is set up with the first three.
  Live.Record.SetGroupThresholds({30, 50, 75, 90});
  EXPECT_EQ(GroupThresholdPercents(Live.Record.WorldSettings()), (std::vector<double>{30, 50, 75}));

  Live.Step(50);
  Live.Record.SetGroupThresholds({10, 20, 30});
  EXPECT_EQ(GroupThresholdPercents(Live.Record.WorldSettings()), (std::vector<double>{30, 50, 75}));
  EXPECT_EQ(LastStepGroupThresholds(Live.Record), (std::vector<double>{30, 50, 75}));
  EXPECT_EQ(GroupThresholdsInEffect(Live.Record), (std::vector<double>{10, 20, 30}));
  Live.Step(50);
  EXPECT_EQ(LastStepGroupThresholds(Live.Record), (std::vector<double>{10, 20, 30}));

  // Cleared before the first step of the next world: the slider's threshold judges it.
  Live.Setup();
  Live.Record.SetGroupThresholds({});
  EXPECT_TRUE(GroupThresholdPercents(Live.Record.WorldSettings()).empty());
  EXPECT_TRUE(LastStepGroupThresholds(Live.Record).empty());
}

// --- The thresholds of the steps -------------------------------------------------------------

// A run has one threshold when every step since its setup ran with the same, the first step's
// (not the one shown at setup); a change between steps leaves it none, for good, until the next
// setup.
TEST(RunRecordThresholds, ARunHasOneThresholdOnlyWhileNoStepChangedIt) {
  struct TCase {
    const char* Name;
    std::vector<double> Steps;  // the slider's threshold at each step
    TThresholdsSeen Expected;
  };
  const std::vector<TCase> Cases{
      {"no step yet", {}, {std::nullopt, {}, false, kShownAtSetup, {}}},
      {"one step", {50}, {50, {}, false, 50, {}}},
      {"the same at every step", {50, 50, 50}, {50, {}, false, 50, {}}},
      {"the first step's, not the one shown at setup", {62.5, 62.5}, {62.5, {}, false, 62.5, {}}},
      {"changed between steps", {50, 50, 62.5}, {std::nullopt, {}, true, 62.5, {}}},
      {"changed and back", {50, 62.5, 50}, {std::nullopt, {}, true, 50, {}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLiveRun Live;
    Live.Setup();
    for (const double Shown : Case.Steps) Live.Step(Shown);
    ExpectSeen(Case.Expected, Live.Record);
  }
}

// With a threshold for each group, the run's thresholds are theirs: the slider's no longer
// judges, so moving it varies nothing, while changing a group's, or going from the slider to
// the groups and back, does.
TEST(RunRecordThresholds, ARunWithGroupThresholdsHasThemWhileNoStepChangedThem) {
  const std::vector<double> Three{25, 50, 75};
  const std::vector<double> Other{30, 50, 75};
  struct TCase {
    const char* Name;
    std::vector<double> AtSetup;  // the group thresholds set before the first step
    std::vector<TStepCase> Steps;
    TThresholdsSeen Expected;
  };
  const std::vector<TCase> Cases{
      {"set at setup", Three, {{50, {}}, {50, {}}}, {std::nullopt, Three, false, 50, Three}},
      {"the slider moved meanwhile",
       Three,
       {{50, {}}, {62.5, {}}, {12.5, {}}},
       {std::nullopt, Three, false, 12.5, Three}},
      {"set before the first step",
       {},
       {{50, Three}, {50, {}}},
       {std::nullopt, Three, false, 50, Three}},
      {"one group's changed", Three, {{50, {}}, {50, Other}}, {std::nullopt, {}, true, 50, Other}},
      {"from the slider to the groups",
       {},
       {{50, {}}, {50, Three}},
       {std::nullopt, {}, true, 50, Three}},
      {"from the groups to the slider",
       Three,
       {{50, {}}, {50, std::vector<double>{}}},
       {std::nullopt, {}, true, 50, {}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLiveRun Live;
    Live.Record.SetModel(Groups(3));
    Live.Record.SetGroupThresholds(Case.AtSetup);
    Live.Setup();
    Play(Live, Case.Steps);
    ExpectSeen(Case.Expected, Live.Record);
  }
}

// A new setup starts a new run: the last one's changes of threshold are forgotten.
TEST(RunRecordThresholds, ANewSetupForgetsTheLastRunsThresholds) {
  TLiveRun Live;
  Live.Setup();
  Play(Live, {{50, {}}, {62.5, {}}});
  ASSERT_TRUE(Live.Record.ThresholdVaried());
  Live.Setup(25);
  ExpectSeen({std::nullopt, {}, false, 25, {}}, Live.Record);
  Live.Step(25);
  ExpectSeen({25, {}, false, 25, {}}, Live.Record);
}

// --- Going back ------------------------------------------------------------------------------

// Carrying the run on from an earlier step forgets the later steps: the thresholds of the steps
// up to it are the run's again, and the last step's are that step's. Back at the setup, the
// run has none yet and the next step takes the ones set now.
TEST(RunRecordThresholds, ResumingFromAStepRestoresTheThresholdsUpToIt) {
  const std::vector<double> Three{25, 50, 75};
  const std::vector<double> Other{30, 50, 75};
  // The slider's threshold changes after step 2; the groups' after step 5.
  const std::vector<TStepCase> Steps{{50, {}},      {50, {}},   {62.5, {}},
                                     {62.5, Three}, {62.5, {}}, {62.5, Other}};
  struct TCase {
    const char* Name;
    std::int64_t Step;
    TThresholdsSeen Expected;
  };
  const std::vector<TCase> Cases{
      {"the setup", 0, {std::nullopt, {}, false, kShownAtSetup, Other}},
      {"a step", 1, {50, {}, false, 50, {}}},
      {"the last step before a change", 2, {50, {}, false, 50, {}}},
      {"the first step after it", 3, {std::nullopt, {}, true, 62.5, {}}},
      {"a step with group thresholds", 5, {std::nullopt, {}, true, std::nullopt, Three}},
      {"the last step", 6, {std::nullopt, {}, true, std::nullopt, Other}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLiveRun Live;
    Live.Record.SetModel(Groups(3));
    Live.Record.SetSeedForSetups(3);
    Live.Setup();
    Play(Live, Steps);
    Live.ResumeFrom(Case.Step);
    ASSERT_EQ(Live.World.StepCount(), Case.Step);
    ExpectSeen(Case.Expected, Live.Record);
  }
}

// Gone back to before a change, the run carries on as a run of one threshold, which Copy Run
// as Command can give again; a step with another one varies it as before.
TEST(RunRecordThresholds, ARunResumedBeforeAChangeCarriesOnWithOneThreshold) {
  TLiveRun Live;
  Live.Record.SetSeedForSetups(4);
  Live.Setup();
  Play(Live, {{50, {}}, {50, {}}, {75, {}}});
  ASSERT_TRUE(Live.Record.ThresholdVaried());
  Live.ResumeFrom(2);
  Live.Step(50);
  ExpectSeen({50, {}, false, 50, {}}, Live.Record);
  Live.Step(75);
  ExpectSeen({std::nullopt, {}, true, 75, {}}, Live.Record);

  // The same with a threshold for each group.
  TLiveRun Grouped;
  Grouped.Record.SetModel(Groups(2));
  Grouped.Record.SetSeedForSetups(4);
  Grouped.Record.SetGroupThresholds({25, 75});
  Grouped.Setup();
  Play(Grouped, {{50, {}}, {50, std::vector<double>{40, 75}}});
  Grouped.ResumeFrom(1);
  ExpectSeen({std::nullopt, {25, 75}, false, std::nullopt, {25, 75}}, Grouped.Record);
  Grouped.Record.SetGroupThresholds({25, 75});
  Grouped.Step(50);
  ExpectSeen({std::nullopt, {25, 75}, false, 50, {25, 75}}, Grouped.Record);
}
