// The display and host the portable layer runs on, chosen by the program's entry point from its
// own tables (each held as Installed<T>).
#pragma once

#include <memory>
#include <optional>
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

// One entry of a program's table of displays.
struct DisplayBackend {
  std::string_view name;
  // The display, or null with the reason it cannot be had (for example no server to talk to).
  std::unique_ptr<Display> (*open)(const DisplayRequest& request, std::string& whyNot);
};

// The display named `forced` (a name the table must hold), or else the first of the table, in
// its order, that opens. When none opens, `whyNot` gives each one's reason.
std::unique_ptr<Display> ChooseDisplay(std::span<const DisplayBackend> table,
                                       std::optional<std::string_view> forced,
                                       const DisplayRequest& request, std::string& whyNot);

}  // namespace platform::portable
