#pragma once

#include <cstddef>

#include "Colors.h"
#include "ImageCanvas.h"

// The colour at (X, Y) of Image as 0xRRGGBB, after every figure pending is painted; the pixel
// must lie on the image.
inline enclave::TColor PixelAt(const enclave::TImageCanvas& Image, int X, int Y) {
  const std::size_t Index = static_cast<std::size_t>(Y) * static_cast<std::size_t>(Image.Width()) +
                            static_cast<std::size_t>(X);
  return Image.Pixels()[Index] & 0xFFFFFFu;
}
