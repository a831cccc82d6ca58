/*
 * Owns the table of graphics objects and turns handles into entries and drawing surfaces. Ready
 * builds the stock objects on first use, and ResetGdiObjects rebuilds them on demand. Allocate and
 * Free recycle slots, while a generation number in each handle exposes stale ones. The global
 * `slots` mirrors the table for the inline Find, so each change to the list of entries must update
 * it.
 */
#include "platform/portable/gdi/gdi_objects.h"

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/seams/backends.h"

namespace platform::portable {
namespace gdi {
namespace {

struct Table {
  // Entries stay in place as the table grows.
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<Entry*> bySlot;  // what `slots` shows
  std::vector<std::uint32_t> freeSlots;
  int live = 0;
};

Table& TheTable() {
  static Table table;
  return table;
}

// The first object created after the stock ones takes slot 8 with generation 1, so its handle is
// 0x00010008.
std::uint32_t HandleOf(std::uint32_t slot, const Entry& entry) {
  return (std::uint32_t(entry.generation) << kSlotBits) | slot;
}

Entry& AddEntry(Table& table) {
  Entry& entry = *table.entries.emplace_back(std::make_unique<Entry>());
  table.bySlot.push_back(&entry);
  // push_back may move the array, so the published pointer and count are renewed after each
  // addition.
  slots = {table.bySlot.data(), std::uint32_t(table.bySlot.size())};
  return entry;
}

void AddStockBrush(Table& table, std::uint32_t rgb, bool hollow = false) {
  Entry& entry = AddEntry(table);
  entry.kind = Kind::Brush;
  entry.stock = true;
  entry.generation = 1;
  entry.brush = {hollow, rgb};
}

void BuildStock(Table& table) {
  // Cleared first, so that `slots` does not point at entries being destroyed. The additions below
  // must follow the order of StockSlot, as StockHandle uses its values as slot numbers.
  slots = {};
  table.bySlot.clear();
  table.entries.clear();
  table.freeSlots.clear();
  table.live = 0;
  AddEntry(table);  // slot 0 is never a handle
  AddStockBrush(table, 0xFFFFFF);
  AddStockBrush(table, 0xC0C0C0);
  AddStockBrush(table, 0x808080);
  AddStockBrush(table, 0x404040);
  AddStockBrush(table, 0x000000);
  AddStockBrush(table, 0, true);
  Entry& bitmap = AddEntry(table);
  bitmap.kind = Kind::Bitmap;
  bitmap.stock = true;
  bitmap.generation = 1;
  bitmap.bitmap.surface = std::make_unique<MemorySurface>(1, 1);
}

Table& Ready() {
  Table& table = TheTable();
  if (table.entries.empty()) BuildStock(table);
  return table;
}

}  // namespace

Slots slots;

Entry* FindInNewTable(std::uint32_t handle, Kind kind) {
  // This fills `slots`, so the Find below does not come back here.
  Ready();
  return Find(handle, kind);
}

Entry* FindObject(HGDIOBJ object) {
  if (Entry* bitmap = FindBitmap(object)) return bitmap;
  return FindBrush(object);
}

std::uint32_t Allocate(Kind kind, Entry*& entry) {
  Table& table = Ready();
  std::uint32_t slot;
  if (!table.freeSlots.empty()) {
    slot = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    // Slot numbers must fit in 16 bits: 65535 is the last one, and a table of 65536 entries is
    // full.
    if (table.entries.size() > kSlotMask) return 0;
    slot = std::uint32_t(table.entries.size());
    AddEntry(table);
  }
  entry = table.entries[slot].get();
  // Read before the entry is cleared. After 0xFFFF it restarts at 1, skipping 0, which would give
  // handles below 0x10000.
  std::uint16_t generation = entry->generation == 0xFFFF ? 1 : entry->generation + 1;
  *entry = Entry{};
  entry->kind = kind;
  entry->generation = generation;
  ++table.live;
  return HandleOf(slot, *entry);
}

// The handle is not checked here, so callers must first have found it live and not stock.
void Free(std::uint32_t handle) {
  Table& table = Ready();
  std::uint32_t slot = handle & kSlotMask;
  Entry& entry = *table.entries[slot];
  std::uint16_t generation = entry.generation;
  entry = Entry{};  // releases the pixels at once
  // The slot keeps its generation so that the next Allocate moves on to another one, and the old
  // handle no longer matches.
  entry.generation = generation;
  table.freeSlots.push_back(slot);
  --table.live;
}

std::uint32_t StockHandle(StockSlot slot) {
  return HandleOf(slot, *Ready().entries[slot]);
}

DcTarget TargetOf(HDC dc) {
  Entry* entry = FindDc(dc);
  if (!entry) return {};
  if (entry->dc.display) return {&CurrentDisplay().Screen(), true};
  Entry* bitmap = FindBitmap(entry->dc.bitmap);
  return {bitmap ? bitmap->bitmap.surface.get() : nullptr, false};
}

Surface* SurfaceOf(HDC dc) {
  return TargetOf(dc).surface;
}

}  // namespace gdi

int LiveGdiObjects() {
  return gdi::Ready().live;
}

void ResetGdiObjects() {
  gdi::BuildStock(gdi::TheTable());
}

}  // namespace platform::portable

namespace platform {

BOOL DeleteObject(HGDIOBJ object) {
  using namespace portable::gdi;
  Entry* entry = FindObject(object);
  if (!entry) return 0;
  // Reports success but keeps the object, since stock entries are shared and must stay in their
  // slots.
  if (entry->stock) return 1;
  // As on Windows, a bitmap cannot go while a DC still draws on it.
  if (entry->kind == Kind::Bitmap && entry->bitmap.selectedInto != HDC{}) return 0;
  Free(HandleValue(object));
  return 1;
}

}  // namespace platform
