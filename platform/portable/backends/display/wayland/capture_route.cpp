#include "platform/portable/backends/display/wayland/capture_route.h"

#include "platform/portable/backends/display/wayland/ext_capture.h"
#include "platform/portable/backends/display/wayland/kwin_screenshot.h"

namespace platform::portable::wayland {

CaptureRoute ChooseCaptureRoute(const Globals& globals) {
  if (globals.HasExtCapture()) return CaptureRoute::ExtCopy;
  if (globals.screencopy) return CaptureRoute::Screencopy;
  if (globals.kwin) return CaptureRoute::KWinScreenShot;
  return CaptureRoute::None;
}

std::optional<Picture> CaptureOutput(Globals& globals, const Output& output, std::string& whyNot,
                                     bool& refused) {
  refused = false;
  switch (ChooseCaptureRoute(globals)) {
    case CaptureRoute::ExtCopy:
      return CaptureWithExtCopy(globals, output, whyNot);
    case CaptureRoute::Screencopy:
      return CaptureWithScreencopy(globals, output, whyNot, refused);
    case CaptureRoute::KWinScreenShot:
      return CaptureWithKWinScreenShot(output, whyNot);
    case CaptureRoute::None:
      break;
  }
  whyNot = "the compositor offers no capture of output " + output.name;
  return std::nullopt;
}

std::optional<std::string> CaptureRefusal(const Globals& globals) {
  if (ChooseCaptureRoute(globals) != CaptureRoute::KWinScreenShot || globals.outputs.empty())
    return std::nullopt;
  std::string whyNot;
  if (CaptureWithKWinScreenShot(*globals.outputs.front(), whyNot)) return std::nullopt;
  return whyNot;
}

}  // namespace platform::portable::wayland
