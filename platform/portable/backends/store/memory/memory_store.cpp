/*
 * Keeps a tree per root name in a map, made empty on first use even by a read, and lets callbacks
 * look at the tree itself but change only a copy of it.
 */
#include "platform/portable/backends/store/memory/memory_store.h"

#include "platform/constants.h"
#include "platform/portable/registry/registry_store.h"

namespace platform::portable {

RegistryKey& MemoryStore::Root(std::string_view root) {
  auto found = roots_.find(root);
  if (found == roots_.end()) found = roots_.emplace(std::string(root), RegistryKey{}).first;
  return found->second;
}

LONG MemoryStore::Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) {
  look(Root(root));
  return ERROR_SUCCESS;
}

LONG MemoryStore::Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) {
  if (!writable_) return ERROR_ACCESS_DENIED;
  // Edit a copy so that a change that fails half-way leaves nothing behind.
  RegistryKey edited = Root(root);
  LONG code = change(edited);
  if (code == ERROR_SUCCESS) Root(root) = std::move(edited);
  return code;
}

MemoryStore& UseMemoryRegistry() {
  auto store = std::make_unique<MemoryStore>();
  // Taken before the move leaves `store` null; the reference holds only as long as the registry
  // keeps this store.
  MemoryStore& memory = *store;
  UseRegistryStore(std::move(store));
  return memory;
}

}  // namespace platform::portable
