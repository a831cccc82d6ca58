// The saver window's procedure: ties the window's life to the block effect and decides when the
// run ends.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace MainProc {

inline constexpr platform::UINT_PTR kFrameTimer = 1;
inline constexpr platform::UINT kFramePeriodMs = 50;
inline constexpr std::int16_t kMouseTolerance = 3;

// The cursor to show again when the window is destroyed; 0 for none.
inline platform::HCURSOR hOldCursor{};
// Mouse messages absorbed so far, 0 to kMouseTolerance; never reset.
inline std::int16_t nMouseEvents = 0;
// Set once the run is being ended; never reset.
inline bool bEndingRun = false;

platform::LRESULT WindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                             platform::LPARAM lParam);

}  // namespace MainProc
