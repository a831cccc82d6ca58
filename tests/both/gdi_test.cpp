// The GDI rules the saver draws by, against whichever GDI this build has: our own layer
// natively, the system's under Wine. The same cases must pass on both.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "tests/fixtures/gdi_pixels.h"

namespace {

using namespace platform;
using Picture = std::vector<std::string>;

// Stock object indexes, passed to GetStockObject below.
constexpr int WHITE_BRUSH = 0;
constexpr int NULL_BRUSH = 5;

// One character per pixel, each its own colour, so that where a copied pixel came from can be
// read off the picture; 'K' is black and 'W' white.
COLORREF Ink(char c) {
  // Returned before the formula because these two must match the exact colours of the stock black
  // and white brushes.
  if (c == 'K') return 0x000000;
  if (c == 'W') return 0xFFFFFF;
  const unsigned v = static_cast<unsigned char>(c);
  // The low byte is the character itself, so two different characters cannot share a colour. For
  // example 'a' (0x61) gives 0x9E3B61: red 0x61, green 0x61 ^ 0x5A = 0x3B, blue 255 - 0x61 = 0x9E.
  return v | ((v ^ 0x5A) << 8) | ((255 - v) << 16);
}

// Fixture that turns GDI results into text. MemoryDc makes a bitmap and paints it from rows of
// characters, a test runs one call on it, and Read turns the pixels back into characters to
// compare. Since Paint itself goes through FillRect, a broken FillRect shows up in the BitBlt
// tests too.
class GdiRules : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi_pixels::Begin();
    screen_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen_, HDC{});
  }
  void TearDown() override {
    for (const auto& [c, brush] : brushes_) DeleteObject(brush);
    // Selecting the original back returns the bitmap that MemoryDc put in, which is then deleted.
    // It has to leave its DC first, because GDI does not delete a bitmap that is still selected.
    for (const auto& [dc, original] : dcs_) DeleteObject(SelectObject(dc, original));
    for (const auto& [dc, original] : dcs_) DeleteDC(dc);
    DeleteDC(screen_);
  }

  HBRUSH Brush(char c) {
    // The reference points into the map, so the assignment below stores the new brush there. Each
    // character gets one brush, shared by the DCs of a test and deleted in TearDown.
    HBRUSH& brush = brushes_[c];
    if (brush == HBRUSH{}) brush = CreateSolidBrush(Ink(c));
    return brush;
  }

  // A memory DC holding a bitmap of the display's format, painted with `picture`.
  HDC MemoryDc(const Picture& picture) {
    // The width comes from the first row, so a picture needs at least one row, and its rows should
    // be equally long.
    const int height = int(picture.size()), width = int(picture[0].size());
    HDC dc = CreateCompatibleDC(screen_);
    // Made from the screen and not from dc: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen_, width, height);
    EXPECT_NE(bitmap, HBITMAP{});
    HGDIOBJ original = SelectObject(dc, bitmap);
    EXPECT_NE(original, HGDIOBJ{});
    // Recorded so that TearDown can put the original back and free both the bitmap and the DC;
    // callers must not delete either.
    dcs_.emplace_back(dc, original);
    Paint(dc, picture);
    return dc;
  }
  // A blank canvas, where '.' marks pixels that a test expects to stay untouched.
  HDC MemoryDc(int width, int height) { return MemoryDc(Picture(height, std::string(width, '.'))); }

  void Paint(HDC dc, const Picture& picture) {
    for (int y = 0; y < int(picture.size()); ++y)
      for (int x = 0; x < int(picture[y].size()); ++x) {
        // Right and bottom are exclusive, so this covers exactly one pixel.
        RECT pixel{x, y, x + 1, y + 1};
        FillRect(dc, &pixel, Brush(picture[y][x]));
      }
  }

  Picture Read(HDC dc, int width, int height) {
    std::map<COLORREF, char> inks;
    // Inverts Ink for the printable characters, space to '~'. A colour outside this table reads as
    // '?', which makes a stray colour visible in the failure message.
    for (char c = ' '; c < 0x7F; ++c) inks[Ink(c)] = c;
    Picture picture;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        auto ink = inks.find(gdi_pixels::At(dc, x, y));
        row += ink == inks.end() ? '?' : ink->second;
      }
      picture.push_back(row);
    }
    return picture;
  }

  HDC screen_{};

 private:
  std::map<char, HBRUSH> brushes_;
  std::vector<std::pair<HDC, HGDIOBJ>> dcs_;
};

