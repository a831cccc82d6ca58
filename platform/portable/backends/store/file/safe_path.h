// Paths a save may follow. A symbolic link is followed only where nobody but the user or the
// superuser can make or change it, and every step is taken from the folder the step before
// opened, so a link another user planted, or swapped in while a save runs, never leads a save
// anywhere the user did not choose.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

namespace platform::portable {

// Closes a descriptor when it goes out of scope (which also releases a lock on it).
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Nobody but the owner may add, remove or rename what a folder holds (a group of the user alone,
// as systems that give each user a group of the same name have, counts as the owner).
bool ClosedToOthers(const struct stat& folder);

// Where a path leads: the folder that holds its last step, open, and that step's name.
struct FollowedPath {
  Descriptor folder;        // none when the path cannot be followed
  std::string name;         // never a link; it need not exist
  std::string folderPath;   // the folder as a path, for messages
  int error = 0;            // why not, as an errno
  std::string refusedLink;  // or the link, in a folder others may change, that was not followed
};

// Follows `path`: absolute, or relative to the open folder `from` (named `fromPath`), or to the
// current folder when `from` is -1.
FollowedPath FollowPath(int from, const std::string& fromPath, const std::string& path);

}  // namespace platform::portable
