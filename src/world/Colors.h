#pragma once

#include <cstdint>

namespace enclave {

// 24-bit colour as 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;

// The grey whose red, green and blue all equal the low byte of Level.
inline constexpr TColor GrayOf(std::int32_t Level) {
  return (static_cast<std::uint32_t>(Level) & 0xFFu) * 0x010101u;
}

}  // namespace enclave
