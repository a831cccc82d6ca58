#include "platform/portable/backends/store/file/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/constants.h"

namespace platform::portable {
namespace {

constexpr LONG kWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr LONG kDiskFull = 112;   // ERROR_DISK_FULL

void (*saveHook)() = nullptr;

bool IsUserRoot(std::string_view root) {
  return RegistryNamesEqual(root, kCurrentUserRoot);
}

LONG CodeFor(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kWriteFault;
  }
}

// Closes a descriptor when it goes out of scope (which also releases a lock on it).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writable by this user, and not marked read-only by its permission bits (which even the
// superuser's store honours).
bool MayWrite(const std::string& path, int extra = 0) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return (status.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK | extra) == 0;
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int MakeFolders(const std::string& directory) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = directory.find('/', slash + 1);
    std::string prefix = directory.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// The file a path names once symbolic links are followed: a save replaces that file, so that a
// link the user keeps (into a folder of dotfiles, say) stays a link. The target need not exist.
std::optional<std::string> FollowLinks(std::string path, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[4096];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) return path;  // not a link, or nothing there
      error = errno;
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) == sizeof target) break;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') next = FolderOf(path) + "/" + next;
    path = std::move(next);
  }
  error = ELOOP;
  return std::nullopt;
}

// Temporary files are named `<file>.tmp-<pid>-<count>-<seconds>` (CreateTemporary); nothing
// else is ours to remove.
bool IsTemporaryOf(std::string_view name, std::string_view file) {
  if (!name.starts_with(file)) return false;
  name.remove_prefix(file.size());
  if (!name.starts_with(".tmp-")) return false;
  name.remove_prefix(5);
  int numbers = 0;
  while (!name.empty()) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return false;
    ++numbers;
    name.remove_prefix(digits);
    if (name.empty()) break;
    if (name.front() != '-') return false;
    name.remove_prefix(1);
    if (name.empty()) return false;
  }
  return numbers == 3;
}

// Removes the temporary files of this user's saves killed before their rename next to
// `target`. Runs under the lock, so no save is writing one.
void RemoveLeftOvers(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string base = target.substr(target.find_last_of('/') + 1);
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryOf(entry->d_name, base)) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid())
      ::unlink(path.c_str());
  }
  ::closedir(entries);
}

// A new file next to `target` that no other save can be using, opened for writing.
int CreateTemporary(const std::string& target, std::string& path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[64];
    std::snprintf(unique, sizeof unique, ".tmp-%d-%u-%ld", static_cast<int>(::getpid()), ++counter,
                  static_cast<long>(::time(nullptr)));
    path = target + unique;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The group of this user alone, as systems that give each user a group of the same name have:
// its write permission lets no one else in.
bool IsPrivateGroup(gid_t id) {
  const passwd* user = ::getpwuid(::geteuid());
  const group* entry = ::getgrgid(id);
  if (user == nullptr || entry == nullptr || std::strcmp(entry->gr_name, user->pw_name) != 0)
    return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member)
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  return true;
}

