// The system's GDI behaviour that our own layer copies, shown on the real thing.
#include <gtest/gtest.h>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/win32/handles.h"

namespace ours {
constexpr int kBlackBrush = platform::BLACK_BRUSH;
}  // namespace ours

#include <windows.h>

namespace {

using platform::win32::ToNative;

constexpr platform::COLORREF kRed = 0x000000FF;
constexpr platform::COLORREF kBlue = 0x00FF0000;
constexpr platform::COLORREF kGreen = 0x0000FF00;

// A memory bitmap of the display's format in its own device context, filled with one colour.
class MemoryPicture {
 public:
  MemoryPicture(platform::HDC screen, int width, int height, platform::COLORREF colour)
      : dc_(platform::CreateCompatibleDC(screen)),
        old_(platform::SelectObject(dc_, platform::CreateCompatibleBitmap(screen, width, height))),
        width_(width),
        height_(height) {
    Fill({0, 0, width, height}, colour);
  }
  ~MemoryPicture() {
    platform::DeleteObject(platform::SelectObject(dc_, old_));
    platform::DeleteDC(dc_);
  }

  void Fill(platform::RECT rect, platform::COLORREF colour) {
    platform::HBRUSH brush = platform::CreateSolidBrush(colour);
    platform::FillRect(dc_, &rect, brush);
    platform::DeleteObject(brush);
  }
  platform::COLORREF At(int x, int y) const { return ::GetPixel(ToNative<::HDC>(dc_), x, y); }

  // One letter per pixel: 'r', 'g', 'b' or '?' for anything else.
  std::string Rows() const {
    std::string rows;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        platform::COLORREF c = At(x, y);
        rows += c == kRed ? 'r' : c == kGreen ? 'g' : c == kBlue ? 'b' : '?';
      }
      rows += '\n';
    }
    return rows;
  }
  platform::HDC dc() const { return dc_; }

 private:
  platform::HDC dc_;
  platform::HGDIOBJ old_;
  int width_;
  int height_;
};

class Gdi : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = platform::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen_, platform::HDC{});
  }
  void TearDown() override { platform::DeleteDC(screen_); }
  platform::HDC screen_{};
};

TEST_F(Gdi, BlockTransferLeavesPixelsWithoutSourceUnchanged) {
  struct Case {
    int sourceX, sourceY;
    const char* expected;
  } cases[] = {
      {2, 1, "bbrr\nbbrr\nrrrr\n"},    // source runs off the right and bottom edges
      {-1, -2, "rrrr\nrrrr\nrbbb\n"},  // source starts above and left of the bitmap
      {0, 0, "bbbb\nbbbb\nbbbb\n"},
      {4, 0, "rrrr\nrrrr\nrrrr\n"},  // nothing of the source at all
  };
  for (const auto& c : cases) {
    MemoryPicture source(screen_, 4, 3, kBlue);
    MemoryPicture destination(screen_, 4, 3, kRed);
    platform::BitBlt(destination.dc(), 0, 0, 4, 3, source.dc(), c.sourceX, c.sourceY, SRCCOPY);
    EXPECT_EQ(destination.Rows(), c.expected) << c.sourceX << "," << c.sourceY;
  }
}

