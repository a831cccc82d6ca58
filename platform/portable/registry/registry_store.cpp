#include "platform/portable/registry/registry_store.h"

#include "platform/portable/registry/registry_handles.h"
#include "platform/portable/seams/installed.h"

namespace platform::portable {
namespace {

Installed<RegistryStore>& Stores() {
  static Installed<RegistryStore> store("registry store");
  return store;
}

}  // namespace

void UseRegistryStore(std::unique_ptr<RegistryStore> store) {
  CloseAllRegistryHandles();
  Stores().Install(std::move(store));
}

RegistryStore& CurrentRegistryStore() {
  return Stores().Get();
}

}  // namespace platform::portable
