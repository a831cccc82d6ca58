/*
 * Checks that a column count given for one run replaces the stored one while the other settings
 * stay readable. The first test writes values through the registry calls, copies the user root
 * into a memory store, wraps that with WithColumns and installs the result, so the later reads
 * pass through the wrapper. The second wraps a store that fails every read and write.
 */
#include "app/linux/columns_override.h"

#include <gtest/gtest.h>

#include "common/dword_bytes.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/registry.h"
#include "settings/settings_store.h"

namespace {

using namespace platform;

// A store whose user root cannot be read, as a file the store will not use.
class UnusableStore final : public portable::RegistryStore {
 public:
  LONG Read(std::string_view, const std::function<void(const portable::RegistryKey&)>&) override {
    return 1009;
  }
  LONG Write(std::string_view, const std::function<LONG(portable::RegistryKey&)>&) override {
    return 1009;
  }
  bool Writable(std::string_view) override { return false; }
};

// Creating a key that already exists opens it, so repeated calls add values to one key. The ASSERT
// macros return from the enclosing function, which must therefore be void; a failure here leaves
// only this helper, and the test goes on.
void Store(const char* name, std::uint32_t value) {
  HKEY key{};
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settings::kSettingsKey, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  auto bytes = common::DwordBytes(value);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, bytes.data(), 4), 0);
  RegCloseKey(key);
}

TEST(ColumnsOption, TheRunSeesTheGivenColumnsAndRowsThatFollowThem) {
  headless::Reset(1280, 1024);
  Store(settings::kColumnsValue, 30);
  Store(settings::kRowsValue, 7);
  Store("Other", 5);
  auto memory = std::make_unique<portable::MemoryStore>();
  // The stored values move into a store of their own, which the option then wraps.
  portable::CurrentRegistryStore().Read("HKEY_CURRENT_USER", [&](const portable::RegistryKey& key) {
    memory->Root("HKEY_CURRENT_USER") = key;
  });
  // The root has to be filled before this line, since the move leaves memory empty.
  portable::UseRegistryStore(linux_program::WithColumns(std::move(memory), 20));
  settings::BlockCounts counts = settings::ReadBlockCounts(common::PixelSize{1280, 1024});
  EXPECT_EQ(counts.columns, 20);
  // 1280 / 20 gives blocks 64 pixels wide, and 1024 / 64 gives 16 rows.
  EXPECT_EQ(counts.rows, 16) << "rows derived from the columns, the stored 7 hidden";

  HKEY key{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settings::kSettingsKey, 0, KEY_READ, &key), 0);
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, reinterpret_cast<unsigned char*>(&value),
                             &size),
            0);
  EXPECT_EQ(value, 5u) << "every other value as stored";
  RegCloseKey(key);
}

TEST(ColumnsOption, AStoreThatCannotBeReadStillGivesTheColumns) {
  headless::Reset(1280, 1024);
  portable::UseRegistryStore(linux_program::WithColumns(std::make_unique<UnusableStore>(), 12));
  settings::BlockCounts counts = settings::ReadBlockCounts(common::PixelSize{1280, 1024});
  EXPECT_EQ(counts.columns, 12);
  // Square blocks would give 1024 * 12 / 1280 = 9.6 rows; the expected count is the whole rows
  // that fit, 9.
  EXPECT_EQ(counts.rows, 9);
}

}  // namespace
