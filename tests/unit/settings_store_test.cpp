// The stored block size: where it lives, its defaults, and the counts the saver can use.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/registry.h"
#include "settings/block_counts.h"
#include "settings/settings_store.h"
#include "tests/fixtures/registry_values.h"

namespace {

using fixtures::Dword;
using platform::DWORD;
using platform::LONG;
using Stored = fixtures::RegistryValue;

// Each test starts on an empty registry held in memory, and TearDown puts in another so that no
// stored count reaches a later test. The helpers call the registry functions directly instead of
// the settings code, so a mistake there cannot hide behind the same mistake here.
class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    headless::Reset(1024, 768);  // as the test program starts, through ResetProcess
    store_ = &platform::portable::UseMemoryRegistry();
  }
  void TearDown() override { platform::portable::UseMemoryRegistry(); }

  // Creates the key, or opens the one already there with its values kept, so Put can add YBlocks
  // beside an earlier XBlocks. The caller closes the handle.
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
  // Gives nullopt for a missing key, a missing value, and one longer than four bytes, which the
  // query refuses. It asks for read access only, so it still sees the stored count after
  // SetWritable(false).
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
      // Set again on each pass, because the call replaces the buffer's size with the length of the
      // name, which would otherwise be the room offered to the next name.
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
  // Only XBlocks is stored, so the rows are height * columns / width rounded down: 768 * 9 / 1024
  // = 6.75 gives 6. The last case must stay at 3 columns, since the check after the loop reads
  // that value again: 3 * 23040 / 15360 = 4.5 gives 4.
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
  EXPECT_EQ(settings::ReadDialogColumns(), 9);
  EXPECT_EQ(Read("XBlocks"), std::nullopt);  // reading creates nothing

  platform::RegCloseKey(MakeKey());
  ExpectCounts(Counts(1024, 768), 9, 6);
  EXPECT_EQ(settings::ReadDialogColumns(), 9);
}

TEST_F(SettingsStoreTest, StoredRowsOverrideTheDerivationAndSurviveASave) {
  Put("XBlocks", Dword(20));
  ExpectCounts(Counts(1024, 768), 20, 15);
  Put("YBlocks", Dword(4));
  ExpectCounts(Counts(1024, 768), 20, 4);

  EXPECT_TRUE(settings::SaveColumns(12));
  EXPECT_EQ(Read("XBlocks"), 12);
  EXPECT_EQ(Read("YBlocks"), 4);
  // Twelve columns alone would give 768 * 12 / 1024 = 9 rows, so 4 proves that the stored rows
  // still rule.
  ExpectCounts(Counts(1024, 768), 12, 4);
}

TEST_F(SettingsStoreTest, TheFirstSaveCreatesTheKeyWithTheColumnsOnly) {
  EXPECT_TRUE(settings::SaveColumns(17));
  EXPECT_EQ(ValueNames(), "XBlocks;");
  EXPECT_EQ(Read("XBlocks"), 17);
  EXPECT_EQ(settings::ReadDialogColumns(), 17);
}

TEST_F(SettingsStoreTest, AKeyReadableButNotWritableCountsAsAbsent) {
  Put("XBlocks", Dword(20));
  // From here an open that asks for write access fails while one for reading succeeds. Both
  // readers therefore fall back to 9 columns, and the 20 stored before stays.
  store_->SetWritable(false);
  ExpectCounts(Counts(1024, 768), 9, 6);
  EXPECT_EQ(settings::ReadDialogColumns(), 9);
  EXPECT_FALSE(settings::SaveColumns(30));
  EXPECT_EQ(Read("XBlocks"), 20);
}

// The limits that depend on the screen; the stored values themselves are one table in
// tests/both/block_count_table_test.cpp.
TEST(BlockCountRule, CountsFollowTheScreensSizeAndShape) {
  auto shape = [](int width, int height) {
    return settings::ScreenShape{{width, height}, width * 15.0, height * 15.0};
  };
  // 64 pixels hold 21 blocks of three, and 48 * 21 / 64 = 15.75 gives 15 rows. For 32767 columns
  // on 1024 x 768 the count falls to 81, with 60 rows and 4860 blocks; 82 would bring 61 rows and
  // 5002 blocks. On the strip 2999 columns still derive one row, while 3000 would derive two and
  // double the blocks.
  struct Case {
    const char* what;
    settings::StoredCount columns, rows;
    settings::ScreenShape screen;
    int expectedColumns, expectedRows;
  } cases[] = {
      {"tiny screen: blocks of three pixels at least", 40, std::nullopt, shape(64, 48), 21, 15},
      {"a screen of no size still has one block", 9, std::nullopt, shape(0, 0), 1, 1},
      {"narrower than the default", std::nullopt, std::nullopt, shape(4, 3), 1, 1},
      {"three columns on a very wide screen: one row", 3, std::nullopt, shape(3000, 800), 3, 1},
      {"stored rows down to three pixels", 9, 1000, shape(1024, 768), 9, 256},
      {"the block limit with the derived rows", 32767, std::nullopt, shape(1024, 768), 81, 60},
      {"the block limit on a portrait screen", 500, std::nullopt, shape(1080, 1920), 53, 94},
      {"stored rows within the block limit", 60, 200, shape(1920, 1080), 60, 83},
      {"a wide strip: one row, columns to the block limit", 32767, std::nullopt, shape(30000, 20),
       2999, 1},
      {"rows from the shape in twips", 3, std::nullopt,
       settings::ScreenShape{{1024, 768}, 1024 * 15.0, 768 * 30.0}, 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings::BlockCounts counts = settings::UsableCounts(c.columns, c.rows, c.screen);
    ExpectCounts(counts, c.expectedColumns, c.expectedRows);
    EXPECT_LE(counts.columns * counts.rows, settings::kMostBlocks);
  }
  // The dialog takes no screen: on any screen it may meet, the saver's limits lie beyond the 40
  // columns the dialog can show.
  for (const auto& screen : {shape(120, 90), shape(120, 359), shape(640, 480), shape(1080, 1920),
                             shape(3840, 2160), shape(30000, 20)}) {
    // At 120 pixels 40 columns are exactly three pixels wide, the least a block may have; a
    // narrower screen in this list would break the expectation.
    EXPECT_EQ(settings::UsableColumns(40, screen), 40)
        << screen.pixels.width << "x" << screen.pixels.height;
  }
  // The bare derivation is not held to one row: 800 * 3 / 3000 = 0.8 gives 0, which UsableCounts
  // raises to 1 in the table above. A zero width with some height gives the largest int, and zero
  // by zero gives 0.
  EXPECT_EQ(settings::DerivedRows(3000, 800, 3), 0);
  EXPECT_EQ(settings::DerivedRows(0, 800, 3), INT_MAX);
  EXPECT_EQ(settings::DerivedRows(0, 0, 3), 0);
}

// The value decides, not the notation: 20.0 and 2e1 are both 20, but 20.5 has no whole value.
// Hexadecimal and trailing letters void the whole text, and a number beyond the int range is held
// at its nearer end.
TEST(BlockCountRule, TextCountsOnlyWhenItIsAWholeNumber) {
  struct Case {
    const char* text;
    settings::StoredCount count;
  } cases[] = {{"20", 20},
               {" 20 ", 20},
               {"+7", 7},
               {"-3", -3},
               {"20.0", 20},
               {"2e1", 20},
               {"20.5", std::nullopt},
               {"abc", std::nullopt},
               {"20abc", std::nullopt},
               {"", std::nullopt},
               {"0x14", std::nullopt},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(settings::CountInText(c.text), c.count) << c.text;
}

}  // namespace
