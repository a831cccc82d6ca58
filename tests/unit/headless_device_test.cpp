/*
 * Checks the headless backend that stands in for a display, along with the runtime calls that rest
 * on it. Tests script input, set the screen or queue random draws, call the platform functions,
 * and read back what the backend recorded. Time is simulated: the clock moves only as far as a
 * wait takes it, so no test sleeps. The backend's state is global, so the tests begin with a
 * reset, which also fixes the screen's size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/random_sequence.h"
#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/runtime/testing.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace {

using namespace platform;

class HeadlessDevice : public ::testing::Test {
 protected:
  // Four by two gives the eight pixels that the pictures below are written for.
  void SetUp() override { headless::Reset(4, 2); }
  static headless::HeadlessDisplay& Device() { return headless::Display(); }
};

TEST_F(HeadlessDevice, TheClockJumpsToTheEventOrTheDeadlineWhicheverIsFirst) {
  headless::ScriptInput(40, WM_KEYDOWN, 'A');
  headless::ScriptInput(80, WM_KEYUP, 'A');
  // Deadlines are times on the clock, not durations. The key at 40 comes before 100, so the clock
  // stops at 40; the next wait ends at 60 with nothing, since the key-up is not due until 80.
  auto first = Device().WaitForInput(100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, WM_KEYDOWN);
  EXPECT_EQ(Device().NowMs(), 40u);
  EXPECT_FALSE(Device().WaitForInput(60));
  EXPECT_EQ(Device().NowMs(), 60u);
  auto second = Device().WaitForInput(std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->message, WM_KEYUP);
  EXPECT_EQ(Device().NowMs(), 80u);
  // With no script left and no deadline, the wait has to return empty instead of hanging, and the
  // clock stays put.
  EXPECT_FALSE(Device().WaitForInput(std::nullopt)) << "no input can ever come";
  EXPECT_EQ(Device().NowMs(), 80u);
  EXPECT_FALSE(Device().WaitForInput(50)) << "a deadline in the past";
  EXPECT_EQ(Device().NowMs(), 80u) << "the clock never goes back";

  headless::ScriptInput(10, WM_CHAR, 'a');  // scripted late: comes at once
  auto late = Device().WaitForInput(80);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->wParam, WPARAM('a'));
  EXPECT_EQ(Device().NowMs(), 80u);
}

TEST_F(HeadlessDevice, PicturesCrossAsColorrefAndAreKeptAsRgb) {
  std::vector<COLORREF> picture = {0x00112233, 0x00445566, 0,          0x00FFFFFF,
                                   0x000000FF, 0x0000FF00, 0x00FF0000, 1};
  headless::SetScreenPicture(picture);
  EXPECT_EQ(headless::ScreenPicture(), picture);
  EXPECT_EQ(headless::ScreenPixel(0, 0), 0x00112233u);
  // Rows follow one another, so column 2 of row 1 is entry 1 x 4 + 2 = 6.
  EXPECT_EQ(headless::ScreenPixel(2, 1), 0x00FF0000u);
  const portable::Bitmap& screen = Device().Screen().Pixels();
  EXPECT_EQ(screen.pixels[0], 0x00332211u) << "red in the high byte";
  EXPECT_EQ(screen.pixels[4], 0x00FF0000u);
  // Three colours cannot fill eight pixels, and column 4 is one past the last.
  EXPECT_THROW(headless::SetScreenPicture(std::vector<COLORREF>(3)), std::invalid_argument);
  EXPECT_THROW(headless::ScreenPixel(4, 0), std::out_of_range);
}

TEST_F(HeadlessDevice, ResetGivesABlackScreenOfTheSizeAndForgetsTheLayer) {
  ATOM atom = 0;
  {
    WNDCLASSEXA record{sizeof(WNDCLASSEXA), 0,       &DefWindowProcA, 0,        0,
                       InstanceHandle(),    HICON{}, HCURSOR{},       HBRUSH{}, nullptr,
                       "clsKept",           HICON{}};
    atom = RegisterClassExA(&record);
    ASSERT_NE(atom, 0);
    HWND window = CreateWindowExA(0, "clsKept", "", WS_POPUP, 0, 0, 4, 2, HWND{}, HMENU{},
                                  InstanceHandle(), nullptr);
    SetTimer(window, 1, 50);
    SetCursor(HCURSOR{});
    ShowMessageBox("before");
    headless::SetScreenPicture(std::vector<COLORREF>(8, 0x00FFFFFF));
    // Armed only after the real SetTimer call above, which must succeed for there to be a timer to
    // forget.
    portable::FailCall("SetTimer");
  }
  // The new size differs from the fixture's, so the picture must now have 6 x 3 = 18 black pixels.
  headless::Reset(6, 3, 120);
  EXPECT_EQ(headless::ScreenPicture(), std::vector<COLORREF>(18, 0));
  EXPECT_FALSE(headless::ClassRegistered("clsKept"));
  EXPECT_TRUE(headless::Windows().empty());
  EXPECT_TRUE(headless::CursorShown());
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_EQ(headless::NowMs(), 0u);
  EXPECT_FALSE(portable::ShouldFail("SetTimer"));
  MSG message{};
  // A timer left over would deliver its message at 50 ms; with nothing that could ever arrive,
  // GetMessageA reports an error.
  EXPECT_EQ(GetMessageA(&message, HWND{}, 0, 0), -1) << "no timer survived";
}

TEST_F(HeadlessDevice, TheDesktopColourIsASystemColourTestsCanChange) {
  EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), 0x00A56E3Au);
  headless::SetSysColor(COLOR_BACKGROUND, 0x00010203);
  EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), 0x00010203u);
  // An index with no colour gives 0, as black would.
  EXPECT_EQ(GetSysColor(999), 0u);
}

TEST_F(HeadlessDevice, MessageBoxesCarryTheProgramTitle) {
  ShowMessageBox("InitApplication failed; aborting");
  ShowMessageBox("second");
  ASSERT_EQ(headless::MessageBoxes().size(), 2u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, "InitApplication failed; aborting");
  EXPECT_EQ(headless::MessageBoxes()[0].caption, "Screen Tessary");
  EXPECT_EQ(headless::MessageBoxes()[1].text, "second");
}

TEST_F(HeadlessDevice, ShellExecuteHandsItsRequestToTheHostAndRefusesNoFile) {
  HINSTANCE result =
      ShellExecuteA(HWND{5}, "open", "http://example.org/", nullptr, "C:\\", SW_SHOWNORMAL);
  // Windows counts results above 32 as success, so 42 passes and the refusal below must be 32 or
  // less.
  EXPECT_EQ(HandleValue(result), 42u);
  EXPECT_LE(HandleValue(ShellExecuteA(HWND{}, nullptr, nullptr, nullptr, nullptr, 0)), 32u)
      << "no file to open";
  // The refused call leaves no request behind.
  ASSERT_EQ(headless::ShellRequests().size(), 1u);
  const portable::ShellRequest& request = headless::ShellRequests()[0];
  EXPECT_EQ(request.owner, HWND{5});
  EXPECT_EQ(request.operation, "open");
  EXPECT_EQ(request.file, "http://example.org/");
  EXPECT_FALSE(request.parameters);
  EXPECT_EQ(request.directory, "C:\\");
  EXPECT_EQ(request.showCommand, SW_SHOWNORMAL);
}

// A twip is 1/1440 inch, so 96 dpi gives 1440 / 96 = 15 twips a pixel and a width of 1024 x 15 =
// 15360.
TEST(RunTimeTwips, FollowTheDisplayResolution) {
  struct Case {
    int width, height;
    double dpi;
    double twipsPerPixel, widthTwips, heightTwips;
  } cases[] = {{1024, 768, 96, 15, 15360, 11520},
               {1920, 1080, 120, 12, 23040, 12960},
               {800, 600, 144, 10, 8000, 6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    headless::Reset(c.width, c.height, c.dpi);
    EXPECT_DOUBLE_EQ(TwipsPerPixelX(), c.twipsPerPixel);
    EXPECT_DOUBLE_EQ(TwipsPerPixelY(), c.twipsPerPixel);
    EXPECT_DOUBLE_EQ(ScreenWidthTwips(), c.widthTwips);
    EXPECT_DOUBLE_EQ(ScreenHeightTwips(), c.heightTwips);
  }
}

TEST(RunTimeRandom, QueuedDrawsComeFirstThenTheSequenceFromItsStart) {
  headless::Reset(4, 2);
  // A separate generator tells what the sequence should yield, so no drawn values are written down
  // here.
  common::RandomSequence reference;
  float first = reference.Next(), second = reference.Next();
  platform::portable::QueueRandomDraws({0.5f, 0.0f});
  // A second call adds to the queue and does not replace it.
  platform::portable::QueueRandomDraws({0.999f});
  EXPECT_EQ(RandomDraw(), 0.5f);
  EXPECT_EQ(RandomDraw(), 0.0f);
  EXPECT_EQ(RandomDraw(), 0.999f);
  // Queued draws use up nothing of the sequence, which still begins at its first value.
  EXPECT_EQ(RandomDraw(), first);
  headless::Reset(4, 2);
  EXPECT_EQ(RandomDraw(), first) << "a reset starts the sequence again";
  EXPECT_EQ(RandomDraw(), second);
}

}  // namespace
