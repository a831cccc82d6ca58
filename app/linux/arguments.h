// The native program's command line: the start-up's own argument text, plus the options that
// hosts of savers on Linux pass (XScreenSaver's --root, --window-id and --fps), the --window of a
// trial run, and those Linux users expect (--help, --version, --columns, --idle).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linux_program {

struct Arguments {
  enum class Action { Run, Help, Version, Error };
  // Where the saver draws: windows of its own covering the screen, a host's window, or a
  // window of its own for trying it out.
  enum class Place { Screen, Host, TrialWindow };
  Action action = Action::Run;
  // What the start-up reads: the remaining arguments joined by single blanks.
  std::string startText;
  Place place = Place::Screen;
  // With Place::Host: the given window; none: the one XSCREENSAVER_WINDOW names, or the root.
  std::optional<std::uint32_t> windowId;
  bool showFramesPerSecond = false;
  std::optional<int> columns;  // overrides the stored block count for this run
  // --idle: the saver is run each time the session has been idle this long.
  std::optional<std::uint32_t> idleSeconds;
  std::string error;  // Action::Error: one line for standard error
};

inline constexpr int kFewestColumns = 3;
inline constexpr int kMostColumns = 40;
inline constexpr std::uint32_t kLongestIdleSeconds = 86400;

Arguments ParseArguments(int argc, char** argv);

inline constexpr const char* kVersionLine = "tessary (Screen Tessary) 1.0b2";

// What --help prints.
std::string Usage();

}  // namespace linux_program
