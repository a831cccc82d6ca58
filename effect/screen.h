// The effect's picture and its frames: the snapshot of the display, the frames composed off
// screen, and the snapshot put back at the end.
#pragma once

#include "platform/types.h"

namespace modScreen {

inline platform::HDC hScreenDC{};
inline platform::HDC hSnapshotDC{};
inline platform::HDC hWorkDC{};
inline platform::HGDIOBJ hOldSnapshotBitmap{};
inline platform::HGDIOBJ hOldWorkBitmap{};
inline platform::HBRUSH hDesktopBrush{};

// Takes the snapshot, prepares the work bitmap and the desktop brush, reads the block counts
// and sets up the grid.
void InitScreen();
// Composes one frame off screen and copies it onto the whole display.
void DrawFrame();
// Puts the snapshot back onto the display and releases every graphics object.
void RestoreScreen();

}  // namespace modScreen
