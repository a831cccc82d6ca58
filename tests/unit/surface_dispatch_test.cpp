// Drawing reaches a display's own kind of surface through the surface interface: same-kind
// operations stay the kind's own, copies between kinds go through pixels with the result of a
// memory copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/seams/backends.h"

namespace {

using namespace platform;
using portable::PixelArea;

struct Counts {
  int copies = 0, fills = 0, filledAreas = 0, reads = 0, writes = 0;
};

// Memory underneath, but a kind of its own that counts what reaches it.
class CountingSurface final : public portable::Surface {
 public:
  CountingSurface(int width, int height, Counts& counts)
      : pixels_(width, height), counts_(counts) {}
  std::int32_t Width() const override { return pixels_.Width(); }
  std::int32_t Height() const override { return pixels_.Height(); }
  // The address of this class's own static is the identity of the kind: it is the same for each
  // CountingSurface and differs from the address of any other kind's marker, whatever value it
  // holds.
  const void* Kind() const override { return &kKind; }
  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override {
    ++counts_.copies;
    // The cast is unchecked, so the caller must pass a source whose Kind() is this one; pixels of
    // another kind have to come in through WritePixels instead.
    pixels_.CopyFrom(static_cast<const CountingSurface&>(source).pixels_, from, x, y);
  }
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override {
    ++counts_.fills;
    counts_.filledAreas += int(areas.size());
    pixels_.Fill(areas, pixel);
  }
  void ReadPixels(PixelArea area, std::uint32_t* out) const override {
    ++counts_.reads;
    pixels_.ReadPixels(area, out);
  }
  void WritePixels(PixelArea area, const std::uint32_t* in) override {
    ++counts_.writes;
    pixels_.WritePixels(area, in);
  }
  std::vector<std::uint32_t> Pixels() const {
    const auto& pixels = pixels_.Pixels().pixels;
    return {pixels.begin(), pixels.end()};
  }

 private:
  static constexpr char kKind = 0;
  portable::MemorySurface pixels_;
  Counts& counts_;
};

// The headless display, except that its compatible bitmaps are counting surfaces.
class CountingDisplay final : public portable::Display {
 public:
  explicit CountingDisplay(std::unique_ptr<portable::Display> inner) : inner_(std::move(inner)) {}
  // The screen stays the inner display's surface, which is of another kind, so work on it leaves
  // the counts alone and a blit between it and a bitmap crosses kinds.
  portable::Surface& Screen() override { return inner_->Screen(); }
  std::unique_ptr<portable::Surface> MakeCompatibleSurface(std::int32_t w,
                                                           std::int32_t h) override {
    auto surface = std::make_unique<CountingSurface>(w, h, counts);
    // The caller owns the surface; the raw pointer kept here is good just as long as the bitmap
    // lives.
    made.push_back(surface.get());
    return surface;
  }
  double DpiX() const override { return inner_->DpiX(); }
  double DpiY() const override { return inner_->DpiY(); }
  COLORREF SysColor(int index) const override { return inner_->SysColor(index); }
  std::uint32_t NowMs() override { return inner_->NowMs(); }
  std::optional<portable::InputEvent> WaitForInput(std::optional<std::uint32_t> d) override {
    return inner_->WaitForInput(d);
  }
  void ChangeCursor(HCURSOR cursor) override { inner_->ChangeCursor(cursor); }
  void ScreenDrawn(PixelArea area) override { drawn.push_back(area); }

  Counts counts;
  std::vector<CountingSurface*> made;
  std::vector<PixelArea> drawn;

