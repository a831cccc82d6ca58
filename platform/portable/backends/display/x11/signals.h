// SIGTERM, SIGINT and SIGHUP as a readable pipe: the handler only writes a byte, and the event
// loop, which sleeps on the pipe, ends the run in the normal way. SIGHUP and SIGINT stay ignored
// when the program was started with them ignored.
#pragma once

namespace platform::portable::x11 {

// Installs the handlers once; the descriptor to poll.
int EndRequestDescriptor();
// Reads what the handlers wrote; true when an end was asked for.
bool TakeEndRequest();

}  // namespace platform::portable::x11
