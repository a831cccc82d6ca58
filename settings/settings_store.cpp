#include "settings/settings_store.h"

#include <cmath>
#include <string>

#include "platform/constants.h"
#include "platform/runtime.h"
#include "settings/cls_registry.h"

namespace settings {
namespace {

constexpr std::int32_t kCurrentUser = LongFromKey(platform::HKEY_CURRENT_USER);

bool OpenSettingsKey(clsRegistry& registry) {
  return registry.OpenKey(kCurrentUser, kSettingsKey, std::int32_t{platform::KEY_ALL_ACCESS}, "");
}

// A count as the saver's rule takes it: the number in a 4-byte REG_DWORD or in text (what
// `reg add` stores when no type is given). A value that is missing, cannot be read, or holds
// anything else is no count.
StoredCount ReadCount(clsRegistry& registry, const char* name) {
  std::int32_t type = 0, size = 0;
  if (!registry.ReadValueType(name, type, size)) return std::nullopt;
  if (type == std::int32_t{platform::REG_DWORD} && size == 4) {
    std::int32_t value = 0;
    if (registry.ReadLongValue(name, value)) return value;
  } else if (type == std::int32_t{platform::REG_SZ}) {
    std::string text;
    if (registry.ReadStringValue(name, text)) return CountInText(text);
  }
  return std::nullopt;
}

}  // namespace

BlockCounts ReadBlockCounts(const ScreenShape& screen) {
  clsRegistry registry;
  StoredCount columns, rows;
  if (OpenSettingsKey(registry)) {
    columns = ReadCount(registry, kColumnsValue);
    rows = ReadCount(registry, kRowsValue);
  }
  return UsableCounts(columns, rows, screen);
}

BlockCounts ReadBlockCounts(const common::PixelSize& screen, double widthTwips,
                            double heightTwips) {
  return ReadBlockCounts(ScreenShape{screen, widthTwips, heightTwips});
}

ScreenShape ScreenShapeOf(const common::PixelSize& screen) {
  const double perPixelX = platform::TwipsPerPixelX();
  const double perPixelY = platform::TwipsPerPixelY();
  // With one twips per pixel for both axes the screen's shape is its pixels' shape, and only the
  // shape counts. Twips rounded axis by axis can miss it by a hair: at 100.037 dots per inch
  // 1280 x 1024 comes out just under 0.8, and the floor of the rows loses one.
  // Alike within rounding: 32-bit x86 may hold one of the two in extended precision.
  if (std::abs(perPixelX - perPixelY) <= 1e-12 * std::abs(perPixelX))
    return ScreenShape{screen, double(screen.width), double(screen.height)};
  return ScreenShape{screen, screen.width * perPixelX, screen.height * perPixelY};
}

BlockCounts ReadBlockCounts(const common::PixelSize& screen) {
  return ReadBlockCounts(ScreenShapeOf(screen));
}

std::int16_t ReadDialogColumns() {
  clsRegistry registry;
  StoredCount columns;
  if (OpenSettingsKey(registry)) columns = ReadCount(registry, kColumnsValue);
  return DialogColumns(columns);
}

bool SaveColumns(std::int32_t columns) {
  clsRegistry registry;
  if (!registry.CreateKey(kSettingsKey, true, kCurrentUser)) return false;
  return registry.WriteLongValue(kColumnsValue, columns);
}

}  // namespace settings
