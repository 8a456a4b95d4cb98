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

}  // namespace

// The world built on the program's generator and painting on the image directly must draw,
// move and paint exactly as one that reaches both through their plain interfaces.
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
  TRecordingCanvas Recorder(PlainImage);
  TCanvas& PlainCanvas = Recorder;

  Fast.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, FastImage);
  Plain.SetupWorld(Case.Agents, Case.CellSize, Case.Mode, kArea, kArea, PlainCanvas);
  for (int Step = 0; Step < 12; ++Step) {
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

INSTANTIATE_TEST_SUITE_P(Worlds, Paths,
                         testing::Values(PathCase{"default", 1200, 10, cmNoCenter, 37.5},
                                         PathCase{"crammed", 10000, 10, cmNoCenter, 37.5},
                                         PathCase{"oneCenter", 2000, 8, cmOneCenter, 50},
                                         PathCase{"tenCenters", 3000, 5, cmTenCenters, 62.5},
                                         PathCase{"smallCells", 10000, 2, cmNoCenter, 75},
                                         PathCase{"oddCells", 800, 3, cmOneCenter, 25}),
                         [](const testing::TestParamInfo<PathCase>& Info) {
                           return std::string(Info.param.Name);
                         });
