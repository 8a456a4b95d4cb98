#include <gtest/gtest.h>

#include "Cell.h"
#include "RecordingCanvas.h"
#include "ScriptedRandom.h"
#include "World.h"

using namespace enclave;

TEST(TCell, DrawsAGrayOutlinedSquareOrARedCenter) {
  TCell Cell(5, 5, 5);
  Cell.GrayLevel = 0x100 + 180;  // only the low byte counts
  TRecordingCanvas Canvas;
  Cell.Draw(Canvas);
  EXPECT_EQ(Canvas.Calls, (std::vector<std::string>{"PenWidth(0)", "PenColor(808080)",
                                                    "BrushColor(B4B4B4)", "Rectangle(0,0,10,10)"}));
  Cell.IsCenter = true;
  Canvas.Calls.clear();
  Cell.Draw(Canvas);
  EXPECT_EQ(Canvas.Calls[2], "BrushColor(FF0000)");
}

TEST(CellDistance, RoundsThePlanarDistance) {
  const struct {
    int X1, Y1, X2, Y2, Distance;
  } Cases[] = {
      {0, 0, 3, 4, 5},
      {0, 0, 1, 2, 2},
      {0, 0, 1, 1, 1},
      {3, 4, 0, 0, 5},
      {0, 0, 0, 0, 0},
      {205, 205, 215, 215, 14},  // diagonal neighbours at cell size 10
      {0, 0, 39, 0, 39},         // not folded across the torus edge
      // Beyond about 4000 pixels single precision rounded the sum of squares, and with it
      // some distances, the wrong way.
      {0, 0, 4759, 2379, 5321},
      {12987, 4329, 0, 0, 13689},
      {0, 0, 28909, 28909, 40883},
      {52858, 0, 0, 52858, 74753},
      {100000, 100000, 14954, 14955, 120272},
      {0, 0, 100000, 100000, 141421},  // the corners of the largest area
      {-50000, 0, 50000, 0, 100000},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(CellDistance(C.X1, C.Y1, C.X2, C.Y2), C.Distance)
        << C.X1 << "," << C.Y1 << " to " << C.X2 << "," << C.Y2;
  }
}

TEST(WrapPosition, FoldsOnceOntoTheTorus) {
  TGrid Grid;
  Grid.Reset(40, 30);
  const struct {
    int X, Y, WrappedX, WrappedY;
  } Cases[] = {
      {-1, -1, 39, 29}, {40, 30, 0, 0},    {-11, 40, 29, 10}, {0, 0, 0, 0},
      {39, 29, 39, 29}, {50, -11, 10, 19}, {-40, 59, 0, 29},
  };
  for (const auto& C : Cases) {
    int X = C.X;
    int Y = C.Y;
    Grid.WrapPosition(X, Y);
    EXPECT_EQ(X, C.WrappedX) << C.X << "," << C.Y;
    EXPECT_EQ(Y, C.WrappedY) << C.X << "," << C.Y;
  }
}
