/*
 * Holds the current display and host, and picks backends from a table the caller passes in.
 * Displays and monitor sources share ChooseFrom, which tries the entries in table order and
 * collects their reasons, unless a name is forced or a server refuses. Idle sources and server
 * names are instead picked by what each entry's server function reports. The Choose functions hand
 * their result to the caller and install nothing, so a chosen display becomes current only through
 * InstallDisplay.
 */
#include "platform/portable/seams/backends.h"

#include "platform/portable/seams/installed.h"

namespace platform::portable {

Display& CurrentDisplay() {
  return Installed<Display>::Get();
}

Host& CurrentHost() {
  return Installed<Host>::Get();
}

void InstallDisplay(std::unique_ptr<Display> display) {
  Installed<Display>::Install(std::move(display));
}

void InstallHost(std::unique_ptr<Host> host) {
  Installed<Host>::Install(std::move(host));
}

namespace {

// The backend named `forced`, or else the first of the table, in its order, whose `open` gives
// something; `chosen` names it. With none, `whyNot` gives each one's reason.
template <typename Opened, typename Open>
Opened ChooseFrom(std::span<const DisplayBackend> table, std::optional<std::string_view> forced,
                  Open open, std::string_view& chosen, std::string& whyNot, bool* refused) {
  whyNot.clear();
  if (refused) *refused = false;
  // A server that is there but cannot have the saver ends the choice with its own sentence.
  auto refusedBy = [&](const DisplayBackend& backend) {
    // The refusal function is optional; an entry without one never ends the choice.
    std::optional<std::string> refusal = backend.refusal ? backend.refusal() : std::nullopt;
    if (refusal) {
      whyNot = *refusal;
      if (refused) *refused = true;
    }
    return refusal.has_value();
  };
  // A forced name is tried alone: when it fails to open, no other entry takes its place.
  if (forced) {
    for (const DisplayBackend& backend : table) {
      if (backend.name != *forced) continue;
      // Set before opening, so the caller has the name even when opening fails.
      chosen = backend.name;
      Opened opened = open(backend, whyNot);
      // A refusal replaces the reason that open has just written.
      if (!opened) refusedBy(backend);
      return opened;
    }
    whyNot = "there is no display named \"" + std::string(*forced) + "\" (";
    for (const DisplayBackend& backend : table) {
      // Comparing addresses finds the first entry, which gets no comma before it.
      if (&backend != table.data()) whyNot += ", ";
      whyNot += backend.name;
    }
    whyNot += ")";
    return nullptr;
  }
  std::string reasons;
  for (const DisplayBackend& backend : table) {
    std::string reason;
    // Each entry writes to a reason of its own, so an earlier failure leaves nothing in whyNot
    // when a later entry opens.
    if (Opened opened = open(backend, reason)) {
      chosen = backend.name;
      return opened;
    }
    // The refusal is already in whyNot; the reasons gathered so far are dropped.
    if (refusedBy(backend)) return nullptr;
    // Entries "a" and "b" failing with "x" and "y" give "a: x; b: y".
    if (!reasons.empty()) reasons += "; ";
    // One display alone needs no name before its reason.
    reasons += table.size() == 1 ? reason : std::string(backend.name) + ": " + reason;
  }
  whyNot = reasons;
  return nullptr;
}

}  // namespace

std::unique_ptr<Display> ChooseDisplay(std::span<const DisplayBackend> table,
                                       std::optional<std::string_view> forced,
                                       const DisplayRequest& request, std::string& whyNot,
                                       bool* refused) {
  // Needed by ChooseFrom only; the caller of ChooseDisplay is not told the name.
  std::string_view chosen;
  return ChooseFrom<std::unique_ptr<Display>>(
      table, forced,
      [&](const DisplayBackend& backend, std::string& reason) {
        return backend.open(request, reason);
      },
      chosen, whyNot, refused);
}

std::unique_ptr<MonitorSource> ChooseMonitorSource(std::span<const DisplayBackend> table,
                                                   std::optional<std::string_view> forced,
                                                   std::string_view& chosen, std::string& whyNot,
                                                   bool* refused) {
  return ChooseFrom<std::unique_ptr<MonitorSource>>(
      table, forced,
      [](const DisplayBackend& backend, std::string& reason) -> std::unique_ptr<MonitorSource> {
        // An entry that cannot list monitors counts as one that failed to open, so an unforced
        // choice goes on to the next.
        if (!backend.openMonitors) {
          reason = "cannot list its monitors";
          return nullptr;
        }
        return backend.openMonitors(reason);
      },
      chosen, whyNot, refused);
}

std::unique_ptr<IdleSource> ChooseIdleSource(std::span<const DisplayBackend> table,
                                             std::optional<std::string_view> forced,
                                             std::string& whyNot) {
  for (const DisplayBackend& backend : table) {
    // With a forced name only the name counts, even if the environment names no server for it;
    // otherwise the entry must report a server.
    if (forced ? backend.name != *forced : !(backend.server && backend.server())) continue;
    if (!backend.openIdle) {
      whyNot = std::string(backend.name) + " cannot tell the idle time";
      return nullptr;
    }
    // The first match decides: its failure is final and later entries are not asked.
    return backend.openIdle(whyNot);
  }
  whyNot = forced ? "there is no display named \"" + std::string(*forced) + "\""
                  : "no display is named (neither WAYLAND_DISPLAY nor DISPLAY is set)";
  return nullptr;
}

std::string ServerName(std::span<const DisplayBackend> table,
                       std::optional<std::string_view> forced) {
  for (const DisplayBackend& backend : table) {
    // A forced entry that reports no server ends in the empty string, as the others are skipped.
    if (forced && backend.name != *forced) continue;
    if (std::optional<std::string> server = backend.server ? backend.server() : std::nullopt)
      return *server;
  }
  return "";
}

}  // namespace platform::portable
