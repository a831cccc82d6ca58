// The native program's command line: the start-up's own argument text, plus the options that
// hosts of savers on Linux pass (XScreenSaver's --root and --window-id) and those Linux users
// expect (--help, --version, --columns).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linux_program {

struct Arguments {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // What the start-up reads: the remaining arguments joined by single blanks.
  std::string startText;
  // Run in a window that a host made: the root (or XSCREENSAVER_WINDOW) or a given window.
  bool root = false;
  std::optional<std::uint32_t> windowId;
  std::optional<int> columns;  // overrides the stored block count for this run
  std::string error;           // Action::Error: one line for standard error
};

inline constexpr int kFewestColumns = 3;
inline constexpr int kMostColumns = 40;

Arguments ParseArguments(int argc, char** argv);

inline constexpr const char* kVersionLine = "tessary (Screen Tessary) 1.0b2";

// What --help prints.
std::string Usage();

}  // namespace linux_program
