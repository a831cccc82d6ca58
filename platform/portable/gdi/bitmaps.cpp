#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/seams/backends.h"

namespace platform {
namespace {

// Beyond these a request is a mistake, not a picture: refuse it before allocating anything.
constexpr int kMaxSide = 1 << 15;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

}  // namespace

// Every DC of this layer draws in the display's format, so the display makes the bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  using namespace portable::gdi;
  if (portable::ShouldFail("CreateCompatibleBitmap")) return HBITMAP{};
  if (!FindDc(dc)) return HBITMAP{};
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      std::int64_t(width) * height > kMaxPixels)
    return HBITMAP{};
  std::unique_ptr<portable::Surface> surface =
      portable::CurrentDisplay().MakeCompatibleSurface(width, height);
  if (!surface) return HBITMAP{};
  Entry* entry = nullptr;
  std::uint32_t handle = Allocate(Kind::Bitmap, entry);
  if (handle == 0) return HBITMAP{};
  entry->bitmap.surface = std::move(surface);
  return HBITMAP{handle};
}

}  // namespace platform
