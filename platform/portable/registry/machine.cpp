/*
 * Gives the host name up to its first dot, or "localhost" when the system call fails.
 */
#include "platform/portable/registry/machine.h"

#include <unistd.h>

namespace platform::portable {

std::string LocalMachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string text = name;
  return text.substr(0, text.find('.'));
}

}  // namespace platform::portable
