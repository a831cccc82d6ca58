// The stored block size: where it lives, its defaults, and the counts the saver can use.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "common/dword_bytes.h"
#include "platform/constants.h"
#include "platform/portable/registry_store.h"
#include "platform/portable/stores/memory_store.h"
#include "platform/registry.h"
#include "settings/block_counts.h"
#include "settings/settings_store.h"

namespace {

using platform::DWORD;
using platform::LONG;
using Bytes = std::vector<unsigned char>;

struct Stored {
  DWORD type;
  Bytes data;
};

Stored Dword(std::int32_t value) {
  const auto bytes = common::DwordBytes(static_cast<std::uint32_t>(value));
  return {platform::REG_DWORD, Bytes(bytes.begin(), bytes.end())};
}

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override { store_ = &platform::portable::UseMemoryRegistry(); }
  void TearDown() override { platform::portable::UseMemoryRegistry(); }

  platform::HKEY MakeKey() {
    platform::HKEY key{};
    EXPECT_EQ(
        platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0, nullptr,
                                  0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        0);
    return key;
  }
  void Put(const char* name, const Stored& value) {
    platform::HKEY key = MakeKey();
    EXPECT_EQ(platform::RegSetValueExA(key, name, 0, value.type, value.data.data(),
                                       static_cast<DWORD>(value.data.size())),
              0);
    platform::RegCloseKey(key);
  }
  std::optional<std::int32_t> Read(const char* name) {
    platform::HKEY key{};
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                                platform::KEY_READ, &key) != 0) {
      return std::nullopt;
    }
    std::int32_t value = 0;
    DWORD size = sizeof value;
    LONG code = platform::RegQueryValueExA(key, name, nullptr, nullptr,
                                           reinterpret_cast<unsigned char*>(&value), &size);
    platform::RegCloseKey(key);
    if (code != 0) return std::nullopt;
    return value;
  }
  std::string ValueNames() {
    platform::HKEY key{};
    EXPECT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                                      platform::KEY_READ, &key),
              0);
    std::string names;
    for (DWORD index = 0;; ++index) {
      char name[256];
      DWORD size = sizeof name;
      if (platform::RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr)) {
        break;
      }
      names += std::string(name, size) + ";";
    }
    platform::RegCloseKey(key);
    return names;
  }

  // The counts the saver reads on a screen of this many pixels, 15 twips each.
  static settings::BlockCounts Counts(int width, int height) {
    return settings::ReadBlockCounts({width, height}, width * 15.0, height * 15.0);
  }

  platform::portable::MemoryStore* store_ = nullptr;
};

void ExpectCounts(const settings::BlockCounts& counts, int columns, int rows) {
  EXPECT_EQ(counts.columns, columns);
  EXPECT_EQ(counts.rows, rows);
}

TEST_F(SettingsStoreTest, RowsFollowTheColumnsAndTheScreensShape) {
  struct Case {
    int width, height, columns, rows;
  } cases[] = {{1024, 768, 9, 6},   {1280, 1024, 9, 7},   {1920, 1080, 9, 5}, {1024, 768, 20, 15},
               {1024, 768, 40, 30}, {1280, 1024, 40, 32}, {1920, 1080, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.columns);
    Put("XBlocks", Dword(c.columns));
    ExpectCounts(Counts(c.width, c.height), c.columns, c.rows);
  }
  // The shape is taken in twips: pixels twice as tall make the rows twice as many.
  ExpectCounts(settings::ReadBlockCounts({1024, 768}, 1024 * 15.0, 768 * 30.0), 3, 4);
}

TEST_F(SettingsStoreTest, NoKeyOrAnEmptyKeyGivesTheDefaults) {
  ExpectCounts(Counts(1024, 768), 9, 6);
  EXPECT_EQ(settings::ReadDialogColumns().value, 9);
  EXPECT_TRUE(settings::ReadDialogColumns().readSucceeded);
  EXPECT_EQ(Read("XBlocks"), std::nullopt);  // reading creates nothing

  platform::RegCloseKey(MakeKey());
  ExpectCounts(Counts(1024, 768), 9, 6);
  EXPECT_EQ(settings::ReadDialogColumns().value, 9);
}

TEST_F(SettingsStoreTest, StoredRowsOverrideTheDerivationAndSurviveASave) {
  Put("XBlocks", Dword(20));
  ExpectCounts(Counts(1024, 768), 20, 15);
  Put("YBlocks", Dword(4));
  ExpectCounts(Counts(1024, 768), 20, 4);

  EXPECT_TRUE(settings::SaveColumns(12));
  EXPECT_EQ(Read("XBlocks"), 12);
  EXPECT_EQ(Read("YBlocks"), 4);
  ExpectCounts(Counts(1024, 768), 12, 4);
}

TEST_F(SettingsStoreTest, TheFirstSaveCreatesTheKeyWithTheColumnsOnly) {
  EXPECT_TRUE(settings::SaveColumns(17));
  EXPECT_EQ(ValueNames(), "XBlocks;");
  EXPECT_EQ(Read("XBlocks"), 17);
  EXPECT_EQ(settings::ReadDialogColumns().value, 17);
}

