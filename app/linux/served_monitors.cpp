/*
 * Merges overlapping monitor rectangles until no two left overlap, working on copies so the
 * caller's list stays as it was. The overload taking a source reads the list once and merges only
 * when the monitors share one picture. Supervise passes the result to Run::Follow, at the start
 * and again after a change.
 */
#include "app/linux/served_monitors.h"

#include <algorithm>
#include <cstdint>

namespace linux_program {
namespace {

using platform::portable::Monitor;
using platform::portable::PixelArea;

bool Overlap(const PixelArea& a, const PixelArea& b) {
  // Strict comparisons keep monitors that only touch apart: with one at x 0, 1920 wide, and the
  // next at x 1920, 1920 < 1920 fails.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelArea Bounds(const PixelArea& a, const PixelArea& b) {
  const std::int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const std::int32_t right = std::max(a.x + a.width, b.x + b.width);
  const std::int32_t bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

std::int64_t Pixels(const PixelArea& area) {
  return std::int64_t(area.width) * area.height;
}

struct Group {
  Monitor served;
  std::int64_t largest;  // the pixels of the monitor it is named after
};

}  // namespace

std::vector<Monitor> ServedMonitors(const std::vector<Monitor>& listed) {
  std::vector<Group> groups;
  for (const Monitor& monitor : listed)
    if (monitor.area.width > 0 && monitor.area.height > 0)
      groups.push_back({monitor, Pixels(monitor.area)});
  // Each merge leaves one group fewer, so this ends; a merged rectangle is looked at again
  // against every other group.
  for (std::size_t i = 0; i < groups.size();) {
    // Looking only past i is enough, as groups before it were already found to meet none after
    // them.
    auto other =
        std::find_if(groups.begin() + std::ptrdiff_t(i) + 1, groups.end(),
                     [&](const Group& g) { return Overlap(g.served.area, groups[i].served.area); });
    if (other == groups.end()) {
      ++i;
      continue;
    }
    Group& kept = groups[i];
    kept.served.area = Bounds(kept.served.area, other->served.area);
    kept.served.primary = kept.served.primary || other->served.primary;
    // Compares single monitors, not grown rectangles, so a group does not keep its name merely by
    // having merged more.
    if (other->largest > kept.largest) {
      kept.served.name = other->served.name;
      kept.largest = other->largest;
    }
    groups.erase(other);
    // What grew may now meet a group before it.
    i = 0;
  }
  std::vector<Monitor> served;
  for (Group& group : groups) served.push_back(std::move(group.served));
  return served;
}

std::vector<Monitor> ServedMonitors(platform::portable::MonitorSource& source) {
  std::vector<Monitor> listed = source.Monitors();
  return source.MonitorsShareOnePicture() ? ServedMonitors(listed) : listed;
}

}  // namespace linux_program
