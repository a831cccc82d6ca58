/*
 * Keeps the registry's store in one shared slot and hands it out from there, closing open handles
 * before each replacement.
 */
#include "platform/portable/registry/registry_store.h"

#include "platform/portable/registry/registry_handles.h"
#include "platform/portable/seams/installed.h"

namespace platform::portable {

void UseRegistryStore(std::unique_ptr<RegistryStore> store) {
  CloseAllRegistryHandles();
  Installed<RegistryStore>::Install(std::move(store));
}

RegistryStore& CurrentRegistryStore() {
  return Installed<RegistryStore>::Get();
}

}  // namespace platform::portable
