#include "platform/portable/seams/backends.h"

#include "platform/portable/seams/installed.h"

namespace platform::portable {
namespace {

Installed<Display>& Displays() {
  static Installed<Display> display("display");
  return display;
}

Installed<Host>& Hosts() {
  static Installed<Host> host("host");
  return host;
}

}  // namespace

Display& CurrentDisplay() {
  return Displays().Get();
}

Host& CurrentHost() {
  return Hosts().Get();
}

bool DisplayOpen() {
  return Displays().Chosen();
}

void InstallDisplay(std::unique_ptr<Display> display) {
  Displays().Install(std::move(display));
}

void InstallHost(std::unique_ptr<Host> host) {
  Hosts().Install(std::move(host));
}

}  // namespace platform::portable
