#pragma once

#include <cmath>
#include <cstdint>

#include "Canvas.h"
#include "Colors.h"
#include "Numeric.h"

namespace enclave {

// One square of the grid: where it is drawn, who stands on it, how far it is from a centre, and
// the neighbour counts of the last evaluation.
struct TCell {
  TCell(std::int32_t X, std::int32_t Y, std::int32_t HalfSide)
      : PositionX(X), PositionY(Y), Size(HalfSide) {}

  std::int32_t AgentIndex = 0;      // index in Agents of the agent last registered here
  std::int32_t SameCount = 0;       // occupied neighbours of this cell's State
  std::int32_t OtherCount = 0;      // occupied neighbours of the other group
  bool IsCenter = false;            // drawn red
  std::int32_t CenterDistance = 0;  // rounded distance to the nearest centre; 1 without centres
  bool Occupied = false;            // an agent stands here
  std::int32_t GrayLevel = 0;       // fill grey; only the low byte is drawn
  std::int32_t PositionX;           // pixel x of the centre
  std::int32_t PositionY;           // pixel y of the centre
  std::int32_t Size;                // half the side of the drawn square, in pixels
  std::int32_t State = 0;           // group of the agent last registered here

  // Paints the square, over any disc that stood on it.
  template <class Canvas>
  void Draw(Canvas& Surface) const {
    Surface.SetPenWidth(0);
    Surface.SetPenColor(clGray);
    Surface.SetBrushColor(IsCenter ? clRed : GrayOf(GrayLevel));
    Surface.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
  }
};

// The rounded planar distance between two points; not folded across the torus edges. Exact for
// every pair of 32-bit points.
inline std::int32_t CellDistance(std::int32_t X1, std::int32_t Y1, std::int32_t X2,
                                 std::int32_t Y2) {
  const std::int64_t DX = std::int64_t{X1} - X2;
  const std::int64_t DY = std::int64_t{Y1} - Y2;
  // Below 2^53 the sum of squares is exact as a double and its root correctly rounded; no
  // integer sum of squares equals (k + 1/2)^2, so the rounding never meets a tie and the
  // result is the exact root rounded. Single precision lost this beyond about 4000 pixels.
  const auto SquareSum = static_cast<double>(DX * DX + DY * DY);
  return Round(std::sqrt(SquareSum));
}

}  // namespace enclave
