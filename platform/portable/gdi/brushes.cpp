#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/gdi/pixel_colour.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/seams/backends.h"

namespace platform {
namespace {

using namespace portable::gdi;

// System colour indices run from 0 to 30; a brush argument names one as index + 1.
constexpr std::uint32_t kLastSystemColourBrush = 31;

}  // namespace

namespace portable::gdi {

BrushPaint ResolveBrush(HBRUSH brush) {
  std::uint32_t value = HandleValue(brush);
  if (value >= 1 && value <= kLastSystemColourBrush)
    return {true, PixelFromColour(CurrentDisplay().SysColor(int(value) - 1))};
  Entry* entry = FindBrush(brush);
  if (!entry) return {};
  if (entry->brush.hollow) return {true, std::nullopt};
  return {true, entry->brush.pixel};
}

}  // namespace portable::gdi

HBRUSH CreateSolidBrush(COLORREF colour) {
  if (portable::ShouldFail("CreateSolidBrush")) return HBRUSH{};
  Entry* entry = nullptr;
  std::uint32_t handle = Allocate(Kind::Brush, entry);
  if (handle == 0) return HBRUSH{};
  entry->brush.pixel = portable::PixelFromColour(colour);
  return HBRUSH{handle};
}

HGDIOBJ GetStockObject(int stockObject) {
  // The stock brushes by their system numbers: white, light grey, grey, dark grey, black, null.
  if (stockObject < 0 || stockObject > 5) return HGDIOBJ{};
  return HGDIOBJ{StockHandle(StockSlot(kWhiteBrush + stockObject))};
}

}  // namespace platform