struct RectCase {
  const char* name;
  RECT rect;
  Picture expected;
};

// Left and top are included, right and bottom are not: {1, 1, 4, 3} paints columns 1 to 3 of rows
// 1 and 2. Rectangles that are empty or miss the bitmap paint nothing yet still count as success.
// In "extreme" the width, INT_MAX - INT_MIN, does not fit an int, so clipping has to come before
// any subtraction.
TEST_F(GdiRules, FillRectFillsTheHalfOpenRectangleClippedToTheBitmap) {
  const RectCase cases[] = {
      {"inside", {1, 1, 4, 3}, {"......", ".###..", ".###..", "......"}},
      {"past the left", {-3, 1, 2, 2}, {"......", "##....", "......", "......"}},
      {"past the right", {4, 2, 99, 3}, {"......", "......", "....##", "......"}},
      {"past the top", {2, -5, 3, 2}, {"..#...", "..#...", "......", "......"}},
      {"past the bottom", {0, 3, 1, 10}, {"......", "......", "......", "#....."}},
      {"over everything", {-9, -9, 99, 99}, {"######", "######", "######", "######"}},
      {"fully outside", {6, 0, 9, 4}, {"......", "......", "......", "......"}},
      {"above", {0, -4, 6, 0}, {"......", "......", "......", "......"}},
      {"empty", {2, 1, 2, 3}, {"......", "......", "......", "......"}},
      {"extreme", {INT_MIN, INT_MIN, INT_MAX, 1}, {"######", "......", "......", "......"}},
  };
  for (const auto& c : cases) {
    HDC dc = MemoryDc(6, 4);
    EXPECT_NE(FillRect(dc, &c.rect, Brush('#')), 0) << c.name;
    EXPECT_EQ(Read(dc, 6, 4), c.expected) << c.name;
  }
}

// The widths lie on and around 16, 32 and 64, where a fill that works in groups of pixels could go
// wrong at its ends. One column on the left and two on the right must stay blank: width 15 fills
// columns 1 to 15 of 18.
TEST_F(GdiRules, WideFillsCoverExactlyTheirSpan) {
  for (int width : {15, 16, 17, 32, 33, 63, 64, 65, 200}) {
    HDC dc = MemoryDc(width + 3, 3);
    RECT rect{1, 1, width + 1, 3};
    ASSERT_NE(FillRect(dc, &rect, Brush('#')), 0);
    std::string row = "." + std::string(width, '#') + "..";
    EXPECT_EQ(Read(dc, width + 3, 3), (Picture{std::string(width + 3, '.'), row, row})) << width;
  }
}

// The border is one pixel thick and lies within the rectangle. An edge outside the bitmap is
// dropped, not moved to the bitmap's own edge: {-1, 0, 3, 3} loses its left side, so row 1 shows
// only the right side, at column 2. With all four edges outside, nothing is drawn and the call
// still succeeds.
TEST_F(GdiRules, FrameRectDrawsAlongTheInsideOfTheRectangle) {
  const RectCase cases[] = {
      {"inside", {1, 0, 5, 4}, {".####.", ".#..#.", ".#..#.", ".####."}},
      {"two by two", {2, 1, 4, 3}, {"......", "..##..", "..##..", "......"}},
      {"one pixel", {3, 2, 4, 3}, {"......", "......", "...#..", "......"}},
      {"one column", {1, 0, 2, 3}, {".#....", ".#....", ".#....", "......"}},
      {"one row", {1, 3, 5, 4}, {"......", "......", "......", ".####."}},
      {"left edge outside", {-1, 0, 3, 3}, {"###...", "..#...", "###...", "......"}},
      {"right and bottom outside", {3, 1, 7, 5}, {"......", "...###", "...#..", "...#.."}},
      {"top outside", {0, -1, 3, 2}, {"#.#...", "###...", "......", "......"}},
      {"around the bitmap", {-1, -1, 7, 5}, {"......", "......", "......", "......"}},
  };
  for (const auto& c : cases) {
    HDC dc = MemoryDc(6, 4);
    EXPECT_NE(FrameRect(dc, &c.rect, Brush('#')), 0) << c.name;
    EXPECT_EQ(Read(dc, 6, 4), c.expected) << c.name;
  }
}