TEST_F(SettingsStoreTest, AKeyReadableButNotWritableCountsAsAbsent) {
  Put("XBlocks", Dword(20));
  store_->SetWritable(false);
  ExpectCounts(Counts(1024, 768), 9, 6);
  EXPECT_EQ(settings::ReadDialogColumns().value, 9);
  EXPECT_FALSE(settings::SaveColumns(30));
  EXPECT_EQ(Read("XBlocks"), 20);
}

TEST_F(SettingsStoreTest, TheDialogGetsTheRawValueAndWhetherItCouldBeRead) {
  Put("XBlocks", Dword(50));
  auto stored = settings::ReadDialogColumns();
  EXPECT_TRUE(stored.readSucceeded);
  EXPECT_EQ(stored.value, 50);

  Put("XBlocks", {platform::REG_BINARY, Bytes(8, 1)});
  stored = settings::ReadDialogColumns();
  EXPECT_FALSE(stored.readSucceeded);
  EXPECT_EQ(stored.value, 0);
}

TEST(BlockCountRule, CountsAreBroughtIntoTheRangeTheGridCanUse) {
  const common::PixelSize screen{1024, 768};
  const common::PixelSize huge{40000, 40000};
  struct Case {
    std::int32_t stored;
    common::PixelSize screen;
    int columns;
  } columns[] = {{INT_MIN, screen, 9}, {-1, screen, 9},      {0, screen, 9},
                 {1, screen, 1},       {40, screen, 40},     {1024, screen, 1024},
                 {1025, screen, 1024}, {INT_MAX, screen, 9}, {32768, huge, 9},
                 {32767, huge, 32767}, {9, {4, 3}, 4},       {9, {0, 0}, 1}};
  for (const auto& c : columns) {
    EXPECT_EQ(settings::UsableColumns(c.stored, c.screen), c.columns) << c.stored;
  }
  struct RowCase {
    std::int32_t stored, derived;
    common::PixelSize screen;
    int rows;
  } rows[] = {{0, 6, screen, 6},       {-7, 6, screen, 6},    {0, 0, screen, 1},
              {0, -3, screen, 1},      {4, 6, screen, 4},     {769, 6, screen, 768},
              {0, 70000, screen, 768}, {INT_MAX, 6, huge, 6}, {32768, 0, huge, 1},
              {32767, 0, huge, 32767}};
  for (const auto& c : rows) {
    EXPECT_EQ(settings::UsableRows(c.stored, c.derived, c.screen), c.rows) << c.stored;
  }
  EXPECT_EQ(settings::DerivedRows(3000, 800, 3), 0);
  EXPECT_EQ(settings::DerivedRows(0, 800, 3), INT_MAX);
  EXPECT_EQ(settings::DerivedRows(0, 0, 3), 0);
}

TEST_F(SettingsStoreTest, UnusableStoredValuesGiveASaneGrid) {
  const Stored missing{platform::REG_NONE, {}};
  struct Case {
    const char* what;
    Stored columns;
    Stored rows;
    int width, height;
    int expectedColumns, expectedRows;
  } cases[] = {
      {"zero columns", Dword(0), missing, 1024, 768, 9, 6},
      {"negative columns", Dword(-5), missing, 1024, 768, 9, 6},
      {"beyond 16 bits", Dword(70000), missing, 1024, 768, 9, 6},
      {"more columns than pixels", Dword(2000), missing, 1024, 768, 1024, 768},
      {"eight bytes read as nothing",
       {platform::REG_BINARY, Bytes(8, 1)},
       missing,
       1024,
       768,
       9,
       6},
      {"two bytes", {platform::REG_DWORD, {20, 0}}, missing, 1024, 768, 20, 15},
      {"text read as its bytes", {platform::REG_SZ, {'2', '0', 0}}, missing, 1024, 768, 1024, 768},
      {"zero rows", Dword(20), Dword(0), 1024, 768, 20, 15},
      {"negative rows", Dword(20), Dword(-1), 1024, 768, 20, 15},
      {"more rows than pixels", Dword(20), Dword(2000), 1024, 768, 20, 768},
      {"rows beyond 16 bits", Dword(20), Dword(100000), 1024, 768, 20, 15},
      {"unreadable rows keep the columns' value",
       Dword(20),
       {platform::REG_BINARY, Bytes(8, 1)},
       1024,
       768,
       20,
       20},
      {"three columns on a very wide screen", Dword(3), missing, 3000, 800, 3, 1},
      {"a screen narrower than the default", missing, missing, 4, 3, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::portable::UseMemoryRegistry();
    platform::RegCloseKey(MakeKey());
    if (!c.columns.data.empty()) Put("XBlocks", c.columns);
    if (!c.rows.data.empty()) Put("YBlocks", c.rows);
    ExpectCounts(Counts(c.width, c.height), c.expectedColumns, c.expectedRows);
  }
}

}  // namespace
