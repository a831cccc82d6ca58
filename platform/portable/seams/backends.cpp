#include "platform/portable/seams/backends.h"

#include "platform/portable/seams/installed.h"

namespace platform::portable {

Display& CurrentDisplay() {
  return Installed<Display>::Get();
}

Host& CurrentHost() {
  return Installed<Host>::Get();
}

bool DisplayOpen() {
  return Installed<Display>::Chosen();
}

void InstallDisplay(std::unique_ptr<Display> display) {
  Installed<Display>::Install(std::move(display));
}

void InstallHost(std::unique_ptr<Host> host) {
  Installed<Host>::Install(std::move(host));
}

std::unique_ptr<Display> ChooseDisplay(std::span<const DisplayBackend> table,
                                       std::optional<std::string_view> forced,
                                       const DisplayRequest& request, std::string& whyNot) {
  whyNot.clear();
  if (forced) {
    for (const DisplayBackend& backend : table)
      if (backend.name == *forced) return backend.open(request, whyNot);
    whyNot = "there is no display named \"" + std::string(*forced) + "\" (";
    for (const DisplayBackend& backend : table) {
      if (&backend != table.data()) whyNot += ", ";
      whyNot += backend.name;
    }
    whyNot += ")";
    return nullptr;
  }
  std::string reasons;
  for (const DisplayBackend& backend : table) {
    std::string reason;
    if (std::unique_ptr<Display> display = backend.open(request, reason)) return display;
    if (!reasons.empty()) reasons += "; ";
    // One display alone needs no name before its reason.
    reasons += table.size() == 1 ? reason : std::string(backend.name) + ": " + reason;
  }
  whyNot = reasons;
  return nullptr;
}

}  // namespace platform::portable
