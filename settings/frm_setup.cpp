#include "settings/frm_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/constants.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "settings/frm_setup_form.h"

namespace {

constexpr const char* kBlocks = "hscrBlocks";

// Stand-in for the settings store's dialog read and write until that lands.
constexpr const char* kKeyPath = "SOFTWARE\\Merrowin\\Tessary";

struct StoredColumns {
  bool readable;
  std::int32_t value;
};

StoredColumns ReadStoredColumns() {
  platform::HKEY key{};
  if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, kKeyPath, 0, platform::KEY_ALL_ACCESS,
                              &key) != platform::ERROR_SUCCESS)
    return {true, setup_form::kDefaultColumns};
  unsigned char data[4] = {};
  platform::DWORD size = sizeof data;
  platform::LONG result = platform::RegQueryValueExA(key, "XBlocks", nullptr, nullptr, data, &size);
  platform::RegCloseKey(key);
  if (result == platform::ERROR_FILE_NOT_FOUND) return {true, setup_form::kDefaultColumns};
  std::int32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return {result == platform::ERROR_SUCCESS, value};
}

void WriteStoredColumns(std::int32_t value) {
  platform::HKEY key{};
  if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, kKeyPath, 0, nullptr,
                                platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                                nullptr, &key, nullptr) != platform::ERROR_SUCCESS)
    return;
  unsigned char data[4];
  std::memcpy(data, &value, sizeof data);
  platform::RegSetValueExA(key, "XBlocks", 0, platform::REG_DWORD, data, sizeof data);
  platform::RegCloseKey(key);
}

// The scroll bar must show a value it can hold: a stored count outside its range (edited by
// hand) is brought to the nearer end, and a read that failed starts from the default.
std::int16_t StartingColumns(const StoredColumns& stored) {
  if (!stored.readable) return setup_form::kDefaultColumns;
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
  form_->SetScrollValue(kBlocks, StartingColumns(ReadStoredColumns()));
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
  // The scroll bar's 16-bit value, sign-extended.
  WriteStoredColumns(std::int32_t{form_->ScrollValue(kBlocks)});
}
