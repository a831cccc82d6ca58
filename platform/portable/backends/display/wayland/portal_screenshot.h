// The picture of the desktop through the desktop portal's Screenshot interface
// (org.freedesktop.portal.Screenshot on the session bus), not interactive: GNOME's way for an
// ordinary program. The portal answers on a Request object with its Response signal and names a
// file it wrote; the file is read and removed. Every wait on the portal is bounded (5 s), so a
// portal that never answers, or a question the user has not answered yet, ends with a line.
#pragma once

#include <optional>
#include <string>

#include "platform/portable/backends/display/wayland/capture.h"

namespace platform::portable::wayland {

inline constexpr int kPortalAnswerMs = 5000;

// Why the session's portal cannot give a screenshot; empty when it can. Asked once a process.
const std::string& PortalScreenshotProblem();

// The whole desktop as the portal gives it, or nothing with the reason.
std::optional<Picture> PortalScreenshot(std::string& whyNot);

// The output's part of a picture of the whole desktop, at (x, y) in it; nothing when the picture
// does not hold that part. Exposed for the tests.
std::optional<Picture> Cut(const Picture& desktop, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);

}  // namespace platform::portable::wayland
