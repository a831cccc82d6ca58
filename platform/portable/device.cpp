/*
 * Holds the process's one device, creating the default on first use if none was installed, and
 * joins command-line arguments.
 */
#include <utility>

#include "platform/portable/default_device.h"
#include "platform/portable/device.h"

namespace platform::portable {
namespace {

std::unique_ptr<Device>& Installed() {
  static std::unique_ptr<Device> device;
  return device;
}

}  // namespace

Device& CurrentDevice() {
  if (!Installed()) Installed() = MakeDefaultDevice();
  return *Installed();
}

// Destroys the previous device, so references from CurrentDevice end here. Installing null brings
// the default back at the next use.
void InstallDevice(std::unique_ptr<Device> device) {
  Installed() = std::move(device);
}

std::string JoinArguments(int argc, char** argv) {
  std::string joined;
  // Starts at 1 to skip the program's path.
  for (int i = 1; argv && i < argc && argv[i]; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

}  // namespace platform::portable
