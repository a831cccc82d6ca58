/*
 * Runs GDI calls against the display of a headless device and checks the results in its pixels and
 * in the count of live objects. Drawing goes through a display context, while the headless
 * functions set up and read the same screen from the other side. Every test starts from a fresh 4
 * by 3 screen, and the reset also drops objects left by the test before, so most tests here do not
 * delete theirs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"

namespace {

using namespace platform;

class ScreenDc : public ::testing::Test {
 protected:
  static constexpr int kWidth = 4, kHeight = 3;
  void SetUp() override { headless::Reset(kWidth, kHeight); }
  HDC Display() { return CreateDCA("DISPLAY", nullptr, nullptr, nullptr); }
};

TEST_F(ScreenDc, OnlyTheWholeDisplayCanBeOpened) {
  for (const char* driver : {"DISPLAY", "display", "Display"}) {
    HDC dc = CreateDCA(driver, nullptr, nullptr, nullptr);
    EXPECT_NE(dc, HDC{}) << driver;
    EXPECT_NE(DeleteDC(dc), 0) << driver;
  }
  // Case does not matter, but the name must match in full: a trailing space or an extra letter is
  // refused.
  for (const char* driver : {"", "DISPLAY ", "DISPLAYS", "WINSPOOL"})
    EXPECT_EQ(CreateDCA(driver, nullptr, nullptr, nullptr), HDC{}) << driver;
  EXPECT_EQ(CreateDCA(nullptr, nullptr, nullptr, nullptr), HDC{});
  EXPECT_EQ(CreateDCA("DISPLAY", "\\\\.\\DISPLAY2", nullptr, nullptr), HDC{});
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
}

TEST_F(ScreenDc, CopiesReadAndWriteTheDeviceScreen) {
  // Twelve different colours, row by row, so that a pixel copied to the wrong place shows up.
  const std::vector<COLORREF> picture = {0x010203, 0x040506, 0x070809, 0x0A0B0C,
                                         0x0D0E0F, 0x101112, 0x131415, 0x161718,
                                         0x191A1B, 0x1C1D1E, 0x1F2021, 0x222324};
  headless::SetScreenPicture(picture);
  HDC screen = Display();
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ original = SelectObject(memory, CreateCompatibleBitmap(screen, kWidth, kHeight));
  ASSERT_NE(original, HGDIOBJ{});
  ASSERT_NE(BitBlt(memory, 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY), 0);

  RECT all{0, 0, kWidth, kHeight};
  // Blackens the screen so that colours seen later can only come from the memory copy.
  ASSERT_NE(FillRect(screen, &all, GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_EQ(headless::ScreenPicture(), std::vector<COLORREF>(kWidth * kHeight, 0));

  // Put back shifted by one column: the colours come back unchanged, through the memory copy.
  ASSERT_NE(BitBlt(screen, 1, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(headless::ScreenPixel(0, 1), 0u);
  EXPECT_EQ(headless::ScreenPixel(1, 0), picture[0]);
  EXPECT_EQ(headless::ScreenPixel(3, 2), picture[2 * kWidth + 2]);
}

TEST_F(ScreenDc, ScreenDcsHoldNoBitmap) {
  HDC screen = Display();
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
  EXPECT_EQ(SelectObject(screen, bitmap), HGDIOBJ{});
  EXPECT_NE(SelectObject(memory, bitmap), HGDIOBJ{});  // still free to go elsewhere
  // A brush, unlike a bitmap, can be selected here. The call returns the previous brush, which in
  // a new context is stock object 0.
  EXPECT_EQ(SelectObject(screen, GetStockObject(BLACK_BRUSH)), GetStockObject(0));
}

TEST_F(ScreenDc, SystemColoursComeFromTheDevice) {
  headless::SetSysColor(COLOR_BACKGROUND, 0x00332211);
  EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), 0x00332211u);
  HDC screen = Display();
  // GDI accepts a system colour index plus one in place of a brush handle; the one keeps index 0
  // apart from a null handle.
  HBRUSH background = HBRUSH{COLOR_BACKGROUND + 1};
  RECT left{0, 0, 1, kHeight}, frame{2, 0, 4, 3};
  EXPECT_NE(FillRect(screen, &left, background), 0);
  EXPECT_NE(FrameRect(screen, &frame, background), 0);
  const COLORREF b = 0x00332211;
  // The frame is only two pixels wide, so its one-pixel edges fill columns 2 and 3 completely.
  // Column 1 is untouched.
  EXPECT_EQ(headless::ScreenPicture(), (std::vector<COLORREF>{b, 0, b, b,  //
                                                              b, 0, b, b,  //
                                                              b, 0, b, b}));
  // A desktop brush made from the colour paints the same.
  HBRUSH solid = CreateSolidBrush(GetSysColor(COLOR_BACKGROUND));
  RECT middle{1, 1, 2, 2};
  EXPECT_NE(FillRect(screen, &middle, solid), 0);
  EXPECT_EQ(headless::ScreenPixel(1, 1), b);
}

TEST_F(ScreenDc, TheSaverSequenceReleasesEverything) {
  HDC screen = Display();
  HDC snapshot = CreateCompatibleDC(screen);
  HGDIOBJ oldSnapshot = SelectObject(snapshot, CreateCompatibleBitmap(screen, kWidth, kHeight));
  HDC work = CreateCompatibleDC(screen);
  HGDIOBJ oldWork = SelectObject(work, CreateCompatibleBitmap(screen, kWidth, kHeight));
  HBRUSH desktop = CreateSolidBrush(GetSysColor(COLOR_BACKGROUND));
  // Three contexts, two bitmaps and one brush.
  EXPECT_EQ(portable::LiveGdiObjects(), 6);

  // Selecting the old bitmap back returns the one made here, which must be out of its context
  // before it can be deleted.
  EXPECT_NE(DeleteObject(SelectObject(snapshot, oldSnapshot)), 0);
  EXPECT_NE(DeleteDC(snapshot), 0);
  EXPECT_NE(DeleteObject(SelectObject(work, oldWork)), 0);
  EXPECT_NE(DeleteDC(work), 0);
  EXPECT_NE(DeleteDC(screen), 0);
  EXPECT_NE(DeleteObject(desktop), 0);
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
}

TEST_F(ScreenDc, ResetForgetsEveryObject) {
  Display();
  CreateSolidBrush(0);
  headless::Reset(kWidth, kHeight);
  EXPECT_EQ(portable::LiveGdiObjects(), 0);
}

}  // namespace
