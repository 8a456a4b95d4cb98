#pragma once

#include <cstdint>

#include "Canvas.h"

namespace enclave {

// One resident of the grid. Its index in the world's agent list is its identity.
struct TAgent {
  std::int32_t GridX = 0;   // column of its cell
  std::int32_t GridY = 0;   // row of its cell
  std::int32_t Group = 0;   // 0 or 1
  std::int32_t Shade = 0;   // Group * 255, the disc's grey; set by Draw
  bool Content = false;     // satisfied with its neighbourhood at the last evaluation
  std::int32_t PixelX = 0;  // pixel x of the disc's centre; recomputed by whoever moves it
  std::int32_t PixelY = 0;  // pixel y of the disc's centre
  std::int32_t Radius = 0;  // disc radius in pixels
  std::int32_t StepX = 0;   // column offset of the current heading
  std::int32_t StepY = 0;   // row offset of the current heading

  // Round(r * (Hi - Lo + 1) + Lo) for one real draw r. The result reaches Hi + 1, and the two
  // end values come up half as often as the others.
  template <class Generator>
  static std::int32_t RandomBetween(std::int32_t Lo, std::int32_t Hi, Generator& Rng) {
    const double R = Rng.Real();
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
    Shade = Group * 255;
    Surface.SetPenWidth(1);
    Surface.SetPenColor(GrayOf(Shade));
    Surface.SetBrushColor(GrayOf(Shade));
    Surface.Ellipse(PixelX - Radius, PixelY - Radius, PixelX + Radius, PixelY + Radius);
  }
};

}  // namespace enclave
