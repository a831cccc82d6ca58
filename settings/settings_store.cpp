#include "settings/settings_store.h"

#include "platform/constants.h"
#include "platform/runtime.h"
#include "settings/cls_registry.h"

namespace settings {
namespace {

constexpr std::int32_t kCurrentUser = LongFromKey(platform::HKEY_CURRENT_USER);

bool OpenSettingsKey(clsRegistry& registry) {
  return registry.OpenKey(kCurrentUser, kSettingsKey, std::int32_t{platform::KEY_ALL_ACCESS}, "");
}

}  // namespace

BlockCounts ReadBlockCounts(const common::PixelSize& screen, double widthTwips,
                            double heightTwips) {
  clsRegistry registry;
  // Both reads share one variable, as the rows' read sees what the columns' read left.
  std::int32_t value = 0;
  BlockCounts counts{};
  if (OpenSettingsKey(registry)) {
    registry.ReadLongValue(kColumnsValue, value, kDefaultColumns);
    counts.columns = UsableColumns(value, screen);
    std::int32_t derived = DerivedRows(widthTwips, heightTwips, counts.columns);
    registry.ReadLongValue(kRowsValue, value, derived);
    counts.rows = UsableRows(value, derived, screen);
  } else {
    counts.columns = UsableColumns(kDefaultColumns, screen);
    std::int32_t derived = DerivedRows(widthTwips, heightTwips, counts.columns);
    counts.rows = UsableRows(derived, derived, screen);
  }
  return counts;
}

BlockCounts ReadBlockCounts(const common::PixelSize& screen) {
  return ReadBlockCounts(screen, screen.width * platform::TwipsPerPixelX(),
                         screen.height * platform::TwipsPerPixelY());
}

StoredColumns ReadDialogColumns() {
  clsRegistry registry;
  std::int32_t value = 0;
  if (!OpenSettingsKey(registry)) return {true, kDefaultColumns};
  bool read = registry.ReadLongValue(kColumnsValue, value, kDefaultColumns);
  return {read, value};
}

bool SaveColumns(std::int32_t columns) {
  clsRegistry registry;
  if (!registry.CreateKey(kSettingsKey, true, kCurrentUser)) return false;
  return registry.WriteLongValue(kColumnsValue, columns);
}

}  // namespace settings
