/*
 * Resolves a path one step at a time, holding each folder open and reading symbolic links itself
 * instead of leaving them to the kernel. FollowPath starts a link count at zero and hands over to
 * Follow, which calls itself on a link's target and goes on from the folder and name that come
 * back. A link is followed only after the folder that holds it passes the test of owner and write
 * permission.
 */
#include "platform/portable/backends/store/file/safe_path.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::portable {
namespace {

constexpr int kMostLinks = 40;  // as the kernel allows in one path

// The group of this user alone: its write permission lets no one else in.
bool IsPrivateGroup(gid_t id) {
  const passwd* user = ::getpwuid(::geteuid());
  const group* entry = ::getgrgid(id);
  if (user == nullptr || entry == nullptr || std::strcmp(entry->gr_name, user->pw_name) != 0)
    return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member)
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  return true;
}

// A link here was made by the user or the superuser and nobody else can swap it.
bool LinksMayBeFollowedIn(int folder) {
  struct stat status {};
  if (::fstat(folder, &status) != 0) return false;
  return (status.st_uid == ::geteuid() || status.st_uid == 0) && ClosedToOthers(status);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == "/") return "/" + name;
  return folder + "/" + name;
}

// Drops empty and "." steps, so "/a//./b/" gives "a" and "b". A path with nothing left, such as
// "/", gives ".", so that Follow has a last step to return.
std::vector<std::string> Steps(std::string_view path) {
  std::vector<std::string> steps;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    if (!step.empty() && step != ".") steps.emplace_back(step);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (steps.empty()) steps.emplace_back(".");
  return steps;
}

FollowedPath Follow(int from, const std::string& fromPath, std::string_view path, int& links) {
  FollowedPath out;
  const bool absolute = path.starts_with('/');
  // The start folder is duplicated because Descriptor closes what it holds, while the caller goes
  // on using its own.
  Descriptor folder(absolute     ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : from == -1 ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : ::fcntl(from, F_DUPFD_CLOEXEC, 0));
  std::string folderPath = absolute ? "/" : from == -1 ? "." : fromPath;
  if (folder.get() < 0) {
    out.error = errno;
    return out;
  }
  const std::vector<std::string> steps = Steps(path);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    const bool last = i + 1 == steps.size();
    char target[4096];
    ssize_t length = ::readlinkat(folder.get(), step.c_str(), target, sizeof target);
    if (length >= 0) {
      // A full buffer may hold a target that was cut short, so it is refused too. Nested calls
      // share the count, so the 41st link of the whole path ends in ELOOP.
      if (static_cast<std::size_t>(length) == sizeof target || ++links > kMostLinks) {
        out.error = ELOOP;
        return out;
      }
      if (!LinksMayBeFollowedIn(folder.get())) {
        out.refusedLink = Join(folderPath, step);
        return out;
      }
      // For "a/b" where "a" links to "/x/y", the nested call returns "/x" open with the name "y";
      // "y" is then opened and "b" looked up inside it.
      FollowedPath reached =
          Follow(folder.get(), folderPath, std::string_view(target, std::size_t(length)), links);
      if (reached.folder.get() < 0 || last) return reached;
      folder = Descriptor(::openat(reached.folder.get(), reached.name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      folderPath = Join(reached.folderPath, reached.name);
    } else {
      // EINVAL means the step is there but is no link. ENOENT passes because the last step need
      // not exist; a missing earlier step fails at the openat below.
      if (errno != EINVAL && errno != ENOENT) {
        out.error = errno;
        return out;
      }
      if (last) {
        out.folder = std::move(folder);
        out.name = step;
        out.folderPath = folderPath;
        return out;
      }
      folder = Descriptor(
          ::openat(folder.get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      folderPath = Join(folderPath, step);
    }
    if (folder.get() < 0) {
      out.error = errno;
      return out;
    }
  }
  out.error = ENOENT;  // not reached: the last step returns
  return out;
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// The sticky bit makes no exception: a folder of mode 1777 is refused like one of 0777. Mode 0775
// passes only when the group is the user's private one.
bool ClosedToOthers(const struct stat& folder) {
  if ((folder.st_mode & S_IWOTH) != 0) return false;
  return (folder.st_mode & S_IWGRP) == 0 || IsPrivateGroup(folder.st_gid);
}

FollowedPath FollowPath(int from, const std::string& fromPath, const std::string& path) {
  int links = 0;
  return Follow(from, fromPath, path, links);
}

}  // namespace platform::portable
