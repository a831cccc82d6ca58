/*
 * Finds the path of the compositor's socket, derives a lock file's name from it and takes a flock
 * on that file without waiting. ClaimSaverLock checks the folder and the file through their open
 * descriptors, then hands the locked one to the caller, who keeps it open to keep the claim.
 */
#include "platform/portable/backends/display/wayland/saver_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform::portable::wayland {
namespace {

// Closes on every way out but the one that keeps it.
struct Held {
  int fd;
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

// A path that cannot be resolved, such as one that does not exist, is used as it stands.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

std::string CompositorSocketPath(int fd, const std::string& runtime, const std::string& display) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  if (fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      address.sun_family == AF_UNIX && length > offsetof(sockaddr_un, sun_path) &&
      address.sun_path[0] == '/') {
    // The reported length can exceed the buffer and the text may lack a final zero, so both bound
    // the copy.
    std::size_t size =
        std::min<std::size_t>(length - offsetof(sockaddr_un, sun_path), sizeof address.sun_path);
    return Resolved(std::string(address.sun_path, strnlen(address.sun_path, size)));
  }
  // As the client library finds it.
  std::string name = display.empty() ? "wayland-0" : display;
  return Resolved(name.front() == '/' ? name : runtime + "/" + name);
}

std::string SaverLockPath(const std::string& runtimeDirectory, const std::string& socketPath) {
  // "/run/user/1000/wayland-0" gives "tessary-_run_user_1000_wayland-0.lock": without slashes it
  // is one name directly in the folder.
  std::string name = socketPath;
  std::ranges::replace(name, '/', '_');
  return runtimeDirectory + "/tessary-" + name + ".lock";
}

LockClaim ClaimSaverLock(const std::string& runtimeDirectory, const std::string& socketPath,
                         int& held, std::string& whyNot) {
  const std::string path = SaverLockPath(runtimeDirectory, socketPath);
  Held folder{open(runtimeDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  struct stat status {};
  // A lock that cannot be made for any other reason counts as taken: the saver runs.
  if (folder.fd < 0 || fstat(folder.fd, &status) != 0) return LockClaim::Claimed;
  if (status.st_uid != geteuid()) {
    whyNot = "the runtime folder " + runtimeDirectory + " is not the user's own";
    return LockClaim::Refused;
  }
  const std::string name = path.substr(runtimeDirectory.size() + 1);
  // Read-only: a flock needs no more, and a file of another user's opens to be refused.
  Held lock{openat(folder.fd, name.c_str(),
                   O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)};
  if (lock.fd < 0) {
    if (errno != ELOOP) return LockClaim::Claimed;
    whyNot = "the lock " + path + " is a link";
    return LockClaim::Refused;
  }
  if (fstat(lock.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    whyNot = "the lock " + path + " is not the user's own";
    return LockClaim::Refused;
  }
  if (flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? LockClaim::HeldByAnother : LockClaim::Claimed;
  // The descriptor changes owner; the -1 stops Held from closing it, which would drop the lock. On
  // every other return `held` is untouched, even when the result is Claimed.
  held = lock.fd;
  lock.fd = -1;
  return LockClaim::Claimed;
}

}  // namespace platform::portable::wayland
