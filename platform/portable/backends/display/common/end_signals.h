// SIGTERM, SIGINT and SIGHUP as a readable pipe: the handler only writes a byte, and the event
// loop, which sleeps on the pipe, ends the run in the normal way. SIGHUP and SIGINT stay ignored
// when the program was started with them ignored.
#pragma once

#include "platform/portable/backends/display/common/input_queue.h"

namespace platform::portable::display_common {

// Installs the handlers once and lets the signals through; the descriptor to poll, or -1 (with
// errno) when the pipe cannot be made.
int EndRequestDescriptor();
// Reads what the handlers wrote; true when an end was asked for.
bool TakeEndRequest();
// A signal ends the run as a close request would: through the active window's input, or, with
// none active, through every window's queue. False when nothing was asked.
bool CloseOnEndRequest(InputQueue& input);

}  // namespace platform::portable::display_common
