#pragma once

#include <cstdint>

namespace enclave {

// 24-bit colour as 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;

// The marks the window draws over the world on screen: around or inside the discs of the
// discontented agents, and framing the centres. They, and the group colours beyond the first
// two, differ from each other, from black, white, the free cells' grey and the grid lines'
// grey in colour, in greyscale and for each of the three common colour-vision deficiencies
// (tst_colors holds them apart).
inline constexpr TColor kDiscontentedMarkColor = 0x5500BB;  // violet
inline constexpr TColor kCentreMarkColor = 0x330044;        // dark purple

// The grey whose red, green and blue all equal the low byte of Level.
inline constexpr TColor GrayOf(std::int32_t Level) {
  return (static_cast<std::uint32_t>(Level) & 0xFFu) * 0x010101u;
}

}  // namespace enclave