FileStore::FileIdentity IdentityOf(const struct stat& status) {
  return FileStore::FileIdentity{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Reads a whole regular file of at most `limit` bytes; gives 0, an errno, or -1 when larger.
int ReadAtMost(int fd, std::uint64_t limit, std::string& text) {
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (text.size() + static_cast<std::size_t>(got) > limit) return -1;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

FileStore::FileStore(std::string directory, std::uint64_t largestFile)
    : directory_(std::move(directory)),
      file_(directory_ + "/registry.reg"),
      largestFile_(largestFile) {}

LONG FileStore::Load(std::shared_ptr<Snapshot>& snapshot, bool fresh) {
  // An unchanged file costs one stat.
  struct stat status {};
  if (!fresh && cache_ && ::stat(file_.c_str(), &status) == 0 &&
      cache_->identity == IdentityOf(status)) {
    snapshot = cache_;
    return ERROR_SUCCESS;
  }
  snapshot = std::make_shared<Snapshot>();
  // Without blocking: a pipe in the file's place must not hang the program.
  Descriptor fd(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
    snapshot->readError = errno;
    return CodeFor(errno);
  }
  if (::fstat(fd.get(), &status) != 0) {
    snapshot->readError = errno;
    return CodeFor(errno);
  }
  snapshot->identity = IdentityOf(status);
  std::string text;
  if (!S_ISREG(status.st_mode)) {
    snapshot->refusal = ERROR_BAD_FILE_TYPE;
  } else if (static_cast<std::uint64_t>(status.st_size) > largestFile_) {
    snapshot->refusal = ERROR_FILE_TOO_LARGE;
  } else if (int error = ReadAtMost(fd.get(), largestFile_, text)) {
    if (error > 0) {
      snapshot->readError = error;
      return CodeFor(error);
    }
    snapshot->refusal = ERROR_FILE_TOO_LARGE;  // it grew while we read
  } else if (auto parsed = ParseRegFile(text, &snapshot->failedLine)) {
    snapshot->file = std::move(*parsed);
    // The file keeps no times of its own; its keys were last written when it was.
    RegistryTime written =
        RegistryTimeFromUnix(static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 10'000'000ULL +
                             static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100);
    for (auto& [name, root] : snapshot->file.roots) {
      ForEachKey(root, [written](RegistryKey& key, std::size_t) { key.lastWrite = written; });
    }
  } else {
    snapshot->refusal = ERROR_BADDB;
  }
  cache_ = snapshot;
  return ERROR_SUCCESS;
}

std::optional<std::string> FileStore::Problem() {
  std::shared_ptr<Snapshot> snapshot;
  if (Load(snapshot, false) != ERROR_SUCCESS) {
    if (snapshot->readError == 0) return std::nullopt;
    std::string reason = std::strerror(snapshot->readError);
    if (!reason.empty()) reason.front() = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return "it cannot be read (" + reason + ")";
  }
  switch (snapshot->refusal) {
    case ERROR_SUCCESS:
      return std::nullopt;
    case ERROR_BAD_FILE_TYPE:
      return "it is not a regular file";
    case ERROR_FILE_TOO_LARGE:
      if (largestFile_ % (1 << 20) != 0)
        return "it is larger than " + std::to_string(largestFile_) + " bytes";
      return "it is larger than " + std::to_string(largestFile_ >> 20) + " MiB";
    default:
      if (snapshot->failedLine == 0) return std::string("its text is in no encoding it may have");
      return "line " + std::to_string(snapshot->failedLine) + " cannot be read";
  }
}

LONG FileStore::Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) {
  if (!IsUserRoot(root)) return others_.Read(root, look);
  std::shared_ptr<Snapshot> snapshot;  // keeps the tree alive while `look` runs
  LONG code = Load(snapshot, false);
  if (code != ERROR_SUCCESS) return code;
  if (snapshot->refusal != ERROR_SUCCESS) return snapshot->refusal;
  const auto& roots = snapshot->file.roots;
  auto found = roots.find(kCurrentUserRoot);
  static const RegistryKey empty;
  look(found == roots.end() ? empty : found->second);
  return ERROR_SUCCESS;
}

LONG FileStore::Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) {
  if (!IsUserRoot(root)) return others_.Write(root, change);
  if (!Writable(root)) return ERROR_ACCESS_DENIED;
  if (int error = MakeFolders(directory_)) return CodeFor(error);
  // The lock is on the folder itself, so no lock file can be left behind to stand in the way.
  Descriptor lock(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0) return CodeFor(errno);
  if (!MaySaveIn(lock.get())) return ERROR_ACCESS_DENIED;
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return CodeFor(errno);
  }
  // Under the lock, the file as it is now: another process may have saved since we looked.
  std::shared_ptr<Snapshot> snapshot;
  LONG code = Load(snapshot, true);
  if (code != ERROR_SUCCESS) return code;
  if (snapshot->refusal != ERROR_SUCCESS) return snapshot->refusal;
  cache_.reset();
  // Nobody else holds a tree just read: edit it in place rather than copy it.
  RegFile edited = snapshot.use_count() == 1 ? std::move(snapshot->file) : snapshot->file;
  snapshot.reset();
  auto user = edited.roots.find(kCurrentUserRoot);
  if (user == edited.roots.end()) {
    user = edited.roots.emplace(std::string(kCurrentUserRoot), RegistryKey{}).first;
  }
  code = change(user->second);
  if (code != ERROR_SUCCESS) return code;
  return Save(edited);
}

bool FileStore::MaySaveIn(int lock) {
  struct stat folder {};
  if (::fstat(lock, &folder) != 0) return true;  // the save's own calls will say what is wrong
  if (folder.st_uid != ::geteuid()) {
    saveRefusal_ = "the settings folder " + directory_ + " belongs to another user";
  } else if ((folder.st_mode & S_IWOTH) != 0 ||
             ((folder.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(folder.st_gid))) {
    saveRefusal_ = "the settings folder " + directory_ + " may be written by other users";
  } else {
    return true;
  }
  return false;
}

LONG FileStore::Save(const RegFile& file) {
  // A file the store would refuse to read must never replace one it reads.
  std::string text = FormatRegFile(file);
  if (text.size() > largestFile_) return ERROR_FILE_TOO_LARGE;
  int error = 0;
  auto target = FollowLinks(file_, error);
  if (!target) return CodeFor(error);
  RemoveLeftOvers(*target);
  struct stat old {};
  bool hadFile = ::stat(target->c_str(), &old) == 0;
  std::string temporary;
  Descriptor out(CreateTemporary(*target, temporary));
  if (out.get() < 0) return CodeFor(errno);
  if (hadFile) ::fchmod(out.get(), old.st_mode & 07777);
  error = WriteAll(out.get(), text);
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  if (error == 0 && ::close(out.release()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return CodeFor(error);
  }
  if (saveHook) saveHook();
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return CodeFor(error);
  }
  // The rename itself must reach the disk for the new file to survive a power cut.
  Descriptor folder(::open(FolderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return ERROR_SUCCESS;
}

bool FileStore::Writable(std::string_view root) {
  if (!IsUserRoot(root)) return others_.Writable(root);
  int error = 0;
  auto target = FollowLinks(file_, error);
  if (!target) return false;
  struct stat status {};
  if (::stat(target->c_str(), &status) == 0) {
    return MayWrite(*target) && MayWrite(FolderOf(*target), X_OK);
  }
  // Not made yet: the first folder on the way that exists must let us make the rest.
  std::string folder = FolderOf(*target);
  while (::stat(folder.c_str(), &status) != 0) {
    if (errno != ENOENT) return false;
    auto slash = folder.find_last_of('/');
    if (slash == std::string::npos) return false;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return S_ISDIR(status.st_mode) && MayWrite(folder, X_OK);
}

std::string UserRegistryDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tessary";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home != nullptr && home[0] != '\0') {
    base = home;
  } else if (const passwd* user = ::getpwuid(::getuid())) {
    base = user->pw_dir;
  }
  return base + "/.config/tessary";
}

void SetFileStoreSaveHook(void (*hook)()) {
  saveHook = hook;
}

}  // namespace platform::portable
