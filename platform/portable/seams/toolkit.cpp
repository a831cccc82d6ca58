/*
 * Hands every modal form to the toolkit held by Installed<Toolkit>, so a program has to call
 * InstallToolkit before its first ShowModal.
 */
#include "platform/portable/seams/toolkit.h"

#include "platform/dialog.h"
#include "platform/portable/seams/installed.h"

namespace platform::portable {

Toolkit& CurrentToolkit() {
  return Installed<Toolkit>::Get();
}

void InstallToolkit(std::unique_ptr<Toolkit> toolkit) {
  Installed<Toolkit>::Install(std::move(toolkit));
}

}  // namespace platform::portable

namespace platform {

bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner) {
  return portable::CurrentToolkit().ShowModal(form, events, owner);
}

}  // namespace platform
