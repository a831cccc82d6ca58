/*
 * Keeps the one current cursor of the process and makes cursor handles out of stock resource
 * numbers. A handle is the number with a fixed upper half, so it can be checked later without a
 * table of loaded cursors. The display hears only of real changes made through SetCursor; a reset
 * changes the stored cursor alone.
 */
#include <algorithm>
#include <array>

#include "platform/constants.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/window/windowing.h"
#include "platform/window.h"

namespace platform {
namespace {

// The system's own cursors, by their resource numbers.
constexpr std::array<std::uint16_t, 15> kStockCursors = {32512, 32513, 32514, 32515, 32516,
                                                         32640, 32641, 32642, 32643, 32644,
                                                         32645, 32646, 32648, 32649, 32650};
// Fills the upper 16 bits: resource 32512 (0x7F00) becomes handle 0x00017F00.
constexpr std::uint32_t kStockCursorBase = 0x00010000;

bool IsStock(std::uint16_t resource) {
  return std::ranges::find(kStockCursors, resource) != kStockCursors.end();
}

bool IsKnownCursor(HCURSOR cursor) {
  std::uint32_t value = HandleValue(cursor);
  return (value & 0xFFFF0000) == kStockCursorBase && IsStock(std::uint16_t(value & 0xFFFF));
}

HCURSOR& Current() {
  static HCURSOR current = portable::ArrowCursor();
  return current;
}

}  // namespace

namespace portable {

HCURSOR ArrowCursor() {
  return HCURSOR{kStockCursorBase | IDC_ARROW.value};
}

void ResetCursor() {
  Current() = ArrowCursor();  // as a newly opened display shows
}

}  // namespace portable

HCURSOR LoadCursorA(HINSTANCE instance, ResourceId cursor) {
  // This layer carries no cursor resources of the program's own.
  if (instance != HINSTANCE{} || !IsStock(cursor.value)) return HCURSOR{};
  return HCURSOR{kStockCursorBase | cursor.value};
}

HCURSOR SetCursor(HCURSOR cursor) {
  // The null cursor passes and is stored; an unknown handle leaves the current cursor as it was.
  if (cursor != HCURSOR{} && !IsKnownCursor(cursor)) return HCURSOR{};
  HCURSOR previous = Current();
  Current() = cursor;
  // Mouse input sets the class cursor again and again, so repeats stop here.
  if (previous != cursor) portable::CurrentDisplay().ChangeCursor(cursor);
  return previous;
}

}  // namespace platform
