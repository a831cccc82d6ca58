/*
 * Keeps a copy of each shell request and answers success without opening anything.
 */
#include "platform/portable/backends/host/headless/headless_host.h"

namespace headless {

std::uint32_t HeadlessHost::OpenWithShell(const platform::portable::ShellRequest& request) {
  constexpr std::uint32_t kShellSuccess = 42;
  shellRequests_.push_back(request);
  return kShellSuccess;
}

}  // namespace headless
