// The device the portable layer uses when no other was installed.
#pragma once

#include <memory>

#include "platform/portable/device.h"

namespace platform::portable {

std::unique_ptr<Device> MakeDefaultDevice();

}  // namespace platform::portable
