// General services the program takes from its run-time environment.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

// The command line after the program's own path and the blanks that follow it.
std::string ArgumentText();
std::string LowerCase(const std::string& text);
HINSTANCE InstanceHandle();

// The primary display in twips (1/1440 inch), from the display's real resolution.
double ScreenWidthTwips();
double ScreenHeightTwips();
double TwipsPerPixelX();
double TwipsPerPixelY();

// Application-modal, a single OK button, no icon, the program's title as caption.
void ShowMessageBox(const std::string& text);
[[noreturn]] void EndProgram();

// The next draw of a fixed, never-seeded sequence: 0 <= u < 1, a multiple of 2^-24.
float RandomDraw();

}  // namespace platform
