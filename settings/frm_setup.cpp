#include "settings/frm_setup.h"

#include <algorithm>
#include <cstdint>

#include "platform/constants.h"
#include "platform/shell.h"
#include "settings/frm_setup_form.h"
#include "settings/settings_store.h"

namespace {

constexpr const char* kBlocks = "hscrBlocks";

// The scroll bar must show a value it can hold. A count the saver would not use (below 1, or a
// value that could not be read) starts from the default, as the saver then does; one that is
// usable but outside the range (edited by hand) is brought to the nearer end.
std::int16_t StartingColumns(const settings::StoredColumns& stored) {
  if (!stored.readSucceeded || stored.value < 1)
    return static_cast<std::int16_t>(settings::kDefaultColumns);
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(stored.value, setup_form::kFewestColumns, setup_form::kMostColumns));
}

}  // namespace

void frmSetup::Show() {
  platform::DialogEvents events;
  auto handler = [this](void (frmSetup::*member)()) {
    return [this, member](platform::DialogForm& form) {
      form_ = &form;
      (this->*member)();
      form_ = nullptr;
    };
  };
  events.load = handler(&frmSetup::Form_Load);
  events.clicks["cmdOk"] = handler(&frmSetup::cmdOk_Click);
  events.clicks["cmdCancel"] = handler(&frmSetup::cmdCancel_Click);
  events.clicks["lblURL"] = handler(&frmSetup::lblURL_Click);
  // No close handler: a close from the title bar unloads the form, as Cancel does.
  platform::ShowModal(setup_form::Description(), events);
}

void frmSetup::Form_Load() {
  form_->SetScrollValue(kBlocks, StartingColumns(settings::ReadDialogColumns()));
}

void frmSetup::cmdOk_Click() {
  SaveSettings();
  form_->Unload();
}

void frmSetup::cmdCancel_Click() {
  form_->Unload();
}

void frmSetup::lblURL_Click() {
  platform::ShellExecuteA(form_->Handle(), nullptr, setup_form::kHomePage, nullptr, nullptr,
                          platform::SW_SHOWNORMAL);
}

void frmSetup::SaveSettings() {
  // The scroll bar's 16-bit value, sign-extended. A failed save is the toolkit's to tell or not;
  // the dialog closes as after a successful one.
  if (!settings::SaveColumns(std::int32_t{form_->ScrollValue(kBlocks)})) form_->SaveFailed();
}
