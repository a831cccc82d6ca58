// The display of the native Linux program: an X server. Frames are composed either in the
// server (pixmaps, server-side copies) or in client memory (presented with one shared-memory
// put), whichever is cheaper there; see OpenX11Display.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/display.h"

namespace platform::portable {

// The display named by $DISPLAY, or null with the reason. Composes in the server where it
// renders with a GPU (DRI3), in the client otherwise; TESSARY_COMPOSITION=server or client
// forces one.
std::unique_ptr<Display> OpenX11Display(std::string& whyNot);

}  // namespace platform::portable