TEST_F(GdiRules, StockAndSystemColourBrushes) {
  HDC dc = MemoryDc(3, 1);
  RECT left{0, 0, 1, 1}, middle{1, 0, 2, 1}, right{2, 0, 3, 1}, all{0, 0, 3, 1};
  EXPECT_NE(FillRect(dc, &left, GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_NE(FillRect(dc, &middle, GetStockObject(WHITE_BRUSH)), 0);
  EXPECT_EQ(Read(dc, 3, 1), Picture{"KW."});
  EXPECT_NE(FillRect(dc, &all, GetStockObject(NULL_BRUSH)), 0);
  EXPECT_NE(FrameRect(dc, &all, GetStockObject(NULL_BRUSH)), 0);
  EXPECT_EQ(Read(dc, 3, 1), Picture{"KW."}) << "the null brush paints nothing";
  EXPECT_EQ(GetStockObject(-1), HGDIOBJ{});
  EXPECT_EQ(GetStockObject(99), HGDIOBJ{});
  // A system colour's index plus one stands for a brush of that colour.
  FillRect(dc, &right, HBRUSH{COLOR_BACKGROUND + 1});
  // Compared with GetSysColor, since the desktop colour depends on the system and may not be one
  // of the inks Read knows.
  EXPECT_EQ(gdi_pixels::At(dc, 2, 0), GetSysColor(COLOR_BACKGROUND));
}

struct BlitCase {
  const char* name;
  int x, y, width, height, sourceX, sourceY;
  Picture expected;
};

// Clipping on one side shifts the other with it. In "from past left, top" the source starts at
// (-1, -1) and the target at (2, 1), so 'a' from (0, 0) lands at (3, 2), and target pixels without
// a source pixel keep their '.'. In "extreme" x + width would overflow an int.
TEST_F(GdiRules, BitBltCopiesOnlyWhereBothBitmapsHavePixels) {
  const Picture source = {"abcd", "efgh", "ijkl"};
  const Picture blank = {"......", "......", "......", "......"};
  const BlitCase cases[] = {
      {"inside", 1, 1, 2, 2, 1, 0, {"......", ".bc...", ".fg...", "......"}},
      {"whole source", 0, 0, 4, 3, 0, 0, {"abcd..", "efgh..", "ijkl..", "......"}},
      {"over its right, bottom", 4, 2, 4, 3, 0, 0, {"......", "......", "....ab", "....ef"}},
      {"over its left, top", -2, -1, 4, 3, 0, 0, {"gh....", "kl....", "......", "......"}},
      {"from past right, bottom", 0, 0, 4, 4, 2, 1, {"gh....", "kl....", "......", "......"}},
      {"from past left, top", 2, 1, 3, 3, -1, -1, {"......", "......", "...ab.", "...ef."}},
      {"from outside", 0, 0, 4, 3, 4, 0, blank},
      {"to outside", 6, 0, 4, 3, 0, 0, blank},
      {"extreme", INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0, blank},
  };
  for (const auto& c : cases) {
    HDC from = MemoryDc(source);
    HDC to = MemoryDc(6, 4);
    EXPECT_NE(BitBlt(to, c.x, c.y, c.width, c.height, from, c.sourceX, c.sourceY, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(Read(to, 6, 4), c.expected) << c.name;
    EXPECT_EQ(Read(from, 4, 3), source) << c.name;
  }
}

// The result must look as if the source had been read completely before writing. Moving "abcdef"
// right by one gives "aabcde"; a plain left-to-right copy would read pixels it had just written
// and smear 'a' across the row.
TEST_F(GdiRules, BitBltWithinOneBitmapMovesThePicture) {
  const Picture start = {"abcdef", "ghijkl", "mnopqr", "stuvwx"};
  const BlitCase cases[] = {
      {"right", 1, 0, 5, 4, 0, 0, {"aabcde", "gghijk", "mmnopq", "sstuvw"}},
      {"left", 0, 0, 5, 4, 1, 0, {"bcdeff", "hijkll", "nopqrr", "tuvwxx"}},
      {"down", 0, 1, 6, 3, 0, 0, {"abcdef", "abcdef", "ghijkl", "mnopqr"}},
      {"up", 0, 0, 6, 3, 0, 1, {"ghijkl", "mnopqr", "stuvwx", "stuvwx"}},
      {"down and right", 1, 1, 5, 3, 0, 0, {"abcdef", "gabcde", "mghijk", "smnopq"}},
      {"up and left", 0, 0, 5, 3, 1, 1, {"hijklf", "nopqrl", "tuvwxr", "stuvwx"}},
  };
  for (const auto& c : cases) {
    HDC dc = MemoryDc(start);
    EXPECT_NE(BitBlt(dc, c.x, c.y, c.width, c.height, dc, c.sourceX, c.sourceY, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(Read(dc, 6, 4), c.expected) << c.name;
  }
}

// Bitmaps and the DC are created directly here, so TearDown does not know them and the test
// deletes them itself, after the original bitmap is back in place.
TEST_F(GdiRules, SelectingGivesBackTheObjectHeldBefore) {
  HDC dc = CreateCompatibleDC(screen_);
  HBITMAP first = CreateCompatibleBitmap(screen_, 2, 2);
  HBITMAP second = CreateCompatibleBitmap(screen_, 3, 3);
  HGDIOBJ original = SelectObject(dc, first);
  ASSERT_NE(original, HGDIOBJ{});
  EXPECT_NE(original, first);
  EXPECT_EQ(SelectObject(dc, second), first);
  // Selecting the object already held returns that same object.
  EXPECT_EQ(SelectObject(dc, second), second);
  EXPECT_EQ(SelectObject(dc, original), second);
  HBRUSH brush = Brush('#');
  HGDIOBJ originalBrush = SelectObject(dc, brush);
  EXPECT_EQ(originalBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
  EXPECT_EQ(SelectObject(dc, originalBrush), GetStockObject(BLACK_BRUSH));
  EXPECT_NE(DeleteObject(first), 0);
  EXPECT_NE(DeleteObject(second), 0);
  EXPECT_NE(DeleteDC(dc), 0);
  EXPECT_EQ(DeleteDC(HDC{}), 0);
}

TEST_F(GdiRules, ABitmapIsInOneDcAtATimeAndOutlivesItsDc) {
  HDC one = CreateCompatibleDC(screen_);
  HDC two = CreateCompatibleDC(screen_);
  HBITMAP bitmap = CreateCompatibleBitmap(screen_, 2, 2);
  HGDIOBJ original = SelectObject(one, bitmap);
  Paint(one, {"ab", "cd"});
  // The bitmap is still held by the first DC, so the selection is refused with a null handle.
  EXPECT_EQ(SelectObject(two, bitmap), HGDIOBJ{});
  // Released by selecting something else, or by deleting the DC.
  SelectObject(one, original);
  EXPECT_EQ(SelectObject(two, bitmap), original) << "every memory DC starts with the same bitmap";
  EXPECT_EQ(Read(two, 2, 2), (Picture{"ab", "cd"}));
  // Deleted with the bitmap still selected: this must release the bitmap without destroying it,
  // which the next two checks prove.
  EXPECT_NE(DeleteDC(two), 0);
  EXPECT_EQ(SelectObject(one, bitmap), original);
  EXPECT_EQ(Read(one, 2, 2), (Picture{"ab", "cd"}));
  SelectObject(one, original);
  EXPECT_NE(DeleteObject(bitmap), 0);
  EXPECT_NE(DeleteDC(one), 0);
}

// A null rectangle makes the call return 0 and leaves the pixels as they were.
TEST_F(GdiRules, ACallWithoutARectangleFailsInsteadOfFaulting) {
  HDC dc = MemoryDc(2, 2);
  EXPECT_EQ(FillRect(dc, nullptr, Brush('#')), 0);
  EXPECT_EQ(FrameRect(dc, nullptr, Brush('#')), 0);
  EXPECT_EQ(Read(dc, 2, 2), (Picture{"..", ".."}));
}

}  // namespace
