/*
 * Backs the registry with a FileStore, on a given folder or on the one UserRegistryDirectory
 * picks.
 */
#include "platform/portable/registry_store.h"
#include "platform/portable/stores/file_store.h"

namespace platform::portable {

void UseFileRegistry(const std::string& directory) {
  UseRegistryStore(std::make_unique<FileStore>(directory));
}

void UseUserFileRegistry() {
  UseFileRegistry(UserRegistryDirectory());
}

}  // namespace platform::portable
