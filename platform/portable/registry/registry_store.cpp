#include "platform/portable/registry/registry_store.h"

#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_handles.h"
#include "platform/portable/seams/backends.h"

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
