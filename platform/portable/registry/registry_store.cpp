#include "platform/portable/registry_store.h"

#include "platform/portable/backends.h"
#include "platform/portable/registry_handles.h"
#include "platform/portable/stores/memory_store.h"

namespace platform::portable {
namespace {

std::unique_ptr<RegistryStore>& Store() {
  static std::unique_ptr<RegistryStore> store;
  return store;
}

}  // namespace

void UseRegistryStore(std::unique_ptr<RegistryStore> store) {
  CloseAllRegistryHandles();
  Store() = std::move(store);
}

MemoryStore& UseMemoryRegistry() {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore& memory = *store;
  UseRegistryStore(std::move(store));
  return memory;
}

RegistryStore& CurrentRegistryStore() {
  if (!Store()) MissingBackend("registry store");
  return *Store();
}

}  // namespace platform::portable
