#include "platform/portable/seams/backends.h"

#include <cstdio>
#include <cstdlib>

namespace platform::portable {
namespace {

struct Installed {
  std::unique_ptr<Display> display;
  std::unique_ptr<Host> host;
};

Installed& Backends() {
  static Installed installed;
  return installed;
}

}  // namespace

void MissingBackend(const char* what) {
  std::fprintf(stderr, "tessary: no %s was chosen at start-up\n", what);
  std::abort();
}

Display& CurrentDisplay() {
  if (!Backends().display) MissingBackend("display");
  return *Backends().display;
}

Host& CurrentHost() {
  if (!Backends().host) MissingBackend("host");
  return *Backends().host;
}

bool DisplayOpen() {
  return Backends().display != nullptr;
}

void InstallDisplay(std::unique_ptr<Display> display) {
  Backends().display = std::move(display);
}

void InstallHost(std::unique_ptr<Host> host) {
  Backends().host = std::move(host);
}

}  // namespace platform::portable
