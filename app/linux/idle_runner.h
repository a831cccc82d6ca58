// `tessary --idle SECONDS`: the saver started by the program itself once the session has been
// idle that long, where no daemon starts it (GNOME). It waits on the desktop's idle source, runs
// the saver (the whole run, a supervisor with one saver per monitor) as a child, and when that
// ends waits again: for another SECONDS of idle time after a run that ended well, and after a
// run that failed for the user to come back and leave again, so that a failing saver is not
// started over and over while nobody is there. SIGTERM, SIGINT and SIGHUP end it, and the saver
// with it (killed if it has not ended 5 s after being asked).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/portable/seams/idle.h"
#include "platform/portable/seams/processes.h"

namespace linux_program {

// `saver` is the saver's command line (the program first), started through the program's own
// executable. The exit status: 0 when asked to end, 1 when the idle source went.
int RunWhenIdle(platform::portable::Processes& processes, platform::portable::IdleSource& idle,
                std::uint32_t idleSeconds, const std::vector<std::string>& saver);

// The program's arguments without --idle and its number: the saver's command line.
std::vector<std::string> WithoutIdle(const std::vector<std::string>& program);

}  // namespace linux_program
