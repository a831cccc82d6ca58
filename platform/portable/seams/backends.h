// The display and host the portable layer runs on, chosen by the program's entry point from its
// own tables (each held as Installed<T>).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/portable/seams/display.h"
#include "platform/portable/seams/host.h"

namespace platform::portable {

Display& CurrentDisplay();
Host& CurrentHost();
bool DisplayOpen();
void InstallDisplay(std::unique_ptr<Display> display);
void InstallHost(std::unique_ptr<Host> host);

// One entry of a program's table of displays, hosts, toolkits or stores.
template <class Interface>
struct Backend {
  std::string_view name;
  // The backend, or null with the reason it cannot be had (for example no display to open).
  std::unique_ptr<Interface> (*open)(std::string& whyNot);
};

template <class Interface>
std::unique_ptr<Interface> OpenBackend(std::span<const Backend<Interface>> table,
                                       std::string_view name, std::string& whyNot) {
  for (const Backend<Interface>& backend : table)
    if (backend.name == name) return backend.open(whyNot);
  whyNot = "no backend named \"" + std::string(name) + "\"";
  return nullptr;
}

}  // namespace platform::portable
