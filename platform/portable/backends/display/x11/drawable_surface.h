// Surfaces that live in the X server: a pixmap made compatible with the display, and the screen.
// Between two of one kind a copy is one request that the server carries out; no pixels cross the
// connection. The screen reads from the root (all windows included) until the program's own
// window covers it, and draws on that window from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/portable/backends/display/x11/pixel_transfer.h"
#include "platform/portable/seams/surface.h"

namespace platform::portable::x11 {

// Where the screen is drawn and read: until a shown window covers it, the root (or the picture a
// host of savers left of it); then that window. On a display of several monitors the screen is
// one monitor: on the root it starts at the monitor's corner.
struct ScreenTarget {
  Window root = 0;
  Drawable source = 0;  // none: the root
  bool sourceIsWindow = true;
  Window cover = 0;
  int originX = 0;  // the screen's top-left corner on the root
  int originY = 0;
  Drawable Current() const { return cover ? cover : source ? source : root; }
  // Where the screen's pixel (0, 0) lies in Current().
  int OffsetX() const { return cover || source ? 0 : originX; }
  int OffsetY() const { return cover || source ? 0 : originY; }
  // Copies out of a window show what its child windows show.
  bool ReadsThroughWindows() const { return !cover && sourceIsWindow; }
};

class DrawableSurface;

// A copy between pixmaps that waits for the next request: when that fills the outline of exactly
// the copied area, the two go as one copy out of the source's outlined twin. Only pixmaps: what
// they hold is seen through their surfaces alone, and each of those sends it first.
struct HeldCopy {
  const DrawableSurface* source = nullptr;
  DrawableSurface* target = nullptr;
  PixelArea from;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Graphics contexts for every drawable of the screen's depth, and the one held copy of all the
// display's surfaces. Exposures are off: the server would answer every copy with an event that
// nobody reads.
struct Contexts {
  GC plain = nullptr;
  GC throughWindows = nullptr;  // for copies out of the root: what the windows on it show
  std::shared_ptr<HeldCopy> held;
};
Contexts MakeContexts(const Connection& connection);
void FreeContexts(const Connection& connection, Contexts& contexts);

class DrawableSurface final : public Surface {
 public:
  // A surface of the given kind on a pixmap (`screen` null) or on the screen.
  DrawableSurface(const void* kind, const Transfer& transfer, const Contexts& contexts,
                  std::int32_t width, std::int32_t height, Pixmap pixmap,
                  const ScreenTarget* screen);
  ~DrawableSurface() override;

  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  const void* Kind() const override { return kind_; }

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;

 private:
  Drawable Current() const { return screen_ ? screen_->Current() : pixmap_; }
  PixelArea Placed(PixelArea area) const {
    if (screen_) area.x += screen_->OffsetX(), area.y += screen_->OffsetY();
    return area;
  }
  bool ReadsRoot() const { return screen_ && screen_->ReadsThroughWindows(); }
  // Sends the held copy, if any; every request of a surface comes after it.
  void SendHeld() const;
  void Copy(const DrawableSurface& source, Drawable from, PixelArea area, std::int32_t x,
            std::int32_t y) const;
  // The held copy and then `areas` as one copy from the source's twin, where they are its block
  // and that block's outline; false when they are not, or the twin cannot be had.
  bool CopyOutlined(std::span<const PixelArea> areas, std::uint32_t pixel);
  Drawable OutlinedCell(PixelArea cell, std::span<const PixelArea> outline,
                        std::uint32_t pixel) const;
  // This surface's pixels change: its twin's cells no longer match them.
  void Changed() {
    if (!outlined_.empty()) outlined_.clear();
  }

  const void* kind_;
  Transfer transfer_;
  Contexts contexts_;
  std::int32_t width_;
  std::int32_t height_;
  Pixmap pixmap_;
  const ScreenTarget* screen_;
  // The outlined twin: this pixmap's cells, each with the outline a block copied from it was
  // given; made the first time a block is. By cell (x, y, width, height), its outline's pixel.
  mutable Pixmap twin_ = 0;
  mutable bool twinRefused_ = false;  // the server had no room: blocks go as two requests
  mutable std::unordered_map<std::uint64_t, std::uint32_t> outlined_;
};

// The kind of pixmaps, and of the screen when frames are composed in the server.
const void* ServerKind();
// The kind of the screen when frames are composed in client memory: it meets memory surfaces
// only through pixels.
const void* ClientScreenKind();

// A black pixmap surface, or null when the server has no room for it.
std::unique_ptr<Surface> MakePixmapSurface(const Transfer& transfer, const Contexts& contexts,
                                           std::int32_t width, std::int32_t height);

}  // namespace platform::portable::x11
