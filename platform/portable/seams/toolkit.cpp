#include "platform/portable/seams/toolkit.h"

#include "platform/dialog.h"
#include "platform/portable/seams/backends.h"

namespace platform::portable {
namespace {

std::unique_ptr<Toolkit>& Installed() {
  static std::unique_ptr<Toolkit> toolkit;
  return toolkit;
}

}  // namespace

Toolkit& CurrentToolkit() {
  if (!Installed()) MissingBackend("dialog toolkit");
  return *Installed();
}

void InstallToolkit(std::unique_ptr<Toolkit> toolkit) {
  Installed() = std::move(toolkit);
}

}  // namespace platform::portable

namespace platform {

bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner) {
  return portable::CurrentToolkit().ShowModal(form, events, owner);
}

}  // namespace platform
