// The native Linux program: the start-up of every platform, on the backends chosen here, with
// the options Linux users and the hosts of savers give it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/linux/arguments.h"
#include "app/linux/columns_override.h"
#include "app/linux/idle_runner.h"
#include "app/linux/supervisor.h"
#include "app/start_up.h"
#include "platform/portable/backends/display/wayland/idle_wayland.h"
#include "platform/portable/backends/display/wayland/monitors.h"
#include "platform/portable/backends/display/wayland/wayland_display.h"
#include "platform/portable/backends/display/x11/idle_x11.h"
#include "platform/portable/backends/display/x11/x11_display.h"
#include "platform/portable/backends/host/posix/child_processes.h"
#include "platform/portable/backends/host/posix/display_wait.h"
#include "platform/portable/backends/host/posix/posix_host.h"
#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/toolkit/gtk/gtk_toolkit.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/seams/backends.h"
#include "platform/runtime.h"
#include "settings/block_counts.h"

namespace {

namespace portable = platform::portable;
using linux_program::Arguments;

// The displays this program can run on, tried in this order unless TESSARY_DISPLAY names one:
// a Wayland session's compositor (XWayland's X server included) before an X server. A
// compositor that cannot have the saver refuses, and XWayland is not tried after it.
constexpr std::array<portable::DisplayBackend, 2> kDisplays{{
    {"wayland", portable::OpenWaylandDisplay, portable::OpenWaylandMonitors,
     portable::WaylandServerName, portable::WaylandCompositorLacks, portable::OpenWaylandIdle},
    {"x11", portable::OpenX11Display, portable::OpenX11Monitors, portable::X11ServerName, nullptr,
     portable::OpenX11Idle},
}};

constexpr int kBadArguments = 2;

int Fail(const std::string& why) {
  std::fprintf(stderr, "tessary: %s\n", why.c_str());
  return 1;
}

// The user's settings file, and what the user must be told when the file is not used.
std::unique_ptr<portable::FileStore> UserSettings(std::optional<std::string>& unused) {
  auto store = std::make_unique<portable::FileStore>(portable::UserRegistryDirectory());
  unused = portable::UnusedSettingsFileReport(*store);
  return store;
}

std::optional<std::string_view> ForcedDisplay() {
  const char* name = std::getenv("TESSARY_DISPLAY");
  if (!name || !*name) return std::nullopt;
  return name;
}

std::string DisplayName() {
  return portable::ServerName(kDisplays, ForcedDisplay());
}

int RunSetup() {
  std::string whyNot;
  std::unique_ptr<portable::Toolkit> toolkit;
  {
    portable::DisplayWait wait(DisplayName());
    toolkit = gtk_toolkit::Open(whyNot);
  }
  if (!toolkit) return Fail("cannot show the setup dialog: " + whyNot);
  portable::InstallToolkit(std::move(toolkit));
  std::optional<std::string> unused;
  portable::UseRegistryStore(UserSettings(unused));
  if (unused) {
    unused->front() = 'T';  // "the settings file ..." opens the sentence
    platform::ShowMessageBox(
        *unused + ". The dialog starts from the default, and the file is left as it is.");
  }
  MainProc::Main();
  // The dialog said it in its own words; a terminal or a log hears it once.
  if (std::optional<std::string> refused = portable::CurrentRegistryStore().SaveRefusal())
    std::fprintf(stderr, "tessary: the settings were not saved: %s\n", refused->c_str());
  return 0;
}

// On its own (no host's window, no monitor given) the saver runs once per monitor, under a
// supervisor; the display's own errors are told by the saver that runs alone when no monitors
// can be listed.
std::optional<int> SuperviseMonitors(const std::vector<std::string>& program, std::string& whyNot) {
  // The program as it was started, for the children: under a wrapper /proc/self/exe is the
  // wrapper.
  std::string file =
      portable::ProgramFile(program.empty() ? "" : program.front()).value_or("/proc/self/exe");
  std::string_view chosen;
  std::unique_ptr<portable::MonitorSource> source;
  {
    // Until the display answers an end signal ends the program at once, and a server that
    // never answers ends it with one line.
    portable::DisplayWait wait(DisplayName());
    // A compositor that cannot have the saver refuses here too, and is told once, before any
    // saver starts (a service that does not answer is waited for once).
    bool refused = false;
    source = portable::ChooseMonitorSource(kDisplays, ForcedDisplay(), chosen, whyNot, &refused);
    if (refused) return Fail(whyNot);
    // From here on the supervisor hears them, once it runs.
    if (source) portable::ChildProcesses::HoldEndSignals();
  }
  if (!source) return std::nullopt;
  std::string cannotWatch;
  std::unique_ptr<portable::ChildProcesses> processes =
      portable::ChildProcesses::Open(file, cannotWatch);
  if (!processes) return Fail(cannotWatch);
  return linux_program::Supervise(*processes, *source, chosen, program);
}

int RunSaver(const Arguments& arguments, const std::vector<std::string>& program) {
  std::string whyNot;
  std::string noMonitors;  // why the monitors could not be listed
  const char* assigned = std::getenv(linux_program::kMonitorVariable);
  auto badAssignment = [&] {
    return Fail(std::string(linux_program::kMonitorVariable) + " is \"" + assigned +
                "\", not WxH+X+Y input|draw NAME of an area on the display");
  };
  portable::DisplayRequest request;
  request.hosted = arguments.place == Arguments::Place::Host;
  request.hostWindow = arguments.windowId;
  request.trialWindow = arguments.place == Arguments::Place::TrialWindow;
  request.showFramesPerSecond = arguments.showFramesPerSecond;
  if (arguments.place == Arguments::Place::Screen) {
    if (!assigned) {
      if (std::optional<int> status = SuperviseMonitors(program, noMonitors)) return *status;
    } else if (std::optional<linux_program::Assignment> assignment =
                   linux_program::ParseAssignment(assigned)) {
      request.monitor = assignment->monitor;
      request.takesInput = assignment->takesInput;
    } else {
      return badAssignment();
    }
  }
  // A host may end the hack at once after starting it.
  if (!portable::CatchEndSignals(whyNot)) return Fail(whyNot);
  bool badHostWindow = false;
  request.badHostWindow = &badHostWindow;
  using MonitorFault = portable::DisplayRequest::MonitorFault;
  MonitorFault monitorFault = MonitorFault::NoFault;
  request.monitorFault = &monitorFault;
  std::unique_ptr<portable::Display> display;
  bool refused = false;
  {
    portable::DisplayWait wait(DisplayName());
    display = portable::ChooseDisplay(kDisplays, ForcedDisplay(), request, whyNot, &refused);
  }
  if (badHostWindow) {
    std::fprintf(stderr, "tessary: no window to draw in: %s\n", whyNot.c_str());
    return kBadArguments;
  }
  if (refused) return Fail(whyNot);
  // The supervisor takes these as the monitor gone, not as the run's failure.
  if (!display && monitorFault == MonitorFault::OffDisplay) {
    badAssignment();
    return linux_program::kMonitorGoneStatus;
  }
  if (!display && monitorFault == MonitorFault::Gone) {
    Fail(whyNot);
    return linux_program::kMonitorGoneStatus;
  }
  // What a display tried before the one that opened found is no fault of this run.
  monitorFault = MonitorFault::NoFault;
  // The trial window is an X window whatever the session: say where one can be opened.
  if (!display && request.trialWindow)
    return Fail("--window opens an X window, and there is no X display to open it on (" + whyNot +
                "); set DISPLAY to one, such as the XWayland display of a Wayland session");
  if (!display) return Fail("cannot open the display: " + whyNot);
  // Outside the wait: the host's image loader has a budget of its own, and an end signal stops it.
  display->CompleteOpening();
  // A display without a list of its monitors is covered whole, by this process alone.
  if (!noMonitors.empty())
    std::fprintf(stderr,
                 "tessary: the monitors cannot be listed (%s); one saver covers the "
                 "whole display\n",
                 noMonitors.c_str());
  // Under XScreenSaver its slider is the setting: at its default it passes no --columns, and the
  // stored setting, which the slider does not show, must not apply then.
  std::optional<int> columns = arguments.columns;
  if (!columns && display->HostHasOwnSettings())
    columns = settings::kDefaultColumns;  // the slider's default too
  portable::InstallDisplay(std::move(display));
  std::optional<std::string> unused;
  std::unique_ptr<portable::RegistryStore> store = UserSettings(unused);
  if (unused) std::fprintf(stderr, "tessary: %s; the defaults apply\n", unused->c_str());
  if (columns) store = linux_program::WithColumns(std::move(store), *columns);
  portable::UseRegistryStore(std::move(store));
  MainProc::Main();
  return monitorFault == MonitorFault::Gone ? linux_program::kMonitorGoneStatus : 0;
}

int RunWhenIdle(const Arguments& arguments, const std::vector<std::string>& program) {
  std::string whyNot;
  std::unique_ptr<portable::IdleSource> idle;
  {
    portable::DisplayWait wait(DisplayName());
    idle = portable::ChooseIdleSource(kDisplays, ForcedDisplay(), whyNot);
    if (idle) portable::ChildProcesses::HoldEndSignals();
  }
  if (!idle) return Fail("no idle time to wait for: " + whyNot);
  std::string file =
      portable::ProgramFile(program.empty() ? "" : program.front()).value_or("/proc/self/exe");
  std::string cannotWatch;
  std::unique_ptr<portable::ChildProcesses> processes =
      portable::ChildProcesses::Open(file, cannotWatch);
  if (!processes) return Fail(cannotWatch);
  return linux_program::RunWhenIdle(*processes, *idle, *arguments.idleSeconds,
                                    linux_program::WithoutIdle(program));
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments = linux_program::ParseArguments(argc, argv);
  switch (arguments.action) {
    case Arguments::Action::Help:
      std::fputs(linux_program::Usage().c_str(), stdout);
      return 0;
    case Arguments::Action::Version:
      std::printf("%s\n", linux_program::kVersionLine);
      return 0;
    case Arguments::Action::Error:
      std::fprintf(stderr, "tessary: %s\n", arguments.error.c_str());
      return kBadArguments;
    case Arguments::Action::Run:
      break;
  }
  portable::InstallHost(std::make_unique<portable::PosixHost>(arguments.startText));
  gtk_toolkit::ServeHost(*portable::CurrentPosixHost());
  // The mode comes from the arguments alone, so a start that does nothing touches no display.
  const MainProc::StartMode mode = MainProc::ModeFromArgument(platform::ArgumentText());
  if (arguments.idleSeconds && mode != MainProc::StartMode::Saver) {
    std::fprintf(stderr, "tessary: --idle runs the saver; \"%s\" does not go with it\n",
                 arguments.startText.c_str());
    return kBadArguments;
  }
  switch (mode) {
    case MainProc::StartMode::None:
      return 0;
    case MainProc::StartMode::Setup:
      return RunSetup();
    case MainProc::StartMode::Saver:
      if (arguments.idleSeconds)
        return RunWhenIdle(arguments, std::vector<std::string>(argv, argv + argc));
      return RunSaver(arguments, std::vector<std::string>(argv, argv + argc));
  }
  return 0;
}
