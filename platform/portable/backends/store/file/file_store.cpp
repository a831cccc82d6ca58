#include "platform/portable/backends/store/file/file_store.h"

#include <dirent.h>
#include <fcntl.h>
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
#include "platform/portable/backends/store/file/safe_path.h"

namespace platform::portable {
namespace {

constexpr LONG kWriteFault = 29;   // ERROR_WRITE_FAULT
constexpr LONG kDiskFull = 112;    // ERROR_DISK_FULL
constexpr LONG kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND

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
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    default:
      return kWriteFault;
  }
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason.front() = char(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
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

// Removes the temporary files of this user's saves killed before their rename next to `file` in
// `folder`. Runs under the lock, so no save is writing one.
void RemoveLeftOvers(int folder, const std::string& file) {
  int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryOf(entry->d_name, file)) continue;
    struct stat status {};
    if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode) && status.st_uid == ::geteuid())
      ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

// A new file next to `file` in `folder` that no other save can be using, opened for writing.
int CreateTemporary(int folder, const std::string& file, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[64];
    std::snprintf(unique, sizeof unique, ".tmp-%d-%u-%ld", static_cast<int>(::getpid()), ++counter,
                  static_cast<long>(::time(nullptr)));
    name = file + unique;
    int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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

LONG FileStore::Load(std::shared_ptr<Snapshot>& snapshot, const FollowedPath* locked) {
  // An unchanged file costs one stat.
  struct stat status {};
  if (!locked && cache_ && ::stat(file_.c_str(), &status) == 0 &&
      cache_->identity == IdentityOf(status)) {
    snapshot = cache_;
    return ERROR_SUCCESS;
  }
  snapshot = std::make_shared<Snapshot>();
  // Without blocking: a pipe in the file's place must not hang the program.
  Descriptor fd(locked ? ::openat(locked->folder.get(), locked->name.c_str(),
                                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)
                       : ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
  if (Load(snapshot) != ERROR_SUCCESS) {
    if (snapshot->readError == 0) return std::nullopt;
    return "it cannot be read (" + Reason(snapshot->readError) + ")";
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
  LONG code = Load(snapshot);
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
  saveRefusal_.reset();
  // The lock is on the folder itself, so no lock file can be left behind to stand in the way.
  Descriptor lock;
  if (LONG code = OpenFolder(lock)) return code;
  if (!MaySaveIn(lock.get(), directory_)) return ERROR_ACCESS_DENIED;
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return CodeFor(errno);
  }
  FollowedPath target = FollowPath(lock.get(), directory_, "registry.reg");
  if (LONG code = CheckTarget(target)) return code;
  // Under the lock, the file as it is now: another process may have saved since we looked.
  std::shared_ptr<Snapshot> snapshot;
  LONG code = Load(snapshot, &target);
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
  return Save(edited, target);
}

LONG FileStore::Refuse(LONG code, std::string why) {
  saveRefusal_ = std::move(why);
  return code;
}

// The store makes its own folder and the configuration folder it lies in, never a home or a
// folder above one: a home that does not exist stays so.
LONG FileStore::OpenFolder(Descriptor& opened) {
  const std::string config = FolderOf(directory_);
  const std::string base = FolderOf(config);
  {
    FollowedPath above = FollowPath(-1, "", base);
    struct stat status {};
    const bool missing =
        above.folder.get() < 0
            ? above.error == ENOENT
            : ::fstatat(above.folder.get(), above.name.c_str(), &status, 0) != 0 && errno == ENOENT;
    if (missing) return Refuse(kPathNotFound, "the folder " + base + " does not exist");
  }
  for (const std::string& folder : {config, directory_}) {
    FollowedPath path = FollowPath(-1, "", folder);
    if (!path.refusedLink.empty())
      return Refuse(ERROR_ACCESS_DENIED, "the settings folder " + directory_ +
                                             " is reached through the link " + path.refusedLink +
                                             ", which other users may change");
    if (path.folder.get() < 0)
      return Refuse(CodeFor(path.error),
                    "the folder " + folder + " cannot be opened (" + Reason(path.error) + ")");
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor made(::openat(path.folder.get(), path.name.c_str(), flags));
    if (made.get() < 0 && errno == ENOENT) {
      if (::mkdirat(path.folder.get(), path.name.c_str(), 0700) != 0 && errno != EEXIST)
        return Refuse(CodeFor(errno),
                      "the folder " + folder + " cannot be made (" + Reason(errno) + ")");
      made = Descriptor(::openat(path.folder.get(), path.name.c_str(), flags));
    }
    if (made.get() < 0)
      return Refuse(CodeFor(errno),
                    "the folder " + folder + " cannot be opened (" + Reason(errno) + ")");
    if (folder == directory_) opened = std::move(made);
  }
  return ERROR_SUCCESS;
}

bool FileStore::MaySaveIn(int folder, const std::string& shown) {
  struct stat status {};
  if (::fstat(folder, &status) != 0) return true;  // the save's own calls will say what is wrong
  if (status.st_uid != ::geteuid()) {
    saveRefusal_ = "the settings folder " + shown + " belongs to another user";
  } else if (!ClosedToOthers(status)) {
    saveRefusal_ = "the settings folder " + shown + " may be written by other users";
  } else {
    return true;
  }
  return false;
}

// Where the file leads must be a folder of the user's that no one else may change, and the
// file and that folder must not be marked read-only (which even the superuser's store honours).
LONG FileStore::CheckTarget(const FollowedPath& target) {
  if (!target.refusedLink.empty())
    return Refuse(ERROR_ACCESS_DENIED, "the settings file " + file_ + " leads through the link " +
                                           target.refusedLink + ", which other users may change");
  if (target.folder.get() < 0)
    return Refuse(CodeFor(target.error), "the settings file " + file_ + " cannot be followed (" +
                                             Reason(target.error) + ")");
  if (!MaySaveIn(target.folder.get(), target.folderPath)) return ERROR_ACCESS_DENIED;
  struct stat folder {};
  if (::fstat(target.folder.get(), &folder) == 0 && (folder.st_mode & 0222) == 0)
    return Refuse(ERROR_ACCESS_DENIED,
                  "the settings folder " + target.folderPath + " is read-only");
  if (::faccessat(target.folder.get(), ".", W_OK | X_OK, 0) != 0)
    return Refuse(CodeFor(errno), "the settings folder " + target.folderPath +
                                      " cannot be written (" + Reason(errno) + ")");
  struct stat file {};
  if (::fstatat(target.folder.get(), target.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
    return ERROR_SUCCESS;  // the first save makes it
  if ((file.st_mode & 0222) == 0)
    return Refuse(ERROR_ACCESS_DENIED, "the settings file " + file_ + " is read-only");
  if (::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0)
    return Refuse(CodeFor(errno),
                  "the settings file " + file_ + " cannot be written (" + Reason(errno) + ")");
  return ERROR_SUCCESS;
}

LONG FileStore::Save(const RegFile& file, const FollowedPath& target) {
  // A file the store would refuse to read must never replace one it reads.
  std::string text = FormatRegFile(file);
  if (text.size() > largestFile_) return ERROR_FILE_TOO_LARGE;
  const int folder = target.folder.get();
  RemoveLeftOvers(folder, target.name);
  struct stat old {};
  bool hadFile = ::fstatat(folder, target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  std::string temporary;
  Descriptor out(CreateTemporary(folder, target.name, temporary));
  if (out.get() < 0)
    return Refuse(CodeFor(errno), "the settings folder " + target.folderPath +
                                      " cannot be written (" + Reason(errno) + ")");
  if (hadFile) ::fchmod(out.get(), old.st_mode & 07777);
  int error = WriteAll(out.get(), text);
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  if (error == 0 && ::close(out.release()) != 0) error = errno;
  if (error == 0 && saveHook) saveHook();
  if (error == 0 && ::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return Refuse(CodeFor(error),
                  "the settings file " + file_ + " cannot be written (" + Reason(error) + ")");
  }
  // The rename itself must reach the disk for the new file to survive a power cut.
  ::fsync(folder);
  return ERROR_SUCCESS;
}

// The user may always change their own settings; whether the file can keep a change is the
// save's to tell, with its reason.
bool FileStore::Writable(std::string_view root) {
  return IsUserRoot(root) || others_.Writable(root);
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
