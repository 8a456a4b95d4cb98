#pragma once

#include <array>
#include <cstdint>

#include "Canvas.h"
#include "Colors.h"
#include "Numeric.h"
#include "Settings.h"

namespace enclave {

// The colour of each group's discs: black and white for the first two, as the classic rule
// draws them, then yellow, blue and green, chosen so that in greyscale each falls between the
// greys already on screen (the grid lines' 128, the free cells' 180), and so that they stay
// apart from each other and from the marks for colour-blind eyes too (tst_colors). Each is one
// pixel at cell sizes 2 and 3.
inline constexpr std::array<TColor, settings::kGroupsMax> kGroupColors = {
    clBlack, clWhite, 0xF0E442, 0x0072B2, 0x33DD77};

// One resident of the grid. Its index in the world's agent list is its identity.
struct TAgent {
  std::int32_t GridX = 0;   // column of its cell
  std::int32_t GridY = 0;   // row of its cell
  std::int32_t Group = 0;   // 0 .. groups - 1
  std::int32_t Shade = 0;   // Group * 255, set by Draw, which fills from kGroupColors
  bool Content = false;     // satisfied with its neighbourhood at the last evaluation
  std::int32_t PixelX = 0;  // pixel x of the disc's centre; recomputed by whoever moves it
  std::int32_t PixelY = 0;  // pixel y of the disc's centre
  std::int32_t Radius = 0;  // disc radius in pixels (AgentRadius), not a neighbourhood
  std::int32_t StepX = 0;   // column offset of the current heading
  std::int32_t StepY = 0;   // row offset of the current heading

  // Round(r * (Hi - Lo + 1) + Lo) for one real draw r. The result reaches Hi + 1, and the two
  // end values come up half as often as the others.
  template <class Generator>
  static std::int32_t RandomBetween(std::int32_t Lo, std::int32_t Hi, Generator& Rng) {
    return RoundBetween(Lo, Hi, Rng.Real());
  }
  static std::int32_t RoundBetween(std::int32_t Lo, std::int32_t Hi, double R) {
    return Round(R * (Hi - Lo + 1) + Lo);
  }

  // A fresh heading: two draws, x first.
  template <class Generator>
  void ChangeHeading(std::int32_t MaxStep, Generator& Rng) {
    StepX = RandomBetween(-MaxStep, MaxStep, Rng);
    StepY = RandomBetween(-MaxStep, MaxStep, Rng);
  }

  template <class Canvas>
  void Draw(Canvas& Surface) {
    // Shade stays the classic grey level, which only the tests' world comparisons read: the
    // disc is filled from kGroupColors, which for groups 0 and 1 is GrayOf(Shade), black and
    // white, while for groups 2 to 4 the low byte of Group * 255 would give near-white greys
    // that the eye cannot tell from group 1.
    Shade = Group * 255;
    const TColor Color = kGroupColors[static_cast<std::size_t>(Group)];
    Surface.SetPenWidth(1);
    Surface.SetPenColor(Color);
    Surface.SetBrushColor(Color);
    Surface.Ellipse(PixelX - Radius, PixelY - Radius, PixelX + Radius, PixelY + Radius);
  }
};

// RandomBetween(Lo, Hi) read straight off the 53 bits behind a real draw (TRandom::Bits), with
// the same result for every value: the result never falls as the bits grow, so each of 256
// ranges of the top bits holds one result, or two split at a known value, as long as a range
// spans less than one unit (Hi - Lo < 255).
// tst_agent: TRoundBetweenTable.MatchesRandomBetweenForEveryBitPattern holds it equal to
// RandomBetween on both sides of every step of the result.
class TRoundBetweenTable {
 public:
  TRoundBetweenTable(std::int32_t Lo, std::int32_t Hi);

  std::int32_t operator()(std::uint64_t Bits) const { return FromOutput(Bits << kLowBits); }
  // The same for the whole 64-bit generator output whose top 53 bits make the draw, which
  // spares the hottest loop a shift per draw.
  std::int32_t FromOutput(std::uint64_t Output) const {
    const TRange& Range = Ranges_[Output >> kShift];
    return Range.Low + (Output >= Range.Split ? 1 : 0);
  }

 private:
  static constexpr int kLowBits = 64 - 53;  // output bits below those of the draw
  static constexpr int kShift = 64 - 8;
  struct TRange {
    // The first output giving Low + 1. A range with one result has its own first output here
    // and Low one below the result, so that the split is always inside the range.
    std::uint64_t Split;
    std::int32_t Low;
  };
  std::array<TRange, 256> Ranges_{};
};

}  // namespace enclave
