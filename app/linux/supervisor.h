// Saver mode on a display of several monitors: one saver process per monitor, each the unchanged
// core with its monitor as the whole screen, and one supervisor that starts them, follows the
// monitors as they come and go, and ends them all together.
//
// The supervisor is the process the user (or a key binding, or a daemon) started. It claims the
// display (a second start while a saver runs exits 0 at once), lists the monitors and starts the
// program again once per monitor, with the monitor named in TESSARY_MONITOR and the display's
// backend in TESSARY_DISPLAY. The primary monitor's child takes the input (grabs and focus);
// the others draw only. When any child ends on its own (a key, the fourth mouse message, focus
// lost, a signal, a crash), the supervisor ends the others with SIGTERM and exits with the
// first child's failure, or 0; a child an end signal ended before it could catch it is an end,
// not a crash. SIGTERM, SIGINT and SIGHUP to the supervisor end them all the same way, with 0.
// A monitor that appears gets a child; one that goes ends its child; one that moves or changes
// size (or becomes primary) has its child ended and, once that child has put its monitor's
// picture back, a new one started. A child that cannot capture or cover its monitor says so by
// its exit status: that monitor counts as gone until the monitors change again. Every child
// asked to end that is still there 5 s later is killed, and the run is then a failure. A child
// that cannot be started ends the run. Children end with SIGTERM should the supervisor die.
//
// Each child is the program started afresh (fork and exec), not a fork alone: the supervisor
// holds a display connection of its own, and a fresh process has the core's process-wide state
// and the display library's as at any start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portable/seams/monitors.h"

namespace platform::portable {
class Processes;
}

namespace linux_program {

namespace portable = platform::portable;

// What names a child's monitor to it.
inline constexpr const char* kMonitorVariable = "TESSARY_MONITOR";

// A monitor's saver ends with this when its monitor cannot be captured or covered (not on the
// display, or no longer): for the supervisor that monitor is gone, the run goes on.
inline constexpr int kMonitorGoneStatus = 3;

// How long a child asked to end may take before it is killed.
inline constexpr int kEndGraceMs = 5000;

// One child of the run: a monitor, and whether it takes the input.
struct Assignment {
  portable::Monitor monitor;
  bool takesInput = false;
  bool operator==(const Assignment&) const = default;
};

// TESSARY_MONITOR's text, "WxH+X+Y input|draw NAME" (the name is the rest of the text), and
// back; nothing when the text is not one (an area whose far edge is past int's range
// included).
std::string FormatAssignment(const Assignment& assignment);
std::optional<Assignment> ParseAssignment(std::string_view text);

// The children a run of these monitors has: one per monitor in their order, the input with the
// primary one (the first when none is primary). Monitors of no area are left out.
std::vector<Assignment> PlanChildren(const std::vector<portable::Monitor>& monitors);

// Runs the saver once per monitor of `source` until the run ends; the exit status. `processes`
// was made before the source was opened, so that no end signal was missed; its clock times the
// kill deadlines. `display` names the display backend the children open; `program` is the
// program's arguments (argv, the program itself first), given again to each child.
int Supervise(portable::Processes& processes, portable::MonitorSource& source,
              std::string_view display, const std::vector<std::string>& program);

}  // namespace linux_program