TEST_F(Gdi, BlockTransferIsClippedToTheDestination) {
  MemoryPicture source(screen_, 4, 3, kBlue);
  MemoryPicture destination(screen_, 4, 3, kRed);
  EXPECT_TRUE(platform::BitBlt(destination.dc(), -2, 1, 4, 3, source.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(destination.Rows(), "rrrr\nbbrr\nbbrr\n");
}

TEST_F(Gdi, OverlappingCopyWithinOneBitmapMovesThePicture) {
  MemoryPicture picture(screen_, 4, 1, kRed);
  picture.Fill({1, 0, 2, 1}, kGreen);
  picture.Fill({2, 0, 3, 1}, kBlue);
  platform::BitBlt(picture.dc(), 1, 0, 3, 1, picture.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(picture.Rows(), "rrgb\n");
  platform::BitBlt(picture.dc(), 0, 0, 3, 1, picture.dc(), 1, 0, SRCCOPY);
  EXPECT_EQ(picture.Rows(), "rgbb\n");
}

TEST_F(Gdi, FillCoversLeftTopInclusiveRightBottomExclusive) {
  MemoryPicture picture(screen_, 5, 4, kRed);
  picture.Fill({1, 1, 3, 3}, kBlue);
  picture.Fill({4, 3, 9, 9}, kGreen);  // partly outside the bitmap
  picture.Fill({3, 0, 3, 4}, kGreen);  // empty
  EXPECT_EQ(picture.Rows(), "rrrrr\nrbbrr\nrbbrr\nrrrrg\n");
}

TEST_F(Gdi, FrameDrawsOnePixelAlongTheInside) {
  MemoryPicture picture(screen_, 6, 5, kRed);
  platform::RECT rect{1, 1, 5, 5};
  platform::HBRUSH black = platform::GetStockObject(ours::kBlackBrush);
  EXPECT_NE(platform::FrameRect(picture.dc(), &rect, black), 0);
  std::string rows;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) rows += picture.At(x, y) == 0 ? 'k' : 'r';
    rows += '\n';
  }
  EXPECT_EQ(rows, "rrrrrr\nrkkkkr\nrkrrkr\nrkrrkr\nrkkkkr\n");
}

TEST_F(Gdi, SystemColourIndexPlusOneFillsWithThatColour) {
  MemoryPicture picture(screen_, 2, 2, kRed);
  platform::RECT rect{0, 0, 2, 2};
  platform::FillRect(picture.dc(), &rect, static_cast<platform::HBRUSH>(COLOR_BACKGROUND + 1));
  EXPECT_EQ(picture.At(1, 1), platform::GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(picture.At(1, 1), ::GetSysColor(COLOR_BACKGROUND));
}

TEST_F(Gdi, SelectingGivesBackTheObjectHeldBefore) {
  platform::HDC dc = platform::CreateCompatibleDC(screen_);
  platform::HBITMAP first = platform::CreateCompatibleBitmap(screen_, 2, 2);
  platform::HBITMAP second = platform::CreateCompatibleBitmap(screen_, 2, 2);
  platform::HGDIOBJ original = platform::SelectObject(dc, first);
  EXPECT_NE(original, platform::HGDIOBJ{});
  EXPECT_EQ(platform::SelectObject(dc, second), first);
  EXPECT_EQ(platform::SelectObject(dc, original), second);
  EXPECT_TRUE(platform::DeleteObject(first));
  EXPECT_TRUE(platform::DeleteObject(second));
  EXPECT_TRUE(platform::DeleteDC(dc));
  EXPECT_FALSE(platform::DeleteDC(platform::HDC{}));
}

TEST_F(Gdi, TheDisplayIsReadAndWrittenThroughItsDeviceContext) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  MemoryPicture saved(screen_, width, height, kRed);
  ASSERT_TRUE(platform::BitBlt(saved.dc(), 0, 0, width, height, screen_, 0, 0, SRCCOPY));

  MemoryPicture marker(screen_, 3, 2, kGreen);
  ASSERT_TRUE(platform::BitBlt(screen_, 10, 20, 3, 2, marker.dc(), 0, 0, SRCCOPY));
  MemoryPicture readBack(screen_, 3, 2, kRed);
  platform::BitBlt(readBack.dc(), 0, 0, 3, 2, screen_, 10, 20, SRCCOPY);
  EXPECT_EQ(readBack.Rows(), "ggg\nggg\n");

  platform::BitBlt(screen_, 0, 0, width, height, saved.dc(), 0, 0, SRCCOPY);
}

TEST_F(Gdi, ACallWithoutARectangleFailsInsteadOfFaulting) {
  MemoryPicture picture(screen_, 2, 2, kRed);
  platform::HBRUSH black = platform::GetStockObject(ours::kBlackBrush);
  EXPECT_EQ(platform::FillRect(picture.dc(), nullptr, black), 0);
  EXPECT_EQ(platform::FrameRect(picture.dc(), nullptr, black), 0);
  EXPECT_EQ(picture.Rows(), "rr\nrr\n");
}

}  // namespace
