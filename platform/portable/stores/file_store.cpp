/*
 * Keeps the current user's registry tree in a text file and passes requests for other roots to the
 * in-memory store. Reads go through Load, which parses the file again only when its identity has
 * changed. Writes run under a lock on a separate file: Load gives the present tree, the caller's
 * function changes it, and Save swaps in a complete new file. System errors come back as registry
 * codes through CodeFor.
 */
#include "platform/portable/stores/file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  // Leaves -1 behind, so the destructor does not close the number again after it may have been
  // reused.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writable by this user, and not marked read-only by its permission bits (which even the
// superuser's store honours).
bool MayWrite(const std::string& path, int extra = 0) {
  // A file of mode 0444 fails the 0222 test even for root, whom access() alone would let through.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return (status.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK | extra) == 0;
}

int MakeFolders(const std::string& directory) {
  // For "/home/u/.config" this makes "/home", "/home/u" and then the whole path, where find gives
  // npos. EEXIST is the normal answer for folders already there.
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = directory.find('/', slash + 1);
    std::string prefix = directory.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  // write() may take only part: if 4096 of 10000 bytes go out, the next call starts at offset
  // 4096.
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

}  // namespace

FileStore::FileStore(std::string directory)
    : directory_(std::move(directory)),
      file_(directory_ + "/registry.reg"),
      lockFile_(directory_ + "/registry.lock") {}

LONG FileStore::Load(Loaded& loaded) {
  loaded = Loaded{};
  Descriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // No file yet counts as an empty registry, not a failure. The identity stays empty and the
    // cache is left alone.
    if (errno == ENOENT || errno == ENOTDIR) {
      loaded.roots = RegistryRoots{};
      return ERROR_SUCCESS;
    }
    return CodeFor(errno);
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return CodeFor(errno);
  loaded.identity = FileIdentity{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
  // The descriptor is already open, so the identity belongs to the very file that would be read. A
  // file that failed to parse is cached too, with no roots, and is not parsed again until it
  // changes.
  if (cache_ && cache_->identity == loaded.identity) {
    loaded = *cache_;
    return ERROR_SUCCESS;
  }
  std::string text;
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return CodeFor(errno);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  loaded.roots = ParseRegFile(text);
  if (loaded.roots) {
    // The file keeps no times of its own; its keys were last written when it was.
    RegistryTime written =
        RegistryTimeFromUnix(static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 10'000'000ULL +
                             static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100);
    // A lambda cannot name itself, so it is passed to itself to reach subkeys at any depth.
    auto stamp = [written](auto& self, RegistryKey& key) -> void {
      key.lastWrite = written;
      for (auto& [name, subkey] : key.subkeys) self(self, subkey);
    };
    for (auto& [name, root] : *loaded.roots) stamp(stamp, root);
  }
  cache_ = loaded;
  return ERROR_SUCCESS;
}

// Takes no lock: a save renames a whole file into place, so an open descriptor sees the old text
// or the new. The key given to `look` lives only for that call, and is empty when the file has no
// section for the user root.
LONG FileStore::Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) {
  if (!IsUserRoot(root)) return others_.Read(root, look);
  Loaded loaded;
  LONG code = Load(loaded);
  if (code != ERROR_SUCCESS) return code;
  if (!loaded.roots) return ERROR_BADDB;
  auto found = loaded.roots->find(kCurrentUserRoot);
  look(found == loaded.roots->end() ? RegistryKey{} : found->second);
  return ERROR_SUCCESS;
}

LONG FileStore::Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) {
  if (!IsUserRoot(root)) return others_.Write(root, change);
  if (!Writable(root)) return ERROR_ACCESS_DENIED;
  if (int error = MakeFolders(directory_)) return CodeFor(error);
  // The lock has its own file because each save replaces registry.reg; a lock on that would stay
  // with the replaced file. It is held until Write returns, so `change` must not write the user
  // root through a store on this folder: it would wait for itself.
  Descriptor lock(::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return CodeFor(errno);
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return CodeFor(errno);
  }
  // Under the lock, the file as it is now: another process may have saved since we looked.
  cache_.reset();
  Loaded loaded;
  LONG code = Load(loaded);
  if (code != ERROR_SUCCESS) return code;
  if (!loaded.roots) return ERROR_BADDB;
  RegistryRoots roots = std::move(*loaded.roots);
  auto user = roots.find(kCurrentUserRoot);
  if (user == roots.end()) user = roots.emplace(std::string(kCurrentUserRoot), RegistryKey{}).first;
  // Works on a copy in memory, so an error from `change` leaves the file as it was.
  code = change(user->second);
  if (code != ERROR_SUCCESS) return code;
  return Save(roots);
}

LONG FileStore::Save(const RegistryRoots& roots) {
  // In the same folder as the target, since rename() cannot cross file systems.
  std::string temporary = file_ + ".tmp";
  struct stat old {};
  bool hadFile = ::stat(file_.c_str(), &old) == 0;
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return CodeFor(errno);
  // The rename brings in a new file, so the old one's permission bits are carried over first.
  if (hadFile) ::fchmod(out.get(), old.st_mode & 07777);
  int error = WriteAll(out.get(), FormatRegFile(roots));
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  // close() can still report a failed write, so it is checked before the old file is replaced.
  if (error == 0 && ::close(out.release()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return CodeFor(error);
  }
  if (saveHook) saveHook();
  if (::rename(temporary.c_str(), file_.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return CodeFor(error);
  }
  // The rename itself must reach the disk for the new file to survive a power cut.
  Descriptor folder(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is already in place here, so a failed flush does not turn the save into an error.
  if (folder.get() >= 0) ::fsync(folder.get());
  return ERROR_SUCCESS;
}

bool FileStore::Writable(std::string_view root) {
  if (!IsUserRoot(root)) return others_.Writable(root);
  struct stat status {};
  if (::stat(file_.c_str(), &status) == 0) {
    // The folder counts too, because a save creates and renames files in it.
    return MayWrite(file_) && MayWrite(directory_, X_OK);
  }
  // Not made yet: the first folder on the way that exists must let us make the rest.
  std::string folder = directory_;
  // With only "/home/u" present, "/home/u/.config/tessary" is cut back twice and `status` ends up
  // describing "/home/u".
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
  // An empty HOME counts as unset, and the password database is asked instead.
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
