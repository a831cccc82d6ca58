/*
 * Skips the program path in one forward scan and returns a copy of what follows.
 */
#include "platform/win32/command_line.h"

namespace platform::win32 {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string ArgumentsAfterProgramPath(std::string_view commandLine) {
  std::size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    std::size_t closing = commandLine.find('"', 1);
    // An unclosed quote makes the whole line the path; for "a b" /s, i becomes 5, then 6.
    i = closing == std::string_view::npos ? commandLine.size() : closing + 1;
  } else {
    while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
  }
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  return std::string(commandLine.substr(i));
}

}  // namespace platform::win32
