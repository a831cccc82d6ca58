// The table behind the portable graphics handles: device contexts, bitmaps and brushes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/portable/seams/surface.h"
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

// A handle is the slot in the low half and the slot's generation in the high half: handles are
// never below 0x10000, so they cannot be mistaken for a system colour passed as a brush, and a
// deleted handle stays invalid after its slot is reused.
constexpr std::uint32_t kSlotBits = 16;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;

// The entries by slot as the table keeps them, for the look-up that every drawing call makes
// several times; empty until the table is first used.
struct Slots {
  Entry* const* entries = nullptr;
  std::uint32_t count = 0;
};
extern Slots slots;
Entry* FindInNewTable(std::uint32_t handle, Kind kind);

// The live entry of that kind, or null for 0, unknown, deleted or other-kind handles.
inline Entry* Find(std::uint32_t handle, Kind kind) {
  if (slots.count == 0) return FindInNewTable(handle, kind);
  std::uint32_t slot = handle & kSlotMask;
  if (handle == 0 || slot >= slots.count) return nullptr;
  Entry* entry = slots.entries[slot];
  if (entry->kind != kind || ((std::uint32_t(entry->generation) << kSlotBits) | slot) != handle)
    return nullptr;
  return entry;
}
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
// The surface and whether the DC was made with CreateDCA for the display, from one look-up:
// drawing calls need both on every call.
struct DcTarget {
  Surface* surface = nullptr;
  bool display = false;
};
DcTarget TargetOf(HDC dc);

}  // namespace platform::portable::gdi
