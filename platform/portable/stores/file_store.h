// The Linux user's registry: HKEY_CURRENT_USER in one file in the export format (registry.reg in
// the store's folder); the other roots live in memory for the run. Every save takes an advisory
// lock, re-reads the file, changes it, writes a temporary file, flushes it and renames it over
// the old one, so a crash leaves the old or the new file and concurrent saves lose nothing. A
// file that cannot be parsed is never overwritten: reads and writes give ERROR_BADDB (1009).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/portable/stores/memory_store.h"
#include "platform/portable/stores/reg_file.h"
#include "platform/portable/stores/store.h"

namespace platform::portable {

inline constexpr LONG ERROR_BADDB = 1009;

class FileStore : public RegistryStore {
 public:
  explicit FileStore(std::string directory);

  LONG Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) override;
  LONG Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) override;
  // False when the file or its folder may not be written, or the file is marked read-only.
  bool Writable(std::string_view root) override;

  const std::string& FilePath() const { return file_; }

 private:
  struct FileIdentity {
    std::uint64_t device, inode, size;
    std::int64_t seconds, nanoseconds;
    bool operator==(const FileIdentity&) const = default;
  };
  struct Loaded {
    std::optional<FileIdentity> identity;  // none: there is no file
    std::optional<RegistryRoots> roots;    // none: the file cannot be parsed
  };

  LONG Load(Loaded& loaded);
  LONG Save(const RegistryRoots& roots);

  std::string directory_;
  std::string file_;
  std::string lockFile_;
  MemoryStore others_;
  std::optional<Loaded> cache_;
};

// The folder of the user's store: $XDG_CONFIG_HOME/tessary, or ~/.config/tessary when that is
// not set to an absolute path.
std::string UserRegistryDirectory();

// For tests: called during every save once the temporary file is written and flushed, just
// before it replaces the old file. Null: nothing is called.
void SetFileStoreSaveHook(void (*hook)());

}  // namespace platform::portable
