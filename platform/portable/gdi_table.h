// The table behind the portable graphics handles: device contexts, bitmaps and brushes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/portable/surface.h"
#include "platform/types.h"

namespace platform::portable::gdi {

enum class Kind : std::uint8_t { Free, DeviceContext, Bitmap, Brush };

struct BrushData {
  bool hollow = false;      // the null brush paints nothing
  std::uint32_t pixel = 0;  // 0x00RRGGBB
};

struct DeviceContextData {
  bool display = false;  // draws on the device's screen rather than a selected bitmap
  HGDIOBJ bitmap{};      // memory DCs only
  HGDIOBJ brush{};
};

struct BitmapData {
  std::unique_ptr<Surface> surface;  // made by the display, or memory
  HDC selectedInto{};                // a bitmap lives in at most one DC (stock bitmaps excepted)
};

struct Entry {
  Kind kind = Kind::Free;
  bool stock = false;
  std::uint16_t generation = 0;
  BrushData brush;
  DeviceContextData dc;
  BitmapData bitmap;
};

// Stock objects, present from the start and never freed.
enum StockSlot : std::uint32_t {
  kWhiteBrush = 1,
  kLightGreyBrush,
  kGreyBrush,
  kDarkGreyBrush,
  kBlackBrush,
  kNullBrush,
  kDefaultBitmap,
  kFirstFreeSlot,
};

// The live entry of that kind, or null for 0, unknown, deleted or other-kind handles.
Entry* Find(std::uint32_t handle, Kind kind);
inline Entry* FindDc(HDC dc) {
  return Find(HandleValue(dc), Kind::DeviceContext);
}
inline Entry* FindBitmap(HGDIOBJ object) {
  return Find(HandleValue(object), Kind::Bitmap);
}
inline Entry* FindBrush(HGDIOBJ object) {
  return Find(HandleValue(object), Kind::Brush);
}
// Any live object that DeleteObject and SelectObject accept (bitmaps and brushes).
Entry* FindObject(HGDIOBJ object);

// A fresh entry of that kind and its handle; 0 when the table is full.
std::uint32_t Allocate(Kind kind, Entry*& entry);
void Free(std::uint32_t handle);
std::uint32_t StockHandle(StockSlot slot);

// What a brush argument paints: a pixel, nothing (the null brush), or no value at all for a bad
// handle. Values 1 to 31 are a system colour index plus one.
struct BrushPaint {
  bool valid = false;
  std::optional<std::uint32_t> pixel;
};
BrushPaint ResolveBrush(HBRUSH brush);

// What a DC draws on: the display's screen or its selected bitmap; null for a bad handle.
Surface* SurfaceOf(HDC dc);
// True for a DC made with CreateDCA for the display.
bool IsDisplayDc(HDC dc);

}  // namespace platform::portable::gdi
