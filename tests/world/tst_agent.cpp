#include <gtest/gtest.h>

#include <cmath>

#include "Agent.h"
#include "RecordingCanvas.h"
#include "ScriptedRandom.h"

using namespace enclave;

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
