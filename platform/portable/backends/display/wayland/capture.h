// The picture of an output before the saver covers it, through the wlroots screen capture: at
// the output's size in pixels, upright as the user sees it (the capture's Y_INVERT and the
// output's transform undone), once the output has shown no change for a moment (0.4 s, waited
// for 2 s at most), so that an output just plugged in or given a new mode is photographed with
// its desktop drawn, not the compositor's grey. The route is chosen in capture_route.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/backends/display/wayland/globals.h"

namespace platform::portable::wayland {

struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// Through wlroots' capture; nothing with the reason, and `refused` then says whether the
// compositor refused the output (one disabled or going) rather than the picture failing.
std::optional<Picture> CaptureWithScreencopy(Globals& globals, const Output& output,
                                             std::string& whyNot, bool& refused);

// The picture of a buffer as the compositor shows it: `transform` is wl_output's of the output
// the buffer was scanned out on. Exposed for the tests.
Picture Upright(const Picture& scanned, std::int32_t transform);

}  // namespace platform::portable::wayland
