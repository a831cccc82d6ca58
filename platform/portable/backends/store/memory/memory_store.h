// A registry that lives as long as the process: the store of the unit tests.
#pragma once

#include <map>
#include <string>

#include "platform/portable/seams/store.h"

namespace platform::portable {

class MemoryStore : public RegistryStore {
 public:
  explicit MemoryStore(bool writable = true) : writable_(writable) {}

  LONG Read(std::string_view root, const std::function<void(const RegistryKey&)>& look) override;
  LONG Write(std::string_view root, const std::function<LONG(RegistryKey&)>& change) override;
  bool Writable(std::string_view) override { return writable_; }
  // A read-only store shows its keys but refuses every change, as a store the user may not
  // write does.
  void SetWritable(bool writable) { writable_ = writable; }

  // The tree of a root, for setting up a store before it is used.
  RegistryKey& Root(std::string_view root);

 private:
  bool writable_;
  std::map<std::string, RegistryKey, std::less<>> roots_;
};

// Makes a fresh, empty memory store the registry's and gives it, so that a test can fill it or
// make it read-only.
MemoryStore& UseMemoryRegistry();

}  // namespace platform::portable
