// A frame composed in a memory surface goes straight into the memory a screen shows from, with
// no copy between: what lands there is the frame pixel for pixel, whatever the buffer held
// before (a buffer comes back frames old), and nothing beyond the area is touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/seams/backends.h"

namespace {

using namespace platform;
using portable::MemorySurface;
using portable::PixelArea;

// Fills the buffers beforehand. The frames drawn here keep their top byte 0, so no drawn pixel can
// be mistaken for an untouched one.
constexpr std::uint32_t kStale = 0xDEADBEEF;
// The width is less than the row strides used below, 42 and 64, so mixing up width and stride
// shifts the rows and shows.
constexpr int kWidth = 37, kHeight = 77;  // three bands of rows

// A frame as the saver draws it: the whole fill, then blocks of the snapshot with outlines,
// overlapping, one past the bottom edge.
void DrawFrame(MemorySurface& work, const MemorySurface& snapshot) {
  const PixelArea all{0, 0, kWidth, kHeight};
  work.Fill({&all, 1}, 0x00336699);
  // The second block covers part of the first, x 10 to 13 and y 25 to 32, and the fourth lies
  // within the third. Drawing them in another order would give another picture.
  const PixelArea blocks[] = {{2, 3, 12, 30}, {10, 25, 20, 20}, {0, 60, 37, 17}, {30, 70, 7, 7}};
  int home = 0;
  for (const PixelArea& b : blocks) {
    // The source corner moves one pixel right and down with each block, so a block copied from
    // another's source shows.
    work.CopyFrom(snapshot, {home, home, b.width, b.height}, b.x, b.y);
    // The side strips start one row down and are two rows shorter, so the four strips meet at the
    // corners without overlapping. A block 7 high has sides of 5.
    const PixelArea outline[] = {{b.x, b.y, b.width, 1},
                                 {b.x, b.y + b.height - 1, b.width, 1},
                                 {b.x, b.y + 1, 1, b.height - 2},
                                 {b.x + b.width - 1, b.y + 1, 1, b.height - 2}};
    work.Fill(outline, 0);
    home += 1;
  }
}

std::unique_ptr<MemorySurface> Snapshot() {
  auto snapshot = std::make_unique<MemorySurface>(kWidth, kHeight);
  std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
  // The multiplication scatters neighbouring indices, so a copy that is off by one pixel or row
  // does not match by chance. The cast keeps the low 32 bits and the shift then clears the top
  // byte.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 2654435761u) >> 8;
  snapshot->WritePixels({0, 0, kWidth, kHeight}, pixels.data());
  return snapshot;
}

TEST(PresentedFrame, TheRecordDrawnIntoOtherMemoryIsTheFrameAndStaysTheSurfaces) {
  auto snapshot = Snapshot();
  // Read in the ordinary way and never drawn into other memory, so it can judge the surfaces that
  // are.
  MemorySurface reference(kWidth, kHeight);
  DrawFrame(reference, *snapshot);
  const auto& expected = reference.Pixels();

  // Whole; rows across a band's edge; the last row alone; part of the rows (no record there).
  const PixelArea areas[] = {
      {0, 0, kWidth, kHeight}, {0, 20, kWidth, 30}, {0, 76, kWidth, 1}, {3, 10, 10, 40}};
  for (const PixelArea& area : areas) {
    // A new surface for each area, so that `DrawInto` meets a record that has not been read or
    // drawn before.
    MemorySurface work(kWidth, kHeight);
    DrawFrame(work, *snapshot);
    const std::size_t stride = kWidth + 5;
    // 42 pixels a row and 78 rows: the area's 37 by 77 at most, five columns of margin at the
    // right and one row above.
    std::vector<std::uint32_t> shown(stride * (kHeight + 1), kStale);
    work.DrawInto(area, shown.data() + stride, stride);  // a row of margin above
    // Row -1 is the margin above, hence the `y + 1` in the index below.
    for (int y = -1; y < kHeight; ++y)
      for (int x = 0; x < int(stride); ++x) {
        const std::uint32_t got = shown[std::size_t(y + 1) * stride + std::size_t(x)];
        // `shown` from its second row is the area, from its first pixel.
        const bool inside = x < area.width && y >= 0 && y < area.height;
        // The area's corner lands at the start of the target, not at its own place in the frame.
        // For the area at 3, 10 the first pixel shown is the frame's pixel 10 * 37 + 3 = 373.
        const std::uint32_t want =
            inside ? expected.pixels[std::size_t(area.y + y) * kWidth + std::size_t(area.x + x)]
                   : kStale;
        ASSERT_EQ(got, want) << "area " << area.x << "," << area.y << " " << area.width << "x"
                             << area.height << " at " << x << "," << y;
      }
    // Compares the whole surface, not just the area drawn: drawing into other memory must not use
    // up the record or leave the surface's own pixels behind.
    const auto& after = work.Pixels().pixels;
    EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.pixels.begin()))
        << "the surface still reads as the frame";
  }
}

