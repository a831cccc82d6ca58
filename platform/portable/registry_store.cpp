/*
 * Holds the one registry store in a function-local static that starts as an empty memory store, so
 * the registry works before a store is chosen. Every switch goes through UseRegistryStore, which
 * closes open handles first.
 */
#include "platform/portable/registry_store.h"

#include "platform/portable/registry_handles.h"
#include "platform/portable/stores/file_store.h"
#include "platform/portable/stores/memory_store.h"

namespace platform::portable {
namespace {

std::unique_ptr<RegistryStore>& Store() {
  static std::unique_ptr<RegistryStore> store = std::make_unique<MemoryStore>();
  return store;
}

}  // namespace

void UseRegistryStore(std::unique_ptr<RegistryStore> store) {
  CloseAllRegistryHandles();
  Store() = std::move(store);
}

MemoryStore& UseMemoryRegistry() {
  auto store = std::make_unique<MemoryStore>();
  // Taken before the move empties the pointer; it stays valid until another store is installed.
  MemoryStore& memory = *store;
  UseRegistryStore(std::move(store));
  return memory;
}

void UseFileRegistry(const std::string& directory) {
  UseRegistryStore(std::make_unique<FileStore>(directory));
}

void UseUserFileRegistry() {
  UseFileRegistry(UserRegistryDirectory());
}

RegistryStore& CurrentRegistryStore() {
  return *Store();
}

}  // namespace platform::portable
