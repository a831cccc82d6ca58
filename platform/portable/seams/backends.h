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
#include "platform/portable/seams/idle.h"
#include "platform/portable/seams/monitors.h"

namespace platform::portable {

Display& CurrentDisplay();
Host& CurrentHost();
void InstallDisplay(std::unique_ptr<Display> display);
void InstallHost(std::unique_ptr<Host> host);

// One entry of a program's table of displays.
struct DisplayBackend {
  std::string_view name;
  // The display, or null with the reason it cannot be had (for example no server to talk to).
  std::unique_ptr<Display> (*open)(const DisplayRequest& request, std::string& whyNot);
  // The display's monitors, or null with the reason; none: it cannot say (one saver covers the
  // whole display).
  std::unique_ptr<MonitorSource> (*openMonitors)(std::string& whyNot) = nullptr;
  // The server the environment names for this display ("wayland-1", ":0"), which the user is
  // told of while it does not answer; none when the environment names none.
  std::optional<std::string> (*server)() = nullptr;
  // Asked when opening failed: why the server that is there cannot have the saver, in a sentence
  // for the user; none when it was just not there. A refusal ends the choice, as any later
  // display would be the same session's lesser one (XWayland shows only the X clients).
  std::optional<std::string> (*refusal)() = nullptr;
  // The session's idle time as this display's server tells it; none: it cannot.
  std::unique_ptr<IdleSource> (*openIdle)(std::string& whyNot) = nullptr;
};

// The display named `forced` (a name the table must hold), or else the first of the table, in
// its order, that opens. When none opens, `whyNot` gives each one's reason; when a display's
// server refused (`refused` then true), `whyNot` is its refusal alone.
std::unique_ptr<Display> ChooseDisplay(std::span<const DisplayBackend> table,
                                       std::optional<std::string_view> forced,
                                       const DisplayRequest& request, std::string& whyNot,
                                       bool* refused = nullptr);

// The monitors of the display named `forced`, or else of the first of the table that can list
// them; `chosen` names the display they belong to. Null with each one's reason when none can,
// or with a server's refusal as ChooseDisplay gives it.
std::unique_ptr<MonitorSource> ChooseMonitorSource(std::span<const DisplayBackend> table,
                                                   std::optional<std::string_view> forced,
                                                   std::string_view& chosen, std::string& whyNot,
                                                   bool* refused = nullptr);

// The idle source of the display named `forced`, or else of the first of the table whose server
// the environment names: the session's own server, whose input the saver would end on (an X
// server behind a compositor sees only the X clients' input). Null with the reason.
std::unique_ptr<IdleSource> ChooseIdleSource(std::span<const DisplayBackend> table,
                                             std::optional<std::string_view> forced,
                                             std::string& whyNot);

// The server the display named `forced`, or else the first of the table that names one, would
// talk to: what the display wait shows. Empty when none is named.
std::string ServerName(std::span<const DisplayBackend> table,
                       std::optional<std::string_view> forced);

}  // namespace platform::portable
