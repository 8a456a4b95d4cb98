/*
 * Checks how agents turn random numbers into whole-number steps and how they draw themselves.
 * Scripted draws fix the rounding, the order of use and the number of draws, and a recording
 * canvas captures the drawing calls as text. The table-based rounding is then held against the
 * direct formula, first on raw 53-bit values and then on whole 64-bit outputs. The last test ties
 * those raw values to the reals the formula takes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Agent.h"
#include "Random.h"
#include "RecordingCanvas.h"
#include "ScriptedRandom.h"

using namespace enclave;

// The result is R * (Hi - Lo + 1) + Lo, rounded. With R just under 1 in -10..10 that is almost 11,
// so callers must allow for Hi + 1.
TEST(TAgent, RandomBetweenReachesHiPlusOneAndRoundsHalvesToEven) {
  const double JustBelowOne = std::nextafter(1.0, 0.0);
  const struct {
    double R;
    int Lo, Hi, Result;
  } Cases[] = {
      {0.0, -10, 10, -10}, {JustBelowOne, -10, 10, 11},
      {0.5, -10, 10, 0},  // 0.5 * 21 - 10 = 0.5
      {0.49, 0, 0, 0},     {0.5, 0, 0, 0},
      {0.51, 0, 0, 1},     {0.75, 5, 8, 8},  // 0.75 * 4 + 5 = 8.0
  };
  for (const auto& C : Cases) {
    TScriptedRandom Rng;
    Rng.Reals = {C.R};
    EXPECT_EQ(TAgent::RandomBetween(C.Lo, C.Hi, Rng), C.Result)
        << C.R << " in " << C.Lo << ".." << C.Hi;
    EXPECT_EQ(Rng.RealsDrawn, 1);
  }
}

TEST(TAgent, ChangeHeadingDrawsXThenY) {
  TScriptedRandom Rng;
  Rng.AddHeading(3, -7);
  TAgent Agent;
  Agent.ChangeHeading(10, Rng);
  EXPECT_EQ(Agent.StepX, 3);
  EXPECT_EQ(Agent.StepY, -7);
  // Both components come from real draws; one draw more or less would shift every later value of a
  // seeded run.
  EXPECT_EQ(Rng.RealsDrawn, 2);
  EXPECT_EQ(Rng.IntegersDrawn, 0);
}

TEST(TAgent, DrawsADiscInItsGroupsShade) {
  TAgent Agent;
  Agent.Group = 1;
  Agent.PixelX = 35;  // grid (3, 4) at cell size 10
  Agent.PixelY = 45;
  Agent.Radius = 4;
  TRecordingCanvas Canvas;
  Agent.Draw(Canvas);
  // The box is the centre minus and plus the radius: 35 - 4 = 31 to 35 + 4 = 39 across, 41 to 49
  // down.
  EXPECT_EQ(Canvas.Calls, (std::vector<std::string>{"PenWidth(1)", "PenColor(FFFFFF)",
                                                    "BrushColor(FFFFFF)", "Ellipse(31,41,39,49)"}));
  EXPECT_EQ(Agent.Shade, 255);

  Agent.Group = 0;
  Agent.Radius = 0;  // cell sizes 2 and 3
  Canvas.Calls.clear();
  Agent.Draw(Canvas);
  EXPECT_EQ(Canvas.Calls, (std::vector<std::string>{"PenWidth(1)", "PenColor(000000)",
                                                    "BrushColor(000000)", "Ellipse(35,45,35,45)"}));
  EXPECT_EQ(Agent.Shade, 0);
}

// The table must give RandomBetween's result for every 53-bit value; where the result steps
// up is where a wrong table would differ, so both sides of every step are checked, plus the
// ends and a spread of values.
TEST(TRoundBetweenTable, MatchesRandomBetweenForEveryBitPattern) {
  const struct { int Lo, Hi; } Ranges[] = {{-10, 10}, {0, 0}, {5, 8}, {-1, 1}};
  for (const auto& Range : Ranges) {
    const TRoundBetweenTable Table(Range.Lo, Range.Hi);
    const auto Expected = [&Range](std::uint64_t Bits) {
      return TAgent::RoundBetween(Range.Lo, Range.Hi, static_cast<double>(Bits) * 0x1.0p-53);
    };
    std::vector<std::uint64_t> Probes = {0, (std::uint64_t{1} << 53) - 1};
    TRandom Rng = TRandom::FromSeed(5);
    for (int K = 0; K < 100000; ++K) Probes.push_back(Rng.Bits());
    // Both sides of each step: found by bisection on the rounding itself.
    for (std::uint64_t Bits = 1; Bits < (std::uint64_t{1} << 53);) {
      std::uint64_t Below = Bits - 1;
      // A window is 1/512 of the range, far narrower than the 1/21 between steps of the widest
      // case, so it holds at most one step.
      std::uint64_t Above = std::min((std::uint64_t{1} << 53) - 1, Bits + (std::uint64_t{1} << 44));
      if (Expected(Above) != Expected(Below)) {
        // Below keeps the old result and Above the new one until they are adjacent.
        while (Above - Below > 1) {
          const std::uint64_t Middle = Below + (Above - Below) / 2;
          (Expected(Middle) == Expected(Below) ? Below : Above) = Middle;
        }
        Probes.insert(Probes.end(), {Below, Above});
      }
      // The next Below is this Above, so no step slips between windows.
      Bits = Above + 1;
    }
    for (const std::uint64_t Bits : Probes) {
      ASSERT_EQ(Table(Bits), Expected(Bits)) << Bits << " in " << Range.Lo << ".." << Range.Hi;
      // A whole output gives the result of its top 53 bits, whatever its lowest 11.
      for (const std::uint64_t Low : {std::uint64_t{0}, std::uint64_t{0x7FF}}) {
        // 53 bits shifted by 11 fill the 64-bit output exactly.
        ASSERT_EQ(Table.FromOutput(Bits << 11 | Low), Expected(Bits))
            << Bits << " with low bits " << Low << " in " << Range.Lo << ".." << Range.Hi;
      }
    }
  }
}

// Equal seeds keep both generators in lockstep, and 53 bits fit a double exactly, so strict
// equality holds.
TEST(TRoundBetweenTable, BitsDrawAsRealsDo) {
  TRandom ForBits = TRandom::FromSeed(9);
  TRandom ForReals = TRandom::FromSeed(9);
  for (int K = 0; K < 1000; ++K) {
    ASSERT_EQ(static_cast<double>(ForBits.Bits()) * 0x1.0p-53, ForReals.Real());
  }
}
