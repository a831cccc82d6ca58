#include "platform/portable/process.h"

#include "platform/portable/backends.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/gdi_objects.h"
#include "platform/portable/random_draws.h"
#include "platform/portable/registry_store.h"
#include "platform/portable/toolkit.h"
#include "platform/portable/windowing.h"

namespace platform::portable {

void ResetProcess() {
  // Windows first: their procedures may still reach the display while they go.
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
  InstallDisplay(nullptr);
  InstallHost(nullptr);
}

}  // namespace platform::portable
