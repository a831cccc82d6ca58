#include "app/linux/columns_override.h"

#include <string_view>

#include "common/dword_bytes.h"
#include "platform/constants.h"
#include "platform/portable/registry/registry_tree.h"
#include "settings/settings_store.h"

namespace linux_program {
namespace {

using platform::portable::RegistryKey;
using platform::portable::RegistryStore;

class ColumnsOverride final : public RegistryStore {
 public:
  ColumnsOverride(std::unique_ptr<RegistryStore> inner, int columns)
      : inner_(std::move(inner)), columns_(columns) {}

  platform::LONG Read(std::string_view root,
                      const std::function<void(const RegistryKey&)>& look) override {
    if (root != platform::portable::kCurrentUserRoot) return inner_->Read(root, look);
    RegistryKey shown;
    // A file the store will not use still gives the columns asked for, on the defaults.
    inner_->Read(root, [&](const RegistryKey& stored) { shown = stored; });
    RegistryKey* key = &shown;
    std::string_view path = settings::kSettingsKey;
    while (!path.empty()) {
      std::size_t slash = path.find('\\');
      key = &key->subkeys[std::string(path.substr(0, slash))];
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    const auto bytes = common::DwordBytes(static_cast<std::uint32_t>(columns_));
    key->values[settings::kColumnsValue] = {platform::REG_DWORD, {bytes.begin(), bytes.end()}, {}};
    key->values.erase(settings::kRowsValue);
    look(shown);
    return platform::ERROR_SUCCESS;
  }

  platform::LONG Write(std::string_view root,
                       const std::function<platform::LONG(RegistryKey&)>& change) override {
    return inner_->Write(root, change);
  }
  // The saver opens its key for all access; the given columns must reach it even from a file the
  // user may not write. A write still meets the file's own refusal.
  bool Writable(std::string_view root) override {
    return root == platform::portable::kCurrentUserRoot || inner_->Writable(root);
  }

 private:
  std::unique_ptr<RegistryStore> inner_;
  int columns_;
};

}  // namespace

std::unique_ptr<RegistryStore> WithColumns(std::unique_ptr<RegistryStore> store, int columns) {
  return std::make_unique<ColumnsOverride>(std::move(store), columns);
}

}  // namespace linux_program
