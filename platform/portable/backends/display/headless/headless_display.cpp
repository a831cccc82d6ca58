/*
 * Runs a display in memory on a simulated clock. Script files events by time, and WaitForInput
 * hands them out one per call, moving the clock forward instead of sleeping.
 */
#include "platform/portable/backends/display/headless/headless_display.h"

#include <algorithm>

#include "platform/constants.h"
#include "platform/portable/gdi/default_colours.h"
#include "platform/portable/window/windowing.h"

namespace headless {
namespace {

using platform::COLORREF;
using platform::portable::InputEvent;

constexpr COLORREF kDesktopColour = platform::portable::kDefaultDesktopColour;

}  // namespace

HeadlessDisplay::HeadlessDisplay(int width, int height, double dpi)
    : screen_(width, height),
      dpi_(dpi),
      sysColours_{{platform::COLOR_BACKGROUND, kDesktopColour}},
      cursor_(platform::portable::ArrowCursor()) {}

std::unique_ptr<platform::portable::Surface> HeadlessDisplay::MakeCompatibleSurface(
    std::int32_t width, std::int32_t height) {
  return platform::portable::MakeMemorySurface(width, height);
}

COLORREF HeadlessDisplay::SysColor(int colourIndex) const {
  auto found = sysColours_.find(colourIndex);
  // A colour index that was never set reads as 0, which is black.
  return found == sysColours_.end() ? 0 : found->second;
}

void HeadlessDisplay::SetSysColor(int colourIndex, COLORREF colour) {
  sysColours_[colourIndex] = colour;
}

std::optional<InputEvent> HeadlessDisplay::WaitForInput(std::optional<std::uint32_t> deadlineMs) {
  auto next = script_.begin();
  // An event due exactly at the deadline still counts; without a deadline the next one is taken
  // however late.
  if (next != script_.end() && (!deadlineMs || next->first <= *deadlineMs)) {
    // Keeps the clock from running back: at 500, an event scripted for 300 leaves it at 500.
    nowMs_ = std::max(nowMs_, next->first);
    InputEvent event = next->second;
    script_.erase(next);
    return event;
  }
  if (deadlineMs) nowMs_ = std::max(nowMs_, *deadlineMs);
  return std::nullopt;
}

void HeadlessDisplay::Script(std::uint32_t atMs, const InputEvent& event) {
  script_.emplace(atMs, event);
}

}  // namespace headless
