#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ForwardingRandom.h"
#include "ImageCanvas.h"
#include "RecordingCanvas.h"
#include "SameWorld.h"
#include "World.h"

using namespace enclave;

namespace {

struct PathCase {
  const char* Name;
  int Agents, CellSize;
  TCenterMode Mode;
  double Threshold;
};

class Paths : public testing::TestWithParam<PathCase> {};

// Paints every figure on the image as soon as it is drawn, with nothing left pending.
class TEagerImage final : public TCanvas {
 public:
  explicit TEagerImage(TImageCanvas& Image) : Image_(&Image) {}
  void SetPenWidth(int Width) override { Image_->SetPenWidth(Width); }
  void SetPenColor(TColor Color) override { Image_->SetPenColor(Color); }
  void SetBrushColor(TColor Color) override { Image_->SetBrushColor(Color); }
  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    Image_->Rectangle(X1, Y1, X2, Y2);
    Image_->Flush();
  }
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    Image_->Ellipse(X1, Y1, X2, Y2);
    Image_->Flush();
  }

 private:
  TImageCanvas* Image_;
};

}  // namespace

// The world built on the program's generator and painting on the image directly must draw,
// move and paint exactly as one that reaches both through their plain interfaces and has
// every figure painted at once, where the image would drop the figures painted over.
TEST_P(Paths, InterfacesAndConcreteTypesGiveTheSameWorld) {
  constexpr int kArea = 404;
  const PathCase& Case = GetParam();

  TRandom FastRng = TRandom::FromSeed(77);
  TWorld Fast(FastRng);
  TImageCanvas FastImage(kArea, kArea);

  TRandom InnerRng = TRandom::FromSeed(77);
  TForwardingRandom PlainRng(InnerRng);
  TWorld Plain(PlainRng);
  TImageCanvas PlainImage(kArea, kArea);
  TEagerImage Eager(PlainImage);
  TRecordingCanvas Recorder(Eager);
  TCanvas& PlainCanvas = Recorder;

  Fast.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, FastImage);
  Plain.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, PlainCanvas);
  for (int Step = 0; Step < 12; ++Step) {
    // Read the changes after every step, as the window does: in crowded worlds that turns on
    // the noting of figures, so that painted-over ones are dropped.
    FastImage.TakeChangedBoxes();
    Fast.DoStep(Case.Threshold, FastImage);
    Recorder.Calls.clear();  // only the image matters here
    Plain.DoStep(Case.Threshold, PlainCanvas);
  }
  ExpectSameWorld(Fast, Plain);
  EXPECT_EQ(
      std::memcmp(FastImage.Pixels(), PlainImage.Pixels(), sizeof(std::uint32_t) * kArea * kArea),
      0);
  EXPECT_EQ(FastRng.Real(), InnerRng.Real()) << "both took the same number of draws";
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, Paths,
    testing::Values(PathCase{"default", 1200, 10, cmNoCenter, 37.5},
                    PathCase{"crammed", 10000, 10, cmNoCenter, 37.5},
                    PathCase{"oneCenter", 2000, 8, cmOneCenter, 50},
                    PathCase{"tenCenters", 3000, 5, cmTenCenters, 62.5},
                    PathCase{"smallCells", 10000, 2, cmNoCenter, 75},
                    PathCase{"oddCells", 800, 3, cmOneCenter, 25},
                    // Squares overlapping their neighbours by a pixel, painted lazily.
                    PathCase{"overlapping7", 1500, 7, cmTenCenters, 50},
                    PathCase{"overlapping11", 1000, 11, cmOneCenter, 37.5},
                    PathCase{"crammedGaps9", 10000, 9, cmTenCenters, 50},
                    PathCase{"crammedOverlapping11", 10000, 11, cmNoCenter, 37.5}),
    [](const testing::TestParamInfo<PathCase>& Info) { return std::string(Info.param.Name); });
