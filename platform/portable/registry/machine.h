// The machine the stores live on.
#pragma once

#include <string>

namespace platform::portable {

// This machine's name without its domain, as a registry connection may name it.
std::string LocalMachineName();

}  // namespace platform::portable
