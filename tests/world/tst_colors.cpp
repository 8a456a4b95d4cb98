// The colours on screen stay apart: the groups' discs, the marks, the free cells' grey and the
// grid lines' grey, for normal vision, in greyscale, and for deuteranopia, protanopia and
// tritanopia as simulated by Machado, Oliveira and Fernandes (2009) at full severity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Agent.h"
#include "Colors.h"

using namespace enclave;

namespace {

using TVector = std::array<double, 3>;
using TMatrix = std::array<TVector, 3>;

// The simulation matrices for severity 1.0, applied to linear RGB.
constexpr TMatrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                    {0.280085, 0.672501, 0.047413},
                                    {-0.011820, 0.042940, 0.968881}}};
constexpr TMatrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                  {0.114503, 0.786281, 0.099216},
                                  {-0.003882, -0.048116, 1.051998}}};
constexpr TMatrix kTritanopia = {{{1.255528, -0.076749, -0.178779},
                                  {-0.078411, 0.930809, 0.147602},
                                  {0.004733, 0.691367, 0.303900}}};
constexpr TMatrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The least CIE76 colour difference (in L*a*b*) between two colours on screen in any of the
// four visions: about twice what a viewer tells apart at a glance.
constexpr double kLeastDifference = 15;
// The least difference of their greys (0.299 R + 0.587 G + 0.114 B), out of 255.
constexpr double kLeastGreyDifference = 20;

double Linear(double Channel) {
  const double C = Channel / 255;
  return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

// Linear RGB of Color as seen with Vision.
TVector Seen(TColor Color, const TMatrix& Vision) {
  const TVector Rgb = {Linear((Color >> 16) & 0xFF), Linear((Color >> 8) & 0xFF),
                       Linear(Color & 0xFF)};
  TVector Result{};
  for (std::size_t Row = 0; Row < 3; ++Row) {
    double Sum = 0;
    for (std::size_t Column = 0; Column < 3; ++Column) Sum += Vision[Row][Column] * Rgb[Column];
    Result[Row] = std::clamp(Sum, 0.0, 1.0);
  }
  return Result;
}

TVector Lab(const TVector& Rgb) {
  const double X = 0.4124 * Rgb[0] + 0.3576 * Rgb[1] + 0.1805 * Rgb[2];
  const double Y = 0.2126 * Rgb[0] + 0.7152 * Rgb[1] + 0.0722 * Rgb[2];
  const double Z = 0.0193 * Rgb[0] + 0.1192 * Rgb[1] + 0.9505 * Rgb[2];
  const auto F = [](double T) { return T > 0.008856 ? std::cbrt(T) : 7.787 * T + 16.0 / 116; };
  return {116 * F(Y) - 16, 500 * (F(X / 0.95047) - F(Y)), 200 * (F(Y) - F(Z / 1.08883))};
}

double Difference(TColor A, TColor B, const TMatrix& Vision) {
  const TVector LabA = Lab(Seen(A, Vision));
  const TVector LabB = Lab(Seen(B, Vision));
  return std::hypot(LabA[0] - LabB[0], LabA[1] - LabB[1], LabA[2] - LabB[2]);
}

double Grey(TColor Color) {
  return 0.299 * ((Color >> 16) & 0xFF) + 0.587 * ((Color >> 8) & 0xFF) + 0.114 * (Color & 0xFF);
}

struct TNamed {
  std::string Name;
  TColor Color;
};

std::vector<TNamed> ScreenColours() {
  std::vector<TNamed> Colours;
  for (std::size_t Group = 0; Group < kGroupColors.size(); ++Group)
    Colours.push_back({"group " + std::to_string(Group + 1), kGroupColors[Group]});
  Colours.push_back({"discontented mark", kDiscontentedMarkColor});
  Colours.push_back({"centre mark", kCentreMarkColor});
  Colours.push_back({"free cell", GrayOf(180)});
  Colours.push_back({"grid line", clGray});
  return Colours;
}

}  // namespace

// The simulation itself: greys stay greys, and red and green, which deuteranopes and
// protanopes confuse, come out nearly alike while blue and yellow stay far apart.
TEST(ColourVision, SimulationKeepsGreysAndConfusesRedWithGreen) {
  for (const TMatrix* Vision : {&kDeuteranopia, &kProtanopia, &kTritanopia}) {
    EXPECT_LT(Difference(0x808080, 0x808080, *Vision), 1e-9);
    const TVector Seen808080 = Seen(0x808080, *Vision);
    EXPECT_NEAR(Seen808080[0], Seen808080[1], 0.01);
    EXPECT_NEAR(Seen808080[1], Seen808080[2], 0.01);
  }
  EXPECT_GT(Difference(0xCC3333, 0x669900, kNormal), 50);
  EXPECT_LT(Difference(0xCC3333, 0x669900, kDeuteranopia), 25);
  EXPECT_GT(Difference(0x0000FF, 0xFFFF00, kDeuteranopia), 50);
}

TEST(ColourVision, GroupsMarksAndGreysStayApartInEveryVisionAndInGreyscale) {
  const std::vector<TNamed> Colours = ScreenColours();
  const std::array<std::pair<const char*, const TMatrix*>, 4> Visions = {{
      {"normal", &kNormal},
      {"deuteranopia", &kDeuteranopia},
      {"protanopia", &kProtanopia},
      {"tritanopia", &kTritanopia},
  }};
  for (std::size_t A = 0; A < Colours.size(); ++A) {
    for (std::size_t B = A + 1; B < Colours.size(); ++B) {
      for (const auto& [Name, Vision] : Visions) {
        EXPECT_GE(Difference(Colours[A].Color, Colours[B].Color, *Vision), kLeastDifference)
            << Colours[A].Name << " and " << Colours[B].Name << ", " << Name;
      }
      EXPECT_GE(std::abs(Grey(Colours[A].Color) - Grey(Colours[B].Color)), kLeastGreyDifference)
          << Colours[A].Name << " and " << Colours[B].Name << ", greyscale";
    }
  }
}

// The first two groups are drawn as they always were.
TEST(ColourVision, TheClassicGroupsKeepTheirColours) {
  EXPECT_EQ(kGroupColors[0], clBlack);
  EXPECT_EQ(kGroupColors[1], clWhite);
}
