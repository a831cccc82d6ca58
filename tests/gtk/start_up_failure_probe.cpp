// The saver's start-up failing on the native Linux host with the GTK toolkit's message boxes:
// the named call fails, the start-up shows its box and ends the program.
//   start_up_failure_probe RegisterClassExA|CreateWindowExA
#include <memory>

#include "app/start_up.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/host/posix/posix_host.h"
#include "platform/portable/backends/toolkit/gtk/gtk_toolkit.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/seams/backends.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  headless::Reset(640, 480);
  // No argument text: the host starts the saver.
  platform::portable::InstallHost(std::make_unique<platform::portable::PosixHost>(""));
  gtk_toolkit::ServeHost(*platform::portable::CurrentPosixHost());
  platform::portable::FailCall(argv[1]);
  MainProc::Main();
  return 0;  // the failure never came
}
