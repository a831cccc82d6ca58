// What the saver and the dialog make of every awkward value a user can store, through the
// registry this build has (under Wine: the system's), and that the two agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/registry.h"
#include "settings/block_counts.h"
#include "settings/settings_store.h"
#include "tests/fixtures/registry_backend.h"
#include "tests/fixtures/registry_values.h"

namespace {

using platform::DWORD;
using platform::HKEY;
using Bytes = std::vector<unsigned char>;
using fixtures::Dword;
using fixtures::Text;
using Value = fixtures::RegistryValue;

constexpr DWORD kQword = 11;  // REG_QWORD

// The settings key as it was before the test, put back after it: under Wine this is the
// prefix's real key.
class BlockCountTable : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    registry_backend::Use(GetParam());
    HKEY key{};
    hadKey_ = platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                                      platform::KEY_READ, &key) == 0;
    if (!hadKey_) return;
    for (const char* name : {settings::kColumnsValue, settings::kRowsValue}) {
      unsigned char data[64];
      DWORD size = sizeof data, type = 0;
      if (platform::RegQueryValueExA(key, name, nullptr, &type, data, &size) == 0)
        saved_.push_back({name, {type, Bytes(data, data + size)}});
    }
    platform::RegCloseKey(key);
  }

  void TearDown() override {
    Clear();
    if (hadKey_) {
      for (const auto& [name, value] : saved_) Put(name.c_str(), value);
    } else {
      platform::RegDeleteKeyA(platform::HKEY_CURRENT_USER, settings::kSettingsKey);
      // The maker's key too, unless something else lives below it.
      platform::RegDeleteKeyA(platform::HKEY_CURRENT_USER, "SOFTWARE\\Merrowin");
    }
    registry_backend::Release(GetParam());
  }

  // Leaves the key with no values at all.
  void Clear() {
    HKEY key = Key();
    for (const char* name : {settings::kColumnsValue, settings::kRowsValue})
      platform::RegDeleteValueA(key, name);
    platform::RegCloseKey(key);
  }

  void Put(const char* name, const Value& value) {
    HKEY key = Key();
    EXPECT_EQ(platform::RegSetValueExA(key, name, 0, value.type, value.data.data(),
                                       static_cast<DWORD>(value.data.size())),
              0);
    platform::RegCloseKey(key);
  }

 private:
  static HKEY Key() {
    HKEY key{};
    EXPECT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                                        nullptr, platform::REG_OPTION_NON_VOLATILE,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    return key;
  }

  bool hadKey_ = false;
  std::vector<std::pair<std::string, Value>> saved_;
};

TEST_P(BlockCountTable, EveryStoredValueGivesAUsableGridAndTheDialogShowsItsColumns) {
  // 1920 x 1080: 9 columns give 5 rows; the block limit allows 94 columns (52 rows) or, with
  // 9 columns, 360 rows of three pixels.
  const settings::ScreenShape screen{{1920, 1080}, 1920 * 15.0, 1080 * 15.0};
  struct Case {
    const char* what;
    Value value;
    int columns, rows, dialog;  // stored as XBlocks
    int rowsAlone;              // stored as YBlocks, with the default columns
  } cases[] = {
      {"0", Dword(0), 9, 5, 9, 5},
      {"negative", Dword(-5), 9, 5, 9, 5},
      {"1", Dword(1), 1, 1, 3, 1},
      {"2", Dword(2), 2, 1, 3, 2},
      {"40", Dword(40), 40, 22, 40, 40},
      {"41", Dword(41), 41, 23, 40, 41},
      {"400", Dword(400), 94, 52, 40, 360},
      {"1000", Dword(1000), 94, 52, 40, 360},
      {"32767", Dword(32767), 94, 52, 40, 360},
      {"70000", Dword(70000), 94, 52, 40, 360},
      {"0x7fffffff", Dword(0x7FFFFFFF), 94, 52, 40, 360},
      {"REG_SZ \"20\"", Text("20"), 20, 11, 20, 20},
      {"REG_SZ \"abc\"", Text("abc"), 9, 5, 9, 5},
      {"REG_BINARY of 1 byte", {platform::REG_BINARY, {20}}, 9, 5, 9, 5},
      {"REG_BINARY of 2 bytes", {platform::REG_BINARY, {20, 0}}, 9, 5, 9, 5},
      {"REG_BINARY of 8 bytes", {platform::REG_BINARY, {20, 0, 0, 0, 0, 0, 0, 0}}, 9, 5, 9, 5},
      {"REG_QWORD", {kQword, {20, 0, 0, 0, 0, 0, 0, 0}}, 9, 5, 9, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    Put(settings::kColumnsValue, c.value);
    settings::BlockCounts counts = settings::ReadBlockCounts(screen);
    EXPECT_EQ(counts.columns, c.columns);
    EXPECT_EQ(counts.rows, c.rows);
    const std::int16_t dialog = settings::ReadDialogColumns();
    EXPECT_EQ(dialog, c.dialog);
    // The dialog shows the saver's columns as near as its range allows.
    EXPECT_EQ(dialog, std::clamp(counts.columns, settings::kFewestChosenColumns,
                                 settings::kMostChosenColumns));

    Clear();
    Put(settings::kRowsValue, c.value);
    counts = settings::ReadBlockCounts(screen);
    EXPECT_EQ(counts.columns, 9) << "as YBlocks";
    EXPECT_EQ(counts.rows, c.rowsAlone) << "as YBlocks";
    EXPECT_EQ(settings::ReadDialogColumns(), 9) << "as YBlocks";
  }
}

INSTANTIATE_TEST_SUITE_P(Registries, BlockCountTable, testing::ValuesIn(registry_backend::Names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
