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

std::string JoinArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 1; argv && i < argc && argv[i]; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

}  // namespace platform::portable
