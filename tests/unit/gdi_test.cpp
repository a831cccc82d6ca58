/*
 * Checks the platform layer's drawing calls by what they leave in memory bitmaps. Tests build a
 * memory DC, draw or copy through the public calls, then go round those calls to the pixels
 * themselves, where each pixel is a character code and a whole bitmap compares as a list of
 * strings. Colours, sizes, refused requests and the lifetime of handles are covered. Tests mostly
 * leave what they create undeleted, so the counts of live objects hold only because the fixture
 * resets the headless backend before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/gdi/pixel_colour.h"
#include "platform/portable/runtime/testing.h"

namespace {

using namespace platform;
using platform::portable::Bitmap;
using Picture = std::vector<std::string>;

// Pictures use one character per pixel, and the character's code is the pixel's value, so that
// where a copied pixel came from can be read off the picture.
COLORREF Ink(char c) {
  // Runs the layer's conversion backwards: a fill with Ink('#') should store 0x23, which Read
  // shows as '#'. A fill that ought to draw nothing therefore gives itself away in the picture.
  return portable::ColourFromPixel(std::uint8_t(c));
}

// Finds the pixels of whatever bitmap the DC holds at this moment, so the tests ask again after
// each SelectObject instead of keeping the reference.
Bitmap& SurfaceOf(HDC dc) {
  portable::MemorySurface* surface = portable::AsMemory(portable::gdi::SurfaceOf(dc));
  EXPECT_NE(surface, nullptr);
  return surface->Pixels();
}

// An ASSERT leaves only the function it stands in, so a picture of the wrong size is recorded as a
// failure but the calling test runs on.
void Paint(HDC dc, const Picture& picture) {
  Bitmap& bitmap = SurfaceOf(dc);
  ASSERT_EQ(bitmap.height, int(picture.size()));
  for (int y = 0; y < bitmap.height; ++y) {
    ASSERT_EQ(bitmap.width, int(picture[y].size()));
    for (int x = 0; x < bitmap.width; ++x) bitmap.Row(y)[x] = std::uint8_t(picture[y][x]);
  }
}

Picture Read(HDC dc) {
  Bitmap& bitmap = SurfaceOf(dc);
  Picture picture;
  for (int y = 0; y < bitmap.height; ++y) {
    std::string row;
    for (int x = 0; x < bitmap.width; ++x) {
      std::uint32_t pixel = bitmap.Row(y)[x];
      // Values from 0x80 up are not ASCII; they show as '?', so a real colour in a picture of
      // letters stands out as a mismatch.
      row += pixel < 0x80 ? char(pixel) : '?';
    }
    picture.push_back(row);
  }
  return picture;
}

class Gdi : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(16, 16); }
  // A call told to fail in one test must not go on failing in the next.
  void TearDown() override { portable::ClearFailures(); }

  // A memory DC holding a bitmap of the given size, filled with '.'.
  HDC MemoryDc(int width, int height) {
    // A null DC stands for the screen. Each call of this helper adds two live objects, the DC and
    // its bitmap.
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    EXPECT_NE(bitmap, HBITMAP{});
    EXPECT_NE(SelectObject(dc, bitmap), HGDIOBJ{});
    Paint(dc, Picture(height, std::string(width, '.')));
    return dc;
  }
};

// A COLORREF keeps red in its low byte and a stored pixel keeps blue there, so the two outer bytes
// change places: 0x00563412 becomes 0x00123456.
TEST_F(Gdi, ColoursAreStoredAsRedGreenBlue) {
  HDC dc = MemoryDc(1, 1);
  HBRUSH brush = CreateSolidBrush(0x00563412);  // red 0x12, green 0x34, blue 0x56
  // Right and bottom are exclusive, so this rectangle covers exactly one pixel.
  RECT all{0, 0, 1, 1};
  ASSERT_NE(FillRect(dc, &all, brush), 0);
  EXPECT_EQ(SurfaceOf(dc).pixels[0], 0x00123456u);
}

TEST_F(Gdi, NewBitmapsAreBlackAndSizedAsAsked) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 3);
  SelectObject(dc, bitmap);
  Bitmap& pixels = SurfaceOf(dc);
  EXPECT_EQ(pixels.width, 5);
  EXPECT_EQ(pixels.height, 3);
  // The whole store is compared, so 5 x 3 must give exactly 15 values with no padding at the row
  // ends.
  EXPECT_EQ(std::vector<std::uint32_t>(pixels.pixels.begin(), pixels.pixels.end()),
            std::vector<std::uint32_t>(15, 0));
}

TEST_F(Gdi, UnreasonableBitmapSizesAreRefused) {
  HDC dc = CreateCompatibleDC(HDC{});
  // Besides zero and negative sides, the sizes reach for overflow: 2^20 x 2^20 is 2^40 pixels, too
  // many for 32 bits, while 2^30 x 1 fits as a count of pixels but takes 2^32 bytes at four bytes
  // each.
  struct Case {
    int width, height;
  } cases[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {1 << 20, 1 << 20}, {1 << 30, 1}, {1, 1 << 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(CreateCompatibleBitmap(dc, c.width, c.height), HBITMAP{})
        << c.width << " x " << c.height;
  }
  // The one live object is the DC; a refused bitmap must not be counted.
  EXPECT_EQ(portable::LiveGdiObjects(), 1);
}

// Requests the saver never makes, where the system turns the rectangle round (an inverted fill,
// a copy of negative size mirrors) and its FrameRect of nothing fails: our layer draws nothing and
// succeeds.
TEST_F(Gdi, InvertedAndEmptyRequestsDrawNothing) {
  HBRUSH ink = CreateSolidBrush(Ink('#'));
  const Picture blank = {"......", "......", "......", "......"};
  // The first has left 4 beyond right 1 and top 3 beyond bottom 1; the second is 2 - 2 = 0 wide
  // but two rows high.
  const RECT inverted{4, 3, 1, 1}, empty{2, 1, 2, 3};
  HDC dc = MemoryDc(6, 4);
  EXPECT_NE(FillRect(dc, &inverted, ink), 0);
  EXPECT_NE(FrameRect(dc, &inverted, ink), 0);
  EXPECT_NE(FrameRect(dc, &empty, ink), 0);
  EXPECT_EQ(Read(dc), blank);
  HDC from = MemoryDc(4, 3);
  Paint(from, {"abcd", "efgh", "ijkl"});
  // Both copies lie next to pixels of the 6 x 4 target, so one that mirrored instead would leave
  // letters there.
  EXPECT_NE(BitBlt(dc, 3, 0, -2, 2, from, 0, 0, SRCCOPY), 0) << "negative width";
  EXPECT_NE(BitBlt(dc, 0, 3, 2, -2, from, 0, 0, SRCCOPY), 0) << "negative height";
  EXPECT_EQ(Read(dc), blank);
}

TEST_F(Gdi, BitBltOnlyCopies) {
  HDC from = MemoryDc(2, 2);
  HDC to = MemoryDc(2, 2);
  Paint(from, {"ab", "cd"});
  // Both are genuine Windows raster operations. They must be refused with 0, not quietly treated
  // as a copy, and the target must keep its dots.
  constexpr DWORD SRCPAINT = 0x00EE0086, BLACKNESS = 0x00000042;
  EXPECT_EQ(BitBlt(to, 0, 0, 2, 2, from, 0, 0, SRCPAINT), 0);
  EXPECT_EQ(BitBlt(to, 0, 0, 2, 2, from, 0, 0, BLACKNESS), 0);
  EXPECT_EQ(Read(to), (Picture{"..", ".."}));
}

// Every memory DC starts with the same 1 x 1 bitmap, which is no live object of ours: deleting it
// does nothing.
TEST_F(Gdi, TheDefaultBitmapIsSharedAndNoLiveObject) {
  HDC dc = CreateCompatibleDC(HDC{});
  HDC other = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 3);
  // SelectObject returns the object it replaces, here the default bitmap.
  HGDIOBJ original = SelectObject(dc, bitmap);
  EXPECT_EQ(SurfaceOf(dc).width, 3);
  EXPECT_EQ(SelectObject(dc, original), bitmap);
  EXPECT_EQ(SurfaceOf(dc).width, 1);
  EXPECT_EQ(SurfaceOf(dc).height, 1);
  // Nothing was selected into this DC before, so what comes back is its own default, and it must
  // equal the other DC's.
  EXPECT_EQ(SelectObject(other, bitmap), original);
  // Two DCs and one bitmap; the default bitmap is not counted.
  EXPECT_EQ(portable::LiveGdiObjects(), 3);
  EXPECT_NE(DeleteObject(original), 0);
  EXPECT_EQ(SelectObject(other, original), bitmap);
}

TEST_F(Gdi, ASelectedBitmapCannotBeDeleted) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HGDIOBJ original = SelectObject(dc, bitmap);
  EXPECT_EQ(DeleteObject(bitmap), 0);
  EXPECT_EQ(SurfaceOf(dc).width, 2);
  EXPECT_EQ(SelectObject(dc, original), bitmap);
  // Once deselected the bitmap can go, and a second delete fails because the handle is dead.
  EXPECT_NE(DeleteObject(bitmap), 0);
  EXPECT_EQ(DeleteObject(bitmap), 0);
}

TEST_F(Gdi, LiveObjectsCountCreationsAndDeletions) {
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(portable::LiveGdiObjects(), 3);
  GetStockObject(BLACK_BRUSH);
  // Deleting a stock object reports success but changes nothing, so the count stays at 3.
  EXPECT_NE(DeleteObject(GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_EQ(portable::LiveGdiObjects(), 3);
  EXPECT_NE(DeleteObject(brush), 0);
  EXPECT_NE(DeleteObject(bitmap), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(portable::LiveGdiObjects(), 0);

  // The handles are dropped on purpose: the reset has to clear objects nobody can name any more.
  CreateSolidBrush(0);
  CreateCompatibleDC(HDC{});
  portable::ResetGdiObjects();
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
}

// Handles stay clear of the system colour indices a brush argument may also carry (1 to 31).
TEST_F(Gdi, HandlesAreNoSystemColourAndNeverReusedAsTheSameValue) {
  HBRUSH first = CreateSolidBrush(0);
  EXPECT_GT(HandleValue(first), 31u);
  EXPECT_GT(HandleValue(CreateCompatibleDC(HDC{})), 31u);
  DeleteObject(first);
  // Created right after a deletion, when a freed slot would be the likeliest to yield the old
  // value again. The stale handle must then not delete the new brush.
  HBRUSH second = CreateSolidBrush(0);
  EXPECT_NE(second, first);
  EXPECT_EQ(DeleteObject(first), 0);
  EXPECT_NE(DeleteObject(second), 0);
}

TEST_F(Gdi, BadHandlesFailWithoutEffect) {
  HDC dc = MemoryDc(2, 2);
  // Left unselected, so that when SelectObject refuses it below, the DC is the only possible
  // cause.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HBRUSH brush = CreateSolidBrush(Ink('#'));
  HDC deletedDc = CreateCompatibleDC(HDC{});
  DeleteDC(deletedDc);
  HBRUSH deletedBrush = CreateSolidBrush(Ink('#'));
  DeleteObject(deletedBrush);
  HBITMAP deletedBitmap = CreateCompatibleBitmap(dc, 2, 2);
  DeleteObject(deletedBitmap);
  const int liveBefore = portable::LiveGdiObjects();

  // In order: null, deleted, a live brush, a live bitmap, and a number that was not handed out.
  // The middle two show that the kind of a handle is checked as well as its existence.
  const HDC badDcs[] = {HDC{}, deletedDc, HDC{HandleValue(brush)}, HDC{HandleValue(bitmap)},
                        HDC{0x12345678}};
  const HGDIOBJ badObjects[] = {HGDIOBJ{}, deletedBrush, deletedBitmap, HGDIOBJ{HandleValue(dc)},
                                HGDIOBJ{0x12345678}};
  RECT rect{0, 0, 2, 2};
  for (HDC bad : badDcs) {
    SCOPED_TRACE(HandleValue(bad));
    EXPECT_EQ(DeleteDC(bad), 0);
    EXPECT_EQ(SelectObject(bad, bitmap), HGDIOBJ{});
    EXPECT_EQ(SelectObject(bad, brush), HGDIOBJ{});
    EXPECT_EQ(FillRect(bad, &rect, brush), 0);
    EXPECT_EQ(FrameRect(bad, &rect, brush), 0);
    EXPECT_EQ(BitBlt(bad, 0, 0, 2, 2, dc, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(dc, 0, 0, 2, 2, bad, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(CreateCompatibleBitmap(bad, 2, 2), HBITMAP{});
    // Null is a valid argument here, meaning the screen; the call would succeed and upset the live
    // count.
    if (bad != HDC{}) {
      EXPECT_EQ(CreateCompatibleDC(bad), HDC{});
    }
  }
  for (HGDIOBJ bad : badObjects) {
    SCOPED_TRACE(HandleValue(bad));
    EXPECT_EQ(DeleteObject(bad), 0);
    EXPECT_EQ(SelectObject(dc, bad), HGDIOBJ{});
    if (bad != HGDIOBJ{}) {
      EXPECT_EQ(FillRect(dc, &rect, bad), 0);
      EXPECT_EQ(FrameRect(dc, &rect, bad), 0);
    }
  }
  EXPECT_EQ(FillRect(dc, nullptr, brush), 0);
  EXPECT_EQ(FrameRect(dc, nullptr, brush), 0);
  EXPECT_EQ(Read(dc), (Picture{"..", ".."}));
  EXPECT_EQ(portable::LiveGdiObjects(), liveBefore);
  EXPECT_NE(DeleteDC(dc), 0);  // the DC survived being passed as an object
}

}  // namespace
