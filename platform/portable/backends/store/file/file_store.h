// The Linux user's registry: HKEY_CURRENT_USER in one file in the export format (registry.reg in
// the store's folder, or wherever a symbolic link of that name points, as long as every link on
// the way lies in a folder nobody else may change); the other roots live in memory for the run.
// Every save locks the folder, re-reads the file, changes it, writes a temporary file of a name no
// other save uses, flushes it and renames it over the old one, so a crash leaves the old or the new
// file, concurrent saves lose nothing, and nothing a crash leaves behind stands in a later save's
// way. A save writes the file in the format it was read in. A file the store will not use is never
// overwritten: reads treat it as absent (the defaults apply) and both reads and writes give its
// code: ERROR_BADDB (1009) when it cannot be parsed, ERROR_BAD_FILE_TYPE (222) when it is not a
// regular file (a pipe, a device), ERROR_FILE_TOO_LARGE (223) beyond its largest file, which a save
// never writes either. The user may always open their own settings with every right: a file or
// folder that cannot be written (marked read-only, on a read-only mount) is still read, and a save
// into it fails. A save into a folder of another user's, or one that others may write, is refused
// with ERROR_ACCESS_DENIED; a save makes the store's folder and the configuration folder it lies
// in, never a folder above, so a home that does not exist fails it with ERROR_PATH_NOT_FOUND (3).
// SaveRefusal() says why a save failed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/portable/backends/store/file/reg_file.h"
#include "platform/portable/backends/store/file/safe_path.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/seams/store.h"

namespace platform::portable {

inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BAD_FILE_TYPE = 222;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;
// Far beyond any settings file (a few hundred bytes; a file of many megabytes still loads).
inline constexpr std::uint64_t kLargestRegistryFile = 64 << 20;

class FileStore : public RegistryStore {
 public:
  explicit FileStore(std::string directory, std::uint64_t largestFile = kLargestRegistryFile);

  // Shows the tree the store holds for the file as it is on disk; an unchanged file is not
  // read again.
  LONG Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) override;
  LONG Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) override;
  bool Writable(std::string_view root) override;

  const std::string& FilePath() const { return file_; }

  // Why the file on disk is not used, in words a user can act on ("line 3 cannot be read"); none
  // when it is used or there is none.
  std::optional<std::string> Problem();
  // Why the last save failed, in words a user can act on.
  std::optional<std::string> SaveRefusal() const override { return saveRefusal_; }

  // What tells one version of the file from another.
  struct FileIdentity {
    std::uint64_t device, inode, size;
    std::int64_t seconds, nanoseconds;
    bool operator==(const FileIdentity&) const = default;
  };

 private:
  struct Snapshot {
    std::optional<FileIdentity> identity;  // none: there is no file
    LONG refusal = 0;                      // why the file is not used; then `file` is empty
    std::size_t failedLine = 0;            // with ERROR_BADDB: the line that could not be read
    int readError = 0;                     // the errno when the file could not be read at all
    RegFile file;
  };

  // The file as it is now: from the cache while the file is unchanged, or, under the save's lock,
  // read afresh where the save will write.
  LONG Load(std::shared_ptr<Snapshot>& snapshot, const FollowedPath* locked = nullptr);
  // The store's folder, open, made when missing.
  LONG OpenFolder(Descriptor& opened);
  // False, with the reason kept, when `folder` is not the user's own or others may write it: a
  // save there could be made to write or delete what the user did not ask for.
  bool MaySaveIn(int folder, const std::string& shown);
  LONG CheckTarget(const FollowedPath& target);
  LONG Save(const RegFile& file, const FollowedPath& target);
  LONG Refuse(LONG code, std::string why);

  std::string directory_;
  std::string file_;
  std::uint64_t largestFile_;
  std::optional<std::string> saveRefusal_;
  MemoryStore others_;
  std::shared_ptr<Snapshot> cache_;
};

// The folder of the user's store: $XDG_CONFIG_HOME/tessary, or ~/.config/tessary when that is
// not set to an absolute path.
std::string UserRegistryDirectory();

// Makes the registry's HKEY_CURRENT_USER the export file of `directory` (created on the first
// save).
void UseFileRegistry(const std::string& directory);
// One line for the user when the store's file is not used ("the settings file F cannot be used:
// line 3 cannot be read"); none when it is used or there is none.
std::optional<std::string> UnusedSettingsFileReport(FileStore& store);

// For tests: called during every save once the temporary file is written and flushed, just
// before it replaces the old file. Null: nothing is called.
void SetFileStoreSaveHook(void (*hook)());

}  // namespace platform::portable
