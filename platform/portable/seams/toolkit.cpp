#include "platform/portable/seams/toolkit.h"

#include "platform/dialog.h"
#include "platform/portable/seams/installed.h"

namespace platform::portable {
namespace {

Installed<Toolkit>& Toolkits() {
  static Installed<Toolkit> toolkit("dialog toolkit");
  return toolkit;
}

}  // namespace

Toolkit& CurrentToolkit() {
  return Toolkits().Get();
}

void InstallToolkit(std::unique_ptr<Toolkit> toolkit) {
  Toolkits().Install(std::move(toolkit));
}

}  // namespace platform::portable

namespace platform {

bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner) {
  return portable::CurrentToolkit().ShowModal(form, events, owner);
}

}  // namespace platform