 private:
  std::unique_ptr<portable::Display> inner_;
};

class SurfaceDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset(8, 6);
    std::vector<COLORREF> picture(48);
    // Multiplying by i + 1 gives 48 distinct colours, none black, without a carry between bytes:
    // the last is 0x010203 * 48 = 0x306090.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = COLORREF(0x010203 * (i + 1));
    headless::SetScreenPicture(picture);
    auto counting =
        std::make_unique<CountingDisplay>(std::make_unique<headless::HeadlessDisplay>(8, 6, 96.0));
    // The picture moves with the screen the new display shows.
    portable::CurrentDisplay().Screen().ReadPixels({0, 0, 8, 6}, screenPixels_.data());
    // The read above has to come before InstallDisplay, while CurrentDisplay() is still the
    // display that was given the picture.
    counting->Screen().WritePixels({0, 0, 8, 6}, screenPixels_.data());
    display_ = counting.get();
    portable::InstallDisplay(std::move(counting));
    // Created after the install, so that the DC and the bitmaps made compatible with it belong to
    // the counting display.
    screen_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  }
  void TearDown() override { DeleteDC(screen_); }

  HDC BitmapDc(int width, int height) {
    HDC dc = CreateCompatibleDC(screen_);
    SelectObject(dc, CreateCompatibleBitmap(screen_, width, height));
    return dc;
  }

  CountingDisplay* display_ = nullptr;
  HDC screen_{};
  std::vector<std::uint32_t> screenPixels_ = std::vector<std::uint32_t>(48);
};

TEST_F(SurfaceDispatch, SameKindOperationsAreTheKindsOwn) {
  HDC a = BitmapDc(5, 4), b = BitmapDc(5, 4);
  ASSERT_EQ(display_->made.size(), 2u) << "compatible bitmaps come from the display";
  HBRUSH brush = CreateSolidBrush(0x0000FF);
  RECT all{-3, -3, 50, 50};
  EXPECT_NE(FillRect(a, &all, brush), 0);
  RECT frame{1, 1, 4, 4};
  EXPECT_NE(FrameRect(b, &frame, brush), 0);
  // From (2, 1) the 5 x 4 bitmap has room for 3 x 3 of the 10 x 10 asked for; the clipped blit
  // should still arrive as a single CopyFrom.
  EXPECT_NE(BitBlt(b, 2, 1, 10, 10, a, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(display_->counts.fills, 2);
  EXPECT_EQ(display_->counts.filledAreas, 1 + 4) << "a frame is one request of four areas";
  EXPECT_EQ(display_->counts.copies, 1);
  EXPECT_EQ(display_->counts.reads + display_->counts.writes, 0);
  EXPECT_TRUE(display_->drawn.empty()) << "nothing was drawn on the display DC";
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(brush);
}

TEST_F(SurfaceDispatch, CopiesBetweenKindsGoThroughPixelsAndMatchAMemoryCopy) {
  HDC counting = BitmapDc(6, 5);
  // The same copies between memory surfaces give the reference.
  portable::MemorySurface screenCopy(8, 6), reference(6, 5);
  screenCopy.WritePixels({0, 0, 8, 6}, screenPixels_.data());
  // Clipped by hand: starting at -1 drops one column and one row, so the source begins at (3, 2).
  // The 8 x 6 screen then has 5 columns and 4 rows left, which fit in the 6 x 5 bitmap.
  reference.CopyFrom(screenCopy, {3, 2, 5, 4}, 0, 0);  // what BitBlt(-1, -1, ...) from (2, 1) keeps

  EXPECT_NE(BitBlt(counting, -1, -1, 9, 9, screen_, 2, 1, SRCCOPY), 0);
  // The read happens on the screen's surface, which does not count; just the write into the bitmap
  // shows up.
  EXPECT_EQ(display_->counts.reads, 0);
  EXPECT_EQ(display_->counts.writes, 1);
  EXPECT_EQ(display_->counts.copies, 0);
  const auto& expected = reference.Pixels().pixels;
  // The whole surface is compared, so column 5 and row 4, which the blit does not reach, must also
  // match those of the reference.
  EXPECT_EQ(display_->made[0]->Pixels(),
            std::vector<std::uint32_t>(expected.begin(), expected.end()));

  EXPECT_NE(BitBlt(screen_, 4, 3, 6, 5, counting, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(display_->counts.reads, 1);
  ASSERT_EQ(display_->drawn.size(), 1u);
  EXPECT_EQ(display_->drawn[0].x, 4);
  // From (4, 3) the 8 x 6 screen has 4 x 3 pixels left of the 6 x 5 asked for.
  EXPECT_EQ(display_->drawn[0].width, 4) << "the screen tells only what it got";
  EXPECT_EQ(display_->drawn[0].height, 3);
  DeleteDC(counting);
}

}  // namespace
