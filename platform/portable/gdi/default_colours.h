// The system colours of a display that has no Windows desktop behind it: Windows' defaults.
#pragma once

#include "platform/constants.h"
#include "platform/types.h"

namespace platform::portable {

inline constexpr COLORREF kDefaultDesktopColour = 0x00A56E3A;

inline COLORREF DefaultSysColor(int colourIndex) {
  return colourIndex == COLOR_BACKGROUND ? kDefaultDesktopColour : 0;
}

}  // namespace platform::portable
