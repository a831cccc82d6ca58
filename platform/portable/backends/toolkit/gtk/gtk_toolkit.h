// The setup dialog's toolkit on Linux: GTK 3 on the default display.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/backends/host/posix/posix_host.h"
#include "platform/portable/seams/toolkit.h"

namespace gtk_toolkit {

// The toolkit, or null with the reason when GTK cannot open a display.
std::unique_ptr<platform::portable::Toolkit> Open(std::string& whyNot);

// The host's message boxes become GTK message dialogs whenever GTK can open a display (standard
// error otherwise), and addresses open with the desktop's handler through GIO.
void ServeHost(platform::portable::PosixHost& host);

}  // namespace gtk_toolkit
