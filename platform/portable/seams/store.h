// Where the registry keeps its keys: one tree per predefined root, looked at and changed whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/portable/registry/registry_tree.h"
#include "platform/types.h"

namespace platform::portable {

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Shows `look` the current tree of `root`. Gives 0, or the store's code when it has no tree
  // it can trust (then `look` is not called).
  virtual LONG Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) = 0;

  // Lets `change` edit the current tree of `root` and keeps the edit when `change` gives 0. Gives
  // the code of `change`, or the store's code when the edit cannot be kept.
  virtual LONG Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) = 0;

  // False when the user may look at `root` but not change it.
  virtual bool Writable(std::string_view root) = 0;

  // Why the store refused to keep an edit, in words for the user, when the reason is one its
  // codes cannot tell (a folder not to be trusted); none otherwise.
  virtual std::optional<std::string> SaveRefusal() const { return std::nullopt; }

  // What a program that never chose one is told is missing.
  static constexpr const char* kSeamName = "registry store";
};

}  // namespace platform::portable
