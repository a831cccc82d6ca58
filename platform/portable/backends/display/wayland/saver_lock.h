// The one saver per compositor: an flock on a file in the user's runtime folder named after the
// compositor's socket, so that every name of one compositor (wayland-1,
// $XDG_RUNTIME_DIR/wayland-1, a link to either) meets one lock. The lock goes with the process,
// however it ends.
#pragma once

#include <string>

namespace platform::portable::wayland {

// The socket the connection `fd` reached, as a path with no link in it: the address the
// compositor listens on, else the path WAYLAND_DISPLAY's text `display` names in `runtime`.
std::string CompositorSocketPath(int fd, const std::string& runtime, const std::string& display);

// The lock file of the compositor listening on `socketPath`, in `runtimeDirectory`.
std::string SaverLockPath(const std::string& runtimeDirectory, const std::string& socketPath);

enum class LockClaim { Claimed, HeldByAnother, Refused };

// Takes the lock, held as long as `held` stays open. Refused, with the reason in `whyNot`, when
// the folder or the lock file is not the user's own: a link or a file another user put there
// must neither make the saver create a file elsewhere nor keep it from running.
LockClaim ClaimSaverLock(const std::string& runtimeDirectory, const std::string& socketPath,
                         int& held, std::string& whyNot);

}  // namespace platform::portable::wayland
