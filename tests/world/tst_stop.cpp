#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Canvas.h"
#include "Enclaves.h"
#include "MeasureEnclaves.h"
#include "Statistics.h"
#include "World.h"

using namespace enclave;

namespace {

// Sets the stop flag at the Count-th disc or square drawn, so that a setup or step is cut short
// at a known point inside its passes.
class TStoppingCanvas final : public TCanvas {
 public:
  TStoppingCanvas(std::atomic<bool>& Stop, std::int64_t Count) : Stop_(Stop), Left_(Count) {}

  void SetPenWidth(int) override {}
  void SetPenColor(TColor) override {}
  void SetBrushColor(TColor) override {}
  void Rectangle(int, int, int, int) override { Count(); }
  void Ellipse(int, int, int, int) override { Count(); }

  std::int64_t DrawnAfterStop = 0;  // figures drawn once the flag was set

 private:
  void Count() {
    if (Stop_.load()) ++DrawnAfterStop;
    if (--Left_ == 0) Stop_ = true;
  }
  std::atomic<bool>& Stop_;
  std::int64_t Left_;
};

struct TStopCase {
  const char* Name;
  std::int64_t StopAt;  // figures drawn before the flag is set
  bool InSetup;
};

}  // namespace

// A stop request is seen within a few thousand agents or a row of cells, in the middle of a
// pass, not only between steps: the setup or step throws and draws little more.
TEST(StopFlag, CutsASetupOrStepShortInsideItsPasses) {
  // 200 x 200 cells and 30000 agents: setup draws 40000 squares and then 30000 discs, a step
  // 30000 discs and a square per move.
  const TStopCase Cases[] = {{"sweepingCells", 100, true},
                             {"placingAgents", 40000 + 10000, true},
                             {"movingAgents", 10000, false}};
  for (const TStopCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRandom Rng = TRandom::FromSeed(5);
    TWorld World(Rng);
    std::atomic<bool> Stop{false};
    World.SetStopFlag(&Stop);
    TStoppingCanvas Canvas(Stop, Case.StopAt);
    if (Case.InSetup) {
      EXPECT_THROW(World.SetupWorld(30000, 2, cmNoCenter, 400, 400, Canvas), TWorldStopped);
    } else {
      TNullCanvas Quiet;
      World.SetupWorld(30000, 2, cmNoCenter, 400, 400, Quiet);
      EXPECT_THROW(World.DoStep(37.5, Canvas), TWorldStopped);
      EXPECT_EQ(World.StepCount(), 0);
    }
    // Within a row of cells (200 squares) or kStopPollAgents agents, each a disc and at most
    // a square.
    EXPECT_LE(Canvas.DrawnAfterStop, 2 * 4096);
  }
}

// The evaluating pass draws nothing; a flag set before it is seen there too, and a world
// with the flag clear, or with none, steps as one that never had a flag.
TEST(StopFlag, IsSeenByEveryPassAndCostsNothingWhenClear) {
  TRandom Rng = TRandom::FromSeed(6);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmTenCenters, 404, 404, Canvas);
  std::atomic<bool> Stop{true};
  World.SetStopFlag(&Stop);
  EXPECT_THROW(World.EvaluateAgents(50), TWorldStopped);
  EXPECT_THROW(World.MoveAgents(Canvas), TWorldStopped);
  EXPECT_THROW(World.DriftToCenters(Canvas), TWorldStopped);

  TRandom PlainRng = TRandom::FromSeed(7);
  TWorld Plain(PlainRng);
  TRandom WatchedRng = TRandom::FromSeed(7);
  TWorld Watched(WatchedRng);
  std::atomic<bool> Clear{false};
  Watched.SetStopFlag(&Clear);
  Plain.SetupWorld(3000, 5, cmTenCenters, 404, 404, Canvas);
  Watched.SetupWorld(3000, 5, cmTenCenters, 404, 404, Canvas);
  for (int Step = 0; Step < 5; ++Step) {
    Plain.DoStep(62.5, Canvas);
    Watched.DoStep(62.5, Canvas);
  }
  ASSERT_EQ(Plain.Agents().size(), Watched.Agents().size());
  for (std::size_t I = 0; I < Plain.Agents().size(); ++I) {
    ASSERT_EQ(Plain.Agents()[I].GridX, Watched.Agents()[I].GridX) << I;
    ASSERT_EQ(Plain.Agents()[I].GridY, Watched.Agents()[I].GridY) << I;
    ASSERT_EQ(Plain.Agents()[I].Content, Watched.Agents()[I].Content) << I;
  }
  // A stopped world can be set up again and runs on.
  World.SetStopFlag(nullptr);
  World.SetupWorld(1200, 10, cmTenCenters, 404, 404, Canvas);
  World.DoStep(50, Canvas);
  EXPECT_EQ(World.StepCount(), 1);
}

// Measuring a large world takes longer than one of its steps, so a stop request is seen there
// too; with the flag clear the measures are those of a world without one.
TEST(StopFlag, IsSeenWhileMeasuring) {
  TRandom Rng = TRandom::FromSeed(8);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmOneCenter, 404, 404, Canvas);
  World.DoStep(50, Canvas);
  const TWorldStatistics Unwatched = MeasureWorld(World);

  std::atomic<bool> Stop{true};
  World.SetStopFlag(&Stop);
  EXPECT_THROW(MeasureWorld(World), TWorldStopped);
  EXPECT_THROW(MeasureEnclaves(World), TWorldStopped);

  Stop = false;
  const TWorldStatistics Watched = MeasureWorld(World);
  EXPECT_EQ(Watched.SameGroupShare, Unwatched.SameGroupShare);
  EXPECT_EQ(Watched.ContentShare, Unwatched.ContentShare);
  EXPECT_EQ(Watched.Enclaves.Enclaves, Unwatched.Enclaves.Enclaves);
  EXPECT_EQ(Watched.Enclaves.UnlikePairs, Unwatched.Enclaves.UnlikePairs);
}
