#include "platform/portable/backends/display/wayland/capture_route.h"

#include "platform/portable/backends/display/wayland/kwin_screenshot.h"

namespace platform::portable::wayland {

CaptureRoute ChooseCaptureRoute(const Globals& globals) {
  if (globals.screencopy) return CaptureRoute::kScreencopy;
  if (globals.kwin) return CaptureRoute::kKWinScreenShot;
  return CaptureRoute::kNone;
}

std::optional<Picture> CaptureOutput(Globals& globals, const Output& output, std::string& whyNot) {
  switch (ChooseCaptureRoute(globals)) {
    case CaptureRoute::kScreencopy:
      return CaptureWithScreencopy(globals, output, whyNot);
    case CaptureRoute::kKWinScreenShot:
      return CaptureWithKWinScreenShot(output, whyNot);
    case CaptureRoute::kNone:
      break;
  }
  whyNot = "the compositor offers no capture of output " + output.name;
  return std::nullopt;
}

std::optional<std::string> CaptureRefusal(const Globals& globals) {
  if (ChooseCaptureRoute(globals) != CaptureRoute::kKWinScreenShot || globals.outputs.empty())
    return std::nullopt;
  std::string whyNot;
  if (CaptureWithKWinScreenShot(*globals.outputs.front(), whyNot)) return std::nullopt;
  return whyNot;
}

}  // namespace platform::portable::wayland
