// Where the program begins: the mode from the command line, and the saver's window class,
// window and message loop.
#pragma once

#include <string>

#include "platform/types.h"

namespace MainProc {

inline constexpr const char* kClassName = "clsTessary32";

enum class StartMode { Saver, Setup, None };

// Only the first two characters of the argument text count, folded to lower case.
StartMode ModeFromArgument(const std::string& argumentText);

// The start-up procedure. Returns when the run is over; ends the program at once when the
// saver's class or window cannot be made.
void Main();

bool InitApplication(platform::HINSTANCE instance);
bool InitInstance(platform::HINSTANCE instance);

}  // namespace MainProc
