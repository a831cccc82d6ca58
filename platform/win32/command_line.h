// Splitting the program's own path off a Windows command line.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The text after the program path and the blanks that follow it, read as the system's start-up
// code reads it for a program's entry point: a path that opens with a quote ends at the closing
// quote (blanks inside it belong to it), any other path ends at the first blank.
std::string ArgumentsAfterProgramPath(std::string_view commandLine);

}  // namespace platform::win32
