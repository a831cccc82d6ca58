// Colours cross the interface as COLORREF (0x00BBGGRR); bitmaps store 0x00RRGGBB. Both directions
// swap the red and blue bytes, so one function serves both.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::portable {

constexpr std::uint32_t SwapRedAndBlue(std::uint32_t value) {
  return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
}

// The top byte of a COLORREF selects palette forms that a 32-bit surface has no use for.
constexpr std::uint32_t PixelFromColour(COLORREF colour) {
  return SwapRedAndBlue(colour);
}
constexpr COLORREF ColourFromPixel(std::uint32_t pixel) {
  return SwapRedAndBlue(pixel);
}

}  // namespace platform::portable
