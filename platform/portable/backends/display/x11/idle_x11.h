// The idle time of an X session through the MIT-SCREEN-SAVER extension, asked of the server.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/seams/idle.h"

namespace platform::portable {

// The server $DISPLAY names; null with the reason when there is none or it lacks the extension.
std::unique_ptr<IdleSource> OpenX11Idle(std::string& whyNot);

}  // namespace platform::portable
