// Which areas the savers of a run serve on a display whose monitors are parts of one picture (an
// X screen): no two savers may draw the same pixel, every pixel of every monitor is drawn by one,
// and no saver may photograph another's cover.
//
// Monitors that overlap, a monitor inside another included, are served by one saver over the
// smallest rectangle that holds them all, named after the largest of them (the first listed of
// equals); it takes the input when one of them is primary. Such a rectangle may meet further
// monitors, which join it in turn. What lies in it on no monitor is drawn too, unseen.
#pragma once

#include <vector>

#include "platform/portable/seams/monitors.h"

namespace linux_program {

// The areas served, one per group of overlapping monitors, in the order of each group's first
// listed monitor. Monitors of no area are left out.
std::vector<platform::portable::Monitor> ServedMonitors(
    const std::vector<platform::portable::Monitor>& listed);

// The source's monitors, grouped as above where they share one picture; as listed where each
// has a picture of its own.
std::vector<platform::portable::Monitor> ServedMonitors(platform::portable::MonitorSource& source);

}  // namespace linux_program
