// Chooses where the portable registry keeps its keys.
//
// The program chooses at start-up (the Linux program the user's file store, tests a memory store
// of their own) and gives the store here; the registry sees only the store's interface. Choosing
// a store closes every open handle.
#pragma once

#include <memory>

#include "platform/portable/seams/store.h"

namespace platform::portable {

void UseRegistryStore(std::unique_ptr<RegistryStore> store);

RegistryStore& CurrentRegistryStore();

}  // namespace platform::portable
