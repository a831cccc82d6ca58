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

constexpr int WHITE_BRUSH = 0;
constexpr int NULL_BRUSH = 5;

// Pictures use one character per pixel, and the character's code is the pixel's value, so that
// where a copied pixel came from can be read off the picture.
COLORREF Ink(char c) {
  return portable::ColourFromPixel(std::uint8_t(c));
}

Bitmap& SurfaceOf(HDC dc) {
  portable::MemorySurface* surface = portable::AsMemory(portable::gdi::SurfaceOf(dc));
  EXPECT_NE(surface, nullptr);
  return surface->Pixels();
}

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
      row += pixel < 0x80 ? char(pixel) : '?';
    }
    picture.push_back(row);
  }
  return picture;
}

class Gdi : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(16, 16); }
  void TearDown() override { portable::ClearFailures(); }

  // A memory DC holding a bitmap of the given size, filled with '.'.
  HDC MemoryDc(int width, int height) {
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    EXPECT_NE(bitmap, HBITMAP{});
    EXPECT_NE(SelectObject(dc, bitmap), HGDIOBJ{});
    Paint(dc, Picture(height, std::string(width, '.')));
    return dc;
  }
};

TEST_F(Gdi, ColoursAreStoredAsRedGreenBlue) {
  HDC dc = MemoryDc(1, 1);
  HBRUSH brush = CreateSolidBrush(0x00563412);  // red 0x12, green 0x34, blue 0x56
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
  EXPECT_EQ(std::vector<std::uint32_t>(pixels.pixels.begin(), pixels.pixels.end()),
            std::vector<std::uint32_t>(15, 0));
}

