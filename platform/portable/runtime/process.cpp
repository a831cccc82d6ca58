/*
 * Resets each part of the portable layer's process-wide state in turn, then drops the chosen
 * backends.
 */
#include "platform/portable/runtime/process.h"

#include "platform/portable/gdi/gdi_objects.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/runtime/random_draws.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/seams/toolkit.h"
#include "platform/portable/window/windowing.h"

namespace platform::portable {

void ResetProcess() {
  ResetWindows();
  ResetTimers();
  ResetQueue();
  ResetClasses();
  ResetCursor();
  ResetGdiObjects();
  ClearFailures();
  ResetRandomDraws();
  UseRegistryStore(nullptr);
  InstallToolkit(nullptr);
  // From here CurrentDisplay and CurrentHost stop the program until new ones are installed.
  InstallDisplay(nullptr);
  InstallHost(nullptr);
}

}  // namespace platform::portable
