// The native Linux program: the start-up of every platform, on the backends chosen here.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "app/start_up.h"
#include "platform/portable/backends.h"
#include "platform/portable/hosts/posix_host.h"
#include "platform/portable/registry_store.h"
#include "platform/portable/toolkits/gtk/gtk_toolkit.h"
#include "platform/runtime.h"

namespace {

namespace portable = platform::portable;

// The displays this program can run on, by name.
constexpr std::array<portable::Backend<portable::Display>, 0> kDisplays{};
// The dialog toolkits, by name.
constexpr std::array<portable::Backend<portable::Toolkit>, 1> kToolkits{
    {{"gtk", gtk_toolkit::Open}}};

int Fail(const std::string& why) {
  std::fprintf(stderr, "tessary: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  portable::InstallHost(std::make_unique<portable::PosixHost>(argc, argv));
  gtk_toolkit::ServeHost(*portable::CurrentPosixHost());
  // The mode comes from the arguments alone, so a start that does nothing touches no display.
  MainProc::StartMode mode = MainProc::ModeFromArgument(platform::ArgumentText());
  if (mode == MainProc::StartMode::None) return 0;
  if (mode == MainProc::StartMode::Setup) {
    std::string whyNot;
    std::unique_ptr<portable::Toolkit> toolkit =
        portable::OpenBackend<portable::Toolkit>(kToolkits, "gtk", whyNot);
    if (!toolkit) return Fail("cannot show the setup dialog: " + whyNot);
    portable::InstallToolkit(std::move(toolkit));
    portable::UseUserFileRegistry();
    MainProc::Main();
    return 0;
  }

  std::string whyNot;
  std::unique_ptr<portable::Display> display =
      portable::OpenBackend<portable::Display>(kDisplays, "x11", whyNot);
  if (!display) return Fail("cannot open the display: " + whyNot);
  portable::InstallDisplay(std::move(display));
  portable::UseUserFileRegistry();
  MainProc::Main();
  return 0;
}