TEST(PresentedFrame, BitmapsStartBlackOnAPageOfTheirOwn) {
  // 1001 by 3 pixels take 12012 bytes, a little under three pages of 4096, so the start is page
  // aligned though the size is no multiple of a page.
  std::unique_ptr<portable::Surface> surface = portable::MakeMemorySurface(1001, 3);
  ASSERT_TRUE(surface);
  const auto& pixels = portable::AsMemory(surface.get())->Pixels().pixels;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels.data()) % 4096, 0u);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; }));
}

// A screen shown from buffers that take turns, as a compositor's are, each left as it was.
class TurnsScreen final : public portable::Surface {
 public:
  // Both buffers start stale, margins included, so whatever a frame fails to write can be seen.
  TurnsScreen(int width, int height)
      : width_(width), height_(height), buffers_(2, std::vector<std::uint32_t>(Size(), kStale)) {}
  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  const void* Kind() const override { return &kKind; }
  // This and `Fill` drop what they are given. A frame sent by either way would leave the buffer as
  // it was and fail the comparison.
  void CopyFrom(const Surface&, PixelArea, std::int32_t, std::int32_t) override {}
  void Fill(std::span<const PixelArea>, std::uint32_t) override {}
  // Packs the area without gaps: the target's row length is the area's width, not the buffer's
  // stride.
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override {
    for (int j = 0; j < area.height; ++j)
      for (int i = 0; i < area.width; ++i)
        pixels[j * area.width + i] = Shown()[Index(area.x + i, area.y + j)];
  }
  // Counts and stores nothing. The test wants this to stay 0, as a call would mean the frame was
  // copied on its way.
  void WritePixels(PixelArea, const std::uint32_t*) override { ++writes; }
  // Each call moves on to the other buffer, and that one counts as shown from then on. It must
  // therefore be asked for once a frame: a second call would send the rest of the frame to the
  // wrong buffer. The caller gets the old contents as they are.
  std::uint32_t* PixelsToWrite(PixelArea area, std::size_t& stride) override {
    current_ = (current_ + 1) % 2;
    stride = kStride;
    return buffers_[current_].data() + Index(area.x, area.y);
  }
  // The frame shown last, without the margin at the end of each row.
  std::vector<std::uint32_t> Frame() const {
    std::vector<std::uint32_t> frame;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) frame.push_back(Shown()[Index(x, y)]);
    return frame;
  }
  // Looks at columns 37 to 63 of both buffers, where a writer that took the stride for the width
  // would leave pixels.
  bool MarginsUntouched() const {
    for (const auto& buffer : buffers_)
      for (int y = 0; y < height_; ++y)
        for (std::size_t x = std::size_t(width_); x < kStride; ++x)
          if (buffer[Index(0, y) + x] != kStale) return false;
    return true;
  }
  int writes = 0;

 private:
  // The address is what identifies this kind of surface, and the value is never read.
  static constexpr char kKind = 0;
  static constexpr std::size_t kStride = 64;
  std::size_t Size() const { return kStride * std::size_t(height_); }
  std::size_t Index(int x, int y) const { return std::size_t(y) * kStride + std::size_t(x); }
  const std::vector<std::uint32_t>& Shown() const { return buffers_[current_]; }
  // `height_` has to be declared before `buffers_`: members are initialised in this order and
  // `Size()` reads it to size the buffers.
  int width_, height_;
  std::vector<std::vector<std::uint32_t>> buffers_;
  // Starts at 1, so that the first frame goes to buffer 0.
  int current_ = 1;
};

// A display whose screen is the one with turns while its compatible bitmaps are ordinary memory
// surfaces, so frames are composed as usual and just the last step is under test.
class TurnsDisplay final : public portable::Display {
 public:
  TurnsDisplay() : inner_(kWidth, kHeight, 96.0), screen_(kWidth, kHeight) {}
  portable::Surface& Screen() override { return screen_; }
  std::unique_ptr<portable::Surface> MakeCompatibleSurface(std::int32_t w,
                                                           std::int32_t h) override {
    return portable::MakeMemorySurface(w, h);
  }
  double DpiX() const override { return 96.0; }
  double DpiY() const override { return 96.0; }
  COLORREF SysColor(int index) const override { return inner_.SysColor(index); }
  std::uint32_t NowMs() override { return 0; }
  std::optional<portable::InputEvent> WaitForInput(std::optional<std::uint32_t>) override {
    return std::nullopt;
  }
  void ChangeCursor(HCURSOR) override {}
  TurnsScreen& Turns() { return screen_; }

