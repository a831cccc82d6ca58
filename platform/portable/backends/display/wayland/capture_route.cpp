/*
 * Photographs an output by one route and reports why when it cannot. The choice is not stored:
 * CaptureOutput and CaptureRefusal each ask ChooseCaptureRoute anew, so both follow what the
 * globals hold at that moment. A route that fails is not followed by the next one; its reason goes
 * back in whyNot.
 */
#include "platform/portable/backends/display/wayland/capture_route.h"

#include "platform/portable/backends/display/wayland/ext_capture.h"
#include "platform/portable/backends/display/wayland/kwin_screenshot.h"
#include "platform/portable/backends/display/wayland/portal_screenshot.h"

namespace platform::portable::wayland {

CaptureRoute ChooseCaptureRoute(const Globals& globals) {
  if (globals.HasExtCapture()) return CaptureRoute::ExtCopy;
  if (globals.screencopy) return CaptureRoute::Screencopy;
  if (globals.kwin) return CaptureRoute::KWinScreenShot;
  // Last because it takes a call to find out, where the tests above only look at the globals; an
  // empty answer means no problem.
  if (PortalScreenshotProblem().empty()) return CaptureRoute::Portal;
  return CaptureRoute::None;
}

std::optional<Picture> CaptureOutput(Globals& globals, const Output& output, std::string& whyNot,
                                     bool& refused) {
  // Only the Screencopy route is handed this flag, so on the others a failure leaves it false.
  refused = false;
  switch (ChooseCaptureRoute(globals)) {
    case CaptureRoute::ExtCopy:
      return CaptureWithExtCopy(globals, output, whyNot);
    case CaptureRoute::Screencopy:
      return CaptureWithScreencopy(globals, output, whyNot, refused);
    case CaptureRoute::KWinScreenShot:
      return CaptureWithKWinScreenShot(output, whyNot);
    case CaptureRoute::Portal: {
      // The portal gives the whole desktop: the output is its part at the output's place.
      std::optional<Picture> desktop = PortalScreenshot(whyNot);
      if (!desktop) return std::nullopt;
      // Cut is given no whyNot, so a missing part gets its reason here, with both sizes and the
      // place.
      std::optional<Picture> part =
          Cut(*desktop, output.x, output.y, output.Width(), output.Height());
      if (!part)
        whyNot = "the desktop portal's picture (" + std::to_string(desktop->width) + "x" +
                 std::to_string(desktop->height) + ") does not hold output " + output.name + " (" +
                 std::to_string(output.Width()) + "x" + std::to_string(output.Height()) + " at " +
                 std::to_string(output.x) + "," + std::to_string(output.y) + ")";
      return part;
    }
    case CaptureRoute::None:
      break;
  }
  whyNot = "the compositor offers no capture of output " + output.name;
  return std::nullopt;
}

std::optional<std::string> CaptureRefusal(const Globals& globals) {
  // Nothing returned means no refusal is known, not that pictures will come: other routes are not
  // tried, and the check for no outputs keeps front() valid.
  if (ChooseCaptureRoute(globals) != CaptureRoute::KWinScreenShot || globals.outputs.empty())
    return std::nullopt;
  std::string whyNot;
  if (CaptureWithKWinScreenShot(*globals.outputs.front(), whyNot)) return std::nullopt;
  return whyNot;
}

}  // namespace platform::portable::wayland
