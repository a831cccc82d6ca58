/*
 * Creates and deletes device contexts and selects bitmaps and brushes into them, all as entries of
 * the shared handle table. A DC draws either on the display or on a selected bitmap, and a memory
 * DC starts with the stock bitmap. The link between a memory DC and an ordinary bitmap is stored
 * on both sides, so selecting and deleting must update both.
 */
#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/runtime.h"

namespace platform {
namespace {

using namespace portable::gdi;

HDC NewDc(bool display) {
  Entry* entry = nullptr;
  std::uint32_t handle = Allocate(Kind::DeviceContext, entry);
  if (handle == 0) return HDC{};
  entry->dc.display = display;
  entry->dc.brush = HGDIOBJ{StockHandle(kWhiteBrush)};
  if (!display) entry->dc.bitmap = HGDIOBJ{StockHandle(kDefaultBitmap)};
  return HDC{handle};
}

HGDIOBJ SelectBitmap(HDC dc, Entry& context, HGDIOBJ object, Entry& bitmap) {
  if (context.dc.display) return HGDIOBJ{};  // only memory DCs hold a bitmap
  HGDIOBJ previous = context.dc.bitmap;
  // This must precede the next check, which would refuse a bitmap already selected into this same
  // DC.
  if (previous == object) return previous;
  if (!bitmap.stock && bitmap.bitmap.selectedInto != HDC{}) return HGDIOBJ{};
  if (Entry* old = FindBitmap(previous); old && !old->stock) old->bitmap.selectedInto = HDC{};
  // Stock bitmaps record no owner, because many DCs hold the same one at once.
  if (!bitmap.stock) bitmap.bitmap.selectedInto = dc;
  context.dc.bitmap = object;
  return previous;
}

}  // namespace

HDC CreateDCA(const char* driver, const char* device, const char* /*output*/,
              const void* /*initData*/) {
  if (portable::ShouldFail("CreateDCA")) return HDC{};
  // One display and no named monitors: only the whole display can be asked for.
  if (!driver || LowerCase(driver) != "display" || device) return HDC{};
  return NewDc(true);
}

HDC CreateCompatibleDC(HDC dc) {
  if (portable::ShouldFail("CreateCompatibleDC")) return HDC{};
  if (dc != HDC{} && !FindDc(dc)) return HDC{};
  return NewDc(false);
}

BOOL DeleteDC(HDC dc) {
  Entry* entry = FindDc(dc);
  if (!entry) return 0;
  // Without this the bitmap would still count as selected, and could be neither deleted nor
  // selected into another DC.
  if (Entry* bitmap = FindBitmap(entry->dc.bitmap); bitmap && !bitmap->stock)
    bitmap->bitmap.selectedInto = HDC{};
  Free(HandleValue(dc));
  return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Entry* context = FindDc(dc);
  if (!context) return HGDIOBJ{};
  if (Entry* bitmap = FindBitmap(object)) return SelectBitmap(dc, *context, object, *bitmap);
  if (FindBrush(object)) {
    HGDIOBJ previous = context->dc.brush;
    context->dc.brush = object;
    return previous;
  }
  return HGDIOBJ{};
}

}  // namespace platform