 private:
  headless::HeadlessDisplay inner_;
  TurnsScreen screen_;
};

TEST(PresentedFrame, EveryFrameReachesTheBufferWholeThoughTheBufferIsFramesOld) {
  headless::Reset(kWidth, kHeight);
  auto owned = std::make_unique<TurnsDisplay>();
  // Taken before ownership moves to the platform layer, and valid as long as this display stays
  // installed.
  TurnsDisplay& display = *owned;
  portable::InstallDisplay(std::move(owned));
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC snapshot = CreateCompatibleDC(screen), work = CreateCompatibleDC(screen);
  SelectObject(snapshot, CreateCompatibleBitmap(screen, kWidth, kHeight));
  SelectObject(work, CreateCompatibleBitmap(screen, kWidth, kHeight));
  std::vector<std::uint32_t> picture(std::size_t(kWidth) * kHeight);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint32_t(i * 40503u);
  portable::gdi::SurfaceOf(snapshot)->WritePixels({0, 0, kWidth, kHeight}, picture.data());
  HBRUSH background = CreateSolidBrush(0x00996633);
  // Two buffers over four frames: frames 2 and 3 land on what frames 0 and 1 left. The block moves
  // by 3 and 5 each time, so a piece of the older frame would stick out beside it.
  for (int frame = 0; frame < 4; ++frame) {
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(work, &all, background);
    const RECT block{frame * 3, frame * 5, frame * 3 + 15, frame * 5 + 20};
    BitBlt(work, block.left, block.top, 15, 20, snapshot, 4, 4, SRCCOPY);
    FrameRect(work, &block, HBRUSH(GetStockObject(BLACK_BRUSH)));
    // The step that presents the frame. All drawing before it stays in the work bitmap.
    BitBlt(screen, 0, 0, kWidth, kHeight, work, 0, 0, SRCCOPY);
    const auto& composed = portable::AsMemory(portable::gdi::SurfaceOf(work))->Pixels().pixels;
    ASSERT_EQ(display.Turns().Frame(), std::vector<std::uint32_t>(composed.begin(), composed.end()))
        << "frame " << frame;
  }
  EXPECT_EQ(display.Turns().writes, 0) << "no copy of the frame on the way";
  EXPECT_TRUE(display.Turns().MarginsUntouched());
  DeleteObject(background);
  DeleteDC(work);
  DeleteDC(snapshot);
  DeleteDC(screen);
}

TEST(WaylandBuffers, AFrameGoesIntoABufferTheCompositorDoesNotHoldAndNeverAFourth) {
  using platform::portable::wayland::BufferChoice;
  using platform::portable::wayland::ChooseBuffer;
  using platform::portable::wayland::NextBuffer;
  struct Case {
    // Says for each buffer whether the compositor still holds it. `latest` is the index of the
    // frame shown last, and in the first case it lies past the list.
    std::vector<bool> busy;
    std::size_t latest;
    BufferChoice choice;
    bool mayLetGo = true;
  };
  // With three buffers, the third is let go when it and another are both free, as in false, true,
  // false. If it is the one free buffer it is used, as in true, true, false, and when letting go
  // is not allowed a free one is used instead.
  const Case cases[] = {
      {{false, false}, 2, {NextBuffer::Use, 0}},
      {{true, false}, 0, {NextBuffer::Use, 1}},
      {{false, true}, 1, {NextBuffer::Use, 0}},
      {{true, true}, 1, {NextBuffer::Add}},  // both held: a third
      {{true, true, false}, 1, {NextBuffer::Use, 2}},
      {{true, true, true}, 2, {NextBuffer::Wait}},  // all held: wait for a release
      {{true, false, true}, 2, {NextBuffer::Use, 1}},
      {{false, true, false}, 1, {NextBuffer::LetGo, 2}},  // the third no longer needed
      {{false, false, false}, 0, {NextBuffer::LetGo, 2}},
      {{false, true, false}, 1, {NextBuffer::Use, 0}, false},  // kept a while after it was needed
      {{false, true, true}, 0, {NextBuffer::Use, 0}},  // the latest, released: no copy needed
  };
  for (const Case& c : cases) {
    const BufferChoice got = ChooseBuffer(c.busy, c.latest, c.mayLetGo);
    // The cases have no names, so the distance from the start of the table serves as their number.
    EXPECT_EQ(int(got.next), int(c.choice.next)) << "case " << &c - cases;
    EXPECT_EQ(got.index, c.choice.index) << "case " << &c - cases;
  }
}

}  // namespace
