#include <new>

#include "platform/gdi.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/gdi_table.h"

namespace platform {
namespace {

// Beyond these a request is a mistake, not a picture: refuse it before allocating anything.
constexpr int kMaxSide = 1 << 15;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  using namespace portable::gdi;
  if (portable::ShouldFail("CreateCompatibleBitmap")) return HBITMAP{};
  if (!FindDc(dc)) return HBITMAP{};
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      std::int64_t(width) * height > kMaxPixels)
    return HBITMAP{};
  portable::Bitmap pixels;
  try {
    pixels = portable::Bitmap(width, height);  // black, as a new display bitmap is
  } catch (const std::bad_alloc&) {
    return HBITMAP{};
  }
  Entry* entry = nullptr;
  std::uint32_t handle = Allocate(Kind::Bitmap, entry);
  if (handle == 0) return HBITMAP{};
  entry->bitmap.pixels = std::move(pixels);
  return HBITMAP{handle};
}

}  // namespace platform