TEST_F(Gdi, UnreasonableBitmapSizesAreRefused) {
  HDC dc = CreateCompatibleDC(HDC{});
  struct Case {
    int width, height;
  } cases[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {1 << 20, 1 << 20}, {1 << 30, 1}, {1, 1 << 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(CreateCompatibleBitmap(dc, c.width, c.height), HBITMAP{})
        << c.width << " x " << c.height;
  }
  EXPECT_EQ(portable::LiveGdiObjects(), 1);
}

TEST_F(Gdi, FillRectFillsTheHalfOpenRectangleClippedToTheBitmap) {
  struct Case {
    const char* name;
    RECT rect;
    Picture expected;
  } cases[] = {
      {"inside", {1, 1, 4, 3}, {"......", ".###..", ".###..", "......"}},
      {"past the left", {-3, 1, 2, 2}, {"......", "##....", "......", "......"}},
      {"past the right", {4, 2, 99, 3}, {"......", "......", "....##", "......"}},
      {"past the top", {2, -5, 3, 2}, {"..#...", "..#...", "......", "......"}},
      {"past the bottom", {0, 3, 1, 10}, {"......", "......", "......", "#....."}},
      {"over everything", {-9, -9, 99, 99}, {"######", "######", "######", "######"}},
      {"fully outside", {6, 0, 9, 4}, {"......", "......", "......", "......"}},
      {"above", {0, -4, 6, 0}, {"......", "......", "......", "......"}},
      {"empty", {2, 1, 2, 3}, {"......", "......", "......", "......"}},
      {"inverted", {4, 3, 1, 1}, {"......", "......", "......", "......"}},
      {"extreme", {INT32_MIN, INT32_MIN, INT32_MAX, 1}, {"######", "......", "......", "......"}},
  };
  HBRUSH ink = CreateSolidBrush(Ink('#'));
  for (const auto& c : cases) {
    HDC dc = MemoryDc(6, 4);
    EXPECT_NE(FillRect(dc, &c.rect, ink), 0) << c.name;
    EXPECT_EQ(Read(dc), c.expected) << c.name;
  }
}

TEST_F(Gdi, WideFillsCoverExactlyTheirSpan) {
  HBRUSH ink = CreateSolidBrush(Ink('#'));
  for (int width : {15, 16, 17, 32, 33, 63, 64, 65, 200}) {
    HDC dc = MemoryDc(width + 3, 3);
    RECT rect{1, 1, width + 1, 3};
    ASSERT_NE(FillRect(dc, &rect, ink), 0);
    std::string row = "." + std::string(width, '#') + "..";
    EXPECT_EQ(Read(dc), (Picture{std::string(width + 3, '.'), row, row})) << width;
  }
}

TEST_F(Gdi, FrameRectDrawsAlongTheInsideOfTheRectangle) {
  struct Case {
    const char* name;
    RECT rect;
    Picture expected;
  } cases[] = {
      {"inside", {1, 0, 5, 4}, {".####.", ".#..#.", ".#..#.", ".####."}},
      {"two by two", {2, 1, 4, 3}, {"......", "..##..", "..##..", "......"}},
      {"one pixel", {3, 2, 4, 3}, {"......", "......", "...#..", "......"}},
      {"one column", {1, 0, 2, 3}, {".#....", ".#....", ".#....", "......"}},
      {"one row", {1, 3, 5, 4}, {"......", "......", "......", ".####."}},
      {"left edge outside", {-1, 0, 3, 3}, {"###...", "..#...", "###...", "......"}},
      {"right and bottom outside", {3, 1, 7, 5}, {"......", "...###", "...#..", "...#.."}},
      {"top outside", {0, -1, 3, 2}, {"#.#...", "###...", "......", "......"}},
      {"around the bitmap", {-1, -1, 7, 5}, {"......", "......", "......", "......"}},
      {"empty", {2, 1, 2, 3}, {"......", "......", "......", "......"}},
      {"inverted", {4, 3, 1, 1}, {"......", "......", "......", "......"}},
  };
  HBRUSH ink = CreateSolidBrush(Ink('#'));
  for (const auto& c : cases) {
    HDC dc = MemoryDc(6, 4);
    EXPECT_NE(FrameRect(dc, &c.rect, ink), 0) << c.name;
    EXPECT_EQ(Read(dc), c.expected) << c.name;
  }
}

TEST_F(Gdi, StockBrushes) {
  HDC dc = MemoryDc(2, 1);
  RECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
  EXPECT_NE(FillRect(dc, &left, GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_NE(FillRect(dc, &right, GetStockObject(WHITE_BRUSH)), 0);
  EXPECT_EQ(std::vector<std::uint32_t>(SurfaceOf(dc).pixels.begin(), SurfaceOf(dc).pixels.end()),
            (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
  RECT all{0, 0, 2, 1};
  EXPECT_NE(FillRect(dc, &all, GetStockObject(NULL_BRUSH)), 0);
  EXPECT_NE(FrameRect(dc, &all, GetStockObject(NULL_BRUSH)), 0);
  EXPECT_EQ(std::vector<std::uint32_t>(SurfaceOf(dc).pixels.begin(), SurfaceOf(dc).pixels.end()),
            (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(GetStockObject(-1), HGDIOBJ{});
  EXPECT_EQ(GetStockObject(99), HGDIOBJ{});
}

struct BlitCase {
  const char* name;
  int x, y, width, height, sourceX, sourceY;
  Picture expected;
};

TEST_F(Gdi, BitBltCopiesOnlyWhereBothBitmapsHavePixels) {
  const Picture source = {"abcd", "efgh", "ijkl"};
  BlitCase cases[] = {
      {"inside", 1, 1, 2, 2, 1, 0, {"......", ".bc...", ".fg...", "......"}},
      {"whole source", 0, 0, 4, 3, 0, 0, {"abcd..", "efgh..", "ijkl..", "......"}},
      {"past the destination's right and bottom",
       4,
       2,
       4,
       3,
       0,
       0,
       {"......", "......", "....ab", "....ef"}},
      {"past the destination's left and top",
       -2,
       -1,
       4,
       3,
       0,
       0,
       {"gh....", "kl....", "......", "......"}},
      {"source past its right and bottom",
       0,
       0,
       4,
       4,
       2,
       1,
       {"gh....", "kl....", "......", "......"}},
      {"source past its left and top",
       2,
       1,
       3,
       3,
       -1,
       -1,
       {"......", "......", "...ab.", "...ef."}},
      {"source fully outside", 0, 0, 4, 3, 4, 0, {"......", "......", "......", "......"}},
      {"destination fully outside", 6, 0, 4, 3, 0, 0, {"......", "......", "......", "......"}},
      {"negative width", 3, 0, -2, 2, 0, 0, {"......", "......", "......", "......"}},
      {"negative height", 0, 3, 2, -2, 0, 0, {"......", "......", "......", "......"}},
      {"extreme offsets",
       INT32_MAX,
       INT32_MIN,
       INT32_MAX,
       INT32_MAX,
       INT32_MIN,
       0,
       {"......", "......", "......", "......"}},
  };
  for (const auto& c : cases) {
    HDC from = MemoryDc(4, 3);
    Paint(from, source);
    HDC to = MemoryDc(6, 4);
    EXPECT_NE(BitBlt(to, c.x, c.y, c.width, c.height, from, c.sourceX, c.sourceY, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(Read(to), c.expected) << c.name;
    EXPECT_EQ(Read(from), source) << c.name;
  }
}

TEST_F(Gdi, BitBltWithinOneBitmapMovesThePicture) {
  const Picture start = {"abcdef", "ghijkl", "mnopqr", "stuvwx"};
  BlitCase cases[] = {
      {"right", 1, 0, 5, 4, 0, 0, {"aabcde", "gghijk", "mmnopq", "sstuvw"}},
      {"left", 0, 0, 5, 4, 1, 0, {"bcdeff", "hijkll", "nopqrr", "tuvwxx"}},
      {"down", 0, 1, 6, 3, 0, 0, {"abcdef", "abcdef", "ghijkl", "mnopqr"}},
      {"up", 0, 0, 6, 3, 0, 1, {"ghijkl", "mnopqr", "stuvwx", "stuvwx"}},
      {"down and right", 1, 1, 5, 3, 0, 0, {"abcdef", "gabcde", "mghijk", "smnopq"}},
      {"up and left", 0, 0, 5, 3, 1, 1, {"hijklf", "nopqrl", "tuvwxr", "stuvwx"}},
  };
  for (const auto& c : cases) {
    HDC dc = MemoryDc(6, 4);
    Paint(dc, start);
    EXPECT_NE(BitBlt(dc, c.x, c.y, c.width, c.height, dc, c.sourceX, c.sourceY, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(Read(dc), c.expected) << c.name;
  }
}

TEST_F(Gdi, BitBltOnlyCopies) {
  HDC from = MemoryDc(2, 2);
  HDC to = MemoryDc(2, 2);
  Paint(from, {"ab", "cd"});
  constexpr DWORD SRCPAINT = 0x00EE0086, BLACKNESS = 0x00000042;
  EXPECT_EQ(BitBlt(to, 0, 0, 2, 2, from, 0, 0, SRCPAINT), 0);
  EXPECT_EQ(BitBlt(to, 0, 0, 2, 2, from, 0, 0, BLACKNESS), 0);
  EXPECT_EQ(Read(to), (Picture{"..", ".."}));
}

TEST_F(Gdi, SelectingBitmapsHandsBackWhatTheDcHeldBefore) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP first = CreateCompatibleBitmap(dc, 2, 2);
  HBITMAP second = CreateCompatibleBitmap(dc, 3, 3);
  HGDIOBJ original = SelectObject(dc, first);
  ASSERT_NE(original, HGDIOBJ{});
  EXPECT_NE(original, first);
  EXPECT_EQ(SelectObject(dc, second), first);
  EXPECT_EQ(SelectObject(dc, second), second);
  EXPECT_EQ(SurfaceOf(dc).width, 3);
  EXPECT_EQ(SelectObject(dc, original), second);
  EXPECT_EQ(SurfaceOf(dc).width, 1);  // the DC's own 1 x 1 bitmap
  EXPECT_EQ(SurfaceOf(dc).height, 1);

  // Every memory DC starts with the same default bitmap, which is not a live object of ours.
  HDC other = CreateCompatibleDC(HDC{});
  EXPECT_EQ(SelectObject(other, first), original);
  EXPECT_EQ(SelectObject(dc, original), original);
  EXPECT_EQ(portable::LiveGdiObjects(), 4);
  EXPECT_NE(DeleteObject(original), 0);
  EXPECT_EQ(SelectObject(other, original), first);
}

TEST_F(Gdi, ABitmapIsInOneDcAtATime) {
  HDC one = CreateCompatibleDC(HDC{});
  HDC two = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(one, 2, 2);
  HGDIOBJ original = SelectObject(one, bitmap);
  EXPECT_EQ(SelectObject(two, bitmap), HGDIOBJ{});
  EXPECT_EQ(SurfaceOf(two).width, 1);  // two keeps what it had
  // Released by selecting something else, or by deleting the DC.
  SelectObject(one, original);
  EXPECT_EQ(SelectObject(two, bitmap), original);
  EXPECT_NE(DeleteDC(two), 0);
  EXPECT_EQ(SelectObject(one, bitmap), original);
}

TEST_F(Gdi, ASelectedBitmapCannotBeDeleted) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HGDIOBJ original = SelectObject(dc, bitmap);
  EXPECT_EQ(DeleteObject(bitmap), 0);
  EXPECT_EQ(SurfaceOf(dc).width, 2);
  EXPECT_EQ(SelectObject(dc, original), bitmap);
  EXPECT_NE(DeleteObject(bitmap), 0);
  EXPECT_EQ(DeleteObject(bitmap), 0);
}

TEST_F(Gdi, DeletingADcLeavesItsBitmap) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  SelectObject(dc, bitmap);
  Paint(dc, {"ab", "cd"});
  EXPECT_NE(DeleteDC(dc), 0);
  HDC other = CreateCompatibleDC(HDC{});
  SelectObject(other, bitmap);
  EXPECT_EQ(Read(other), (Picture{"ab", "cd"}));
}

TEST_F(Gdi, SelectingBrushesHandsBackThePreviousBrush) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBRUSH brush = CreateSolidBrush(Ink('#'));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(SurfaceOf(dc).width, 1);  // the bitmap is untouched by a brush selection
}

TEST_F(Gdi, LiveObjectsCountCreationsAndDeletions) {
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(portable::LiveGdiObjects(), 3);
  GetStockObject(BLACK_BRUSH);
  EXPECT_NE(DeleteObject(GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_EQ(portable::LiveGdiObjects(), 3);
  EXPECT_NE(DeleteObject(brush), 0);
  EXPECT_NE(DeleteObject(bitmap), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(portable::LiveGdiObjects(), 0);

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
  HBRUSH second = CreateSolidBrush(0);
  EXPECT_NE(second, first);
  EXPECT_EQ(DeleteObject(first), 0);
  EXPECT_NE(DeleteObject(second), 0);
}

TEST_F(Gdi, BadHandlesFailWithoutEffect) {
  HDC dc = MemoryDc(2, 2);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HBRUSH brush = CreateSolidBrush(Ink('#'));
  HDC deletedDc = CreateCompatibleDC(HDC{});
  DeleteDC(deletedDc);
  HBRUSH deletedBrush = CreateSolidBrush(Ink('#'));
  DeleteObject(deletedBrush);
  HBITMAP deletedBitmap = CreateCompatibleBitmap(dc, 2, 2);
  DeleteObject(deletedBitmap);
  const int liveBefore = portable::LiveGdiObjects();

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
