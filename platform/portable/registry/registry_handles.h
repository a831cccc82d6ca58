// The open registry handles, kept by the registry functions.
#pragma once

namespace platform::portable {

// Every handle but the predefined roots becomes invalid (used when the store is replaced).
void CloseAllRegistryHandles();

}  // namespace platform::portable
