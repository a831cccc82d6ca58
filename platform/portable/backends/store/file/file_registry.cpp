/*
 * Installs a file-backed store as the registry, and words a store's own finding about its file as
 * one line for the user.
 */
#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/registry/registry_store.h"

namespace platform::portable {

void UseFileRegistry(const std::string& directory) {
  UseRegistryStore(std::make_unique<FileStore>(directory));
}

std::optional<std::string> UnusedSettingsFileReport(FileStore& store) {
  // Looks at the file as it is now; why a save failed is kept apart, in SaveRefusal(), and does
  // not show here.
  std::optional<std::string> problem = store.Problem();
  if (!problem) return std::nullopt;
  return "the settings file " + store.FilePath() + " cannot be used: " + *problem;
}

}  // namespace platform::portable
