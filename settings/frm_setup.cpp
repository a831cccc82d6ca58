#include "settings/frm_setup.h"

#include <cstdint>

#include "platform/constants.h"
#include "platform/shell.h"
#include "settings/frm_setup_form.h"
#include "settings/settings_store.h"

namespace {

constexpr const char* kBlocks = "hscrBlocks";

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
  // The saver's own column count, so that Ok on an untouched dialog keeps what the saver uses.
  form_->SetScrollValue(kBlocks, settings::ReadDialogColumns());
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
