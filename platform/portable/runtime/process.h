// The portable layer's process-wide state, owned in one place.
#pragma once

namespace platform::portable {

// Back to the state of a new process: no window, class, timer, queued message, graphics object,
// open registry key, injected failure or queued random draw, the random sequence at its start,
// and no display, host, toolkit or registry store chosen.
void ResetProcess();

}  // namespace platform::portable
