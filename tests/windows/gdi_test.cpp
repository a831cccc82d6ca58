// The display's device context on the real system; the drawing rules both layers share are in
// tests/both/gdi_test.cpp.
#include <gtest/gtest.h>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/win32/handles.h"

#include <windows.h>

namespace {

using platform::win32::ToNative;

// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// notation.
constexpr platform::COLORREF kRed = 0x000000FF;
constexpr platform::COLORREF kBlue = 0x00FF0000;
constexpr platform::COLORREF kGreen = 0x0000FF00;

// A memory bitmap of the display's format in its own device context, filled with one colour.
class MemoryPicture {
 public:
  // The initialisers run in the order the members are declared, so dc_ exists before a bitmap is
  // selected into it. The bitmap is made compatible with the screen and not with dc_, because a
  // new memory context starts with a monochrome bitmap and would pass that format on. old_ keeps
  // that first bitmap for the destructor.
  MemoryPicture(platform::HDC screen, int width, int height, platform::COLORREF colour)
      : dc_(platform::CreateCompatibleDC(screen)),
        old_(platform::SelectObject(dc_, platform::CreateCompatibleBitmap(screen, width, height))),
        width_(width),
        height_(height) {
    Fill({0, 0, width, height}, colour);
  }
  ~MemoryPicture() {
    // Selecting old_ back hands over our own bitmap, which can be deleted only once no context has
    // it selected.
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
    // Rows run from top to bottom and each ends in a newline, so a green picture of 3 x 2 reads
    // "ggg\nggg\n".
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

TEST_F(Gdi, TheDisplayIsReadAndWrittenThroughItsDeviceContext) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  // The test draws on the live display, so the whole screen is kept here first and copied back as
  // the last step.
  MemoryPicture saved(screen_, width, height, kRed);
  ASSERT_TRUE(platform::BitBlt(saved.dc(), 0, 0, width, height, screen_, 0, 0, SRCCOPY));

  MemoryPicture marker(screen_, 3, 2, kGreen);
  ASSERT_TRUE(platform::BitBlt(screen_, 10, 20, 3, 2, marker.dc(), 0, 0, SRCCOPY));
  // Starts out red so that a copy which changed nothing shows up as 'r' and cannot pass for the
  // green marker.
  MemoryPicture readBack(screen_, 3, 2, kRed);
  platform::BitBlt(readBack.dc(), 0, 0, 3, 2, screen_, 10, 20, SRCCOPY);
  EXPECT_EQ(readBack.Rows(), "ggg\nggg\n");

  platform::BitBlt(screen_, 0, 0, width, height, saved.dc(), 0, 0, SRCCOPY);
}

}  // namespace
