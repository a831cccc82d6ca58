/*
 * Checks how the command line picks a mode and how the saver comes up: the window class first,
 * then the window with its timer, and what is left when either step fails. Tests that run the
 * program or start the saver first get a fake process from StartSaverProcess, then set the
 * argument, the stored counts or a call that is to fail, because start-up meets them on its way.
 * InitApplication comes before InitInstance, as a window needs its class. The resulting counts and
 * block sizes are read from modScreen, which the process shares.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/start_up.h"
#include "effect/block_grid.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "platform/portable/runtime/testing.h"
#include "platform/runtime.h"
#include "platform/window.h"
#include "tests/fixtures/saver_process.h"
#include "tests/fixtures/test_picture.h"

namespace {

using MainProc::StartMode;

// After the cut "/sx" is the same as "/s", but " /s" becomes a space and a slash and so starts
// nothing. An empty argument starts the saver.
TEST(StartMode, OnlyTheFirstTwoCharactersFoldedToLowerCaseCount) {
  struct Case {
    const char* argument;
    StartMode mode;
  } cases[] = {
      {"", StartMode::Saver},        {"/s", StartMode::Saver},      {"/S", StartMode::Saver},
      {"/s 1234", StartMode::Saver}, {"/sx", StartMode::Saver},     {"/c", StartMode::Setup},
      {"/C", StartMode::Setup},      {"/c:1234", StartMode::Setup}, {"/c 1234", StartMode::Setup},
      {"/p 1234", StartMode::None},  {"/a", StartMode::None},       {"-s", StartMode::None},
      {"s", StartMode::None},        {"/", StartMode::None},        {" /s", StartMode::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainProc::ModeFromArgument(c.argument), c.mode) << c.argument;
}

TEST(StartUp, OtherModesEndAtOnceShowingAndReadingNothing) {
  for (const char* argument : {"/p 1234", "/a", "-s", "s", "/"}) {
    fixtures::StartSaverProcess(64, 48);
    headless::SetArgumentText(argument);
    MainProc::Main();
    EXPECT_FALSE(headless::ClassRegistered(MainProc::kClassName)) << argument;
    EXPECT_TRUE(headless::Windows().empty()) << argument;
    EXPECT_TRUE(headless::MessageBoxes().empty()) << argument;
    EXPECT_EQ(platform::portable::LiveGdiObjects(), 0) << argument;
    // The fake clock still at 0 shows that no time was spent waiting.
    EXPECT_EQ(headless::NowMs(), 0u) << argument;
  }
}

TEST(StartUp, AFailedClassRegistrationShowsOneBoxAndAttemptsNoWindow) {
  fixtures::StartSaverProcess(64, 48);
  platform::portable::FailCall("RegisterClassExA");
  platform::portable::FailCall("CreateWindowExA", 1);  // still pending if no window is attempted
  // The headless platform ends the program by throwing, so everything after this line looks at the
  // state the failed start left.
  EXPECT_THROW(MainProc::Main(), headless::ProgramEnded);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, "InitApplication failed; aborting");
  EXPECT_TRUE(platform::portable::ShouldFail("CreateWindowExA"));
  EXPECT_EQ(platform::portable::LiveGdiObjects(), 0);
}

TEST(StartUp, AFailedWindowCreationShowsOneBoxAndUnregistersTheClass) {
  fixtures::StartSaverProcess(64, 48);
  platform::portable::FailCall("CreateWindowExA");
  EXPECT_THROW(MainProc::Main(), headless::ProgramEnded);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, "InitInstance failed; aborting");
  // The class was registered before the window failed, so start-up has to take it back.
  EXPECT_FALSE(headless::ClassRegistered(MainProc::kClassName));
  EXPECT_TRUE(headless::Windows().empty());
}

TEST(StartUp, TheSaverWindowCoversTheScreenTopmostAndShownWithItsTimer) {
  fixtures::StartSaverProcess(80, 60);
  fixtures::StoreBlockCounts(4, 3);
  platform::HINSTANCE instance = platform::InstanceHandle();
  ASSERT_TRUE(MainProc::InitApplication(instance));
  EXPECT_TRUE(headless::ClassRegistered(MainProc::kClassName));
  ASSERT_TRUE(MainProc::InitInstance(instance));

  ASSERT_EQ(headless::Windows().size(), 1u);
  platform::HWND window = headless::Windows()[0];
  std::optional<headless::WindowState> state = headless::WindowInfo(window);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->className, MainProc::kClassName);
  EXPECT_EQ(state->rect.left, 0);
  EXPECT_EQ(state->rect.top, 0);
  EXPECT_EQ(state->rect.right, 80);
  EXPECT_EQ(state->rect.bottom, 60);
  EXPECT_EQ(state->style, platform::WS_POPUP | platform::WS_VISIBLE);
  EXPECT_EQ(state->exStyle, 0u);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->active);
  EXPECT_TRUE(state->topmost);
  EXPECT_EQ(headless::TimerPeriod(window, 1), std::optional<platform::UINT>(50));
  // The window's background is the desktop colour; the snapshot was taken before it showed.
  EXPECT_EQ(headless::ScreenPixel(10, 10), fixtures::kDesktopColour);

  // Destroying the window must bring back the picture that was on the screen and release every
  // graphics object made for the saver.
  platform::DestroyWindow(window);
  EXPECT_EQ(headless::ScreenPicture(), fixtures::TestPicture(80, 60));
  EXPECT_EQ(platform::portable::LiveGdiObjects(), 0);
  platform::MSG message{};
  // GetMessageA returns 0 only for WM_QUIT, so a message loop would end here; the destroyed window
  // has to have posted it.
  EXPECT_EQ(platform::GetMessageA(&message, platform::HWND{}, 0, 0), 0);
  EXPECT_EQ(message.message, platform::WM_QUIT);
  EXPECT_EQ(message.wParam, 0u);
  // Succeeds only when no window of the class is left.
  EXPECT_TRUE(platform::UnregisterClassA(MainProc::kClassName, instance));
}

// Both axes have one resolution, so the rows follow the pixels' own shape exactly: 40 columns on
// 1280 x 1024 are 32 rows whatever the resolution, though twips computed from 100.037 dots per
// inch (what Xvfb reports) make the height a hair under 0.8 of the width.
TEST(StartUp, RowsFollowThePixelsShapeAtEveryResolution) {
  const struct {
    int width, height;
  } screens[] = {{800, 600},   {1024, 768},  {1280, 800},  {1280, 1024}, {1366, 768},
                 {1400, 1050}, {1440, 900},  {1680, 1050}, {1920, 1080}, {1920, 1200},
                 {2560, 1440}, {3440, 1440}, {3840, 2160}, {1080, 1920}};
  // 1280 * 25.4 / 325: the resolution Xvfb gives a screen of 1280 pixels and 325 mm.
  const double resolutions[] = {72, 96, 1280 * 25.4 / 325, 100.037, 110, 120, 144, 150, 192, 300};
  int wrong = 0;
  for (const auto& screen : screens) {
    for (double dpi : resolutions) {
      for (std::int32_t columns : {40, 20}) {
        // A new process for each of the 280 combinations, so no count from the one before can pass
        // for this one's.
        fixtures::StartSaverProcess(screen.width, screen.height, dpi);
        fixtures::StoreBlockCounts(columns);
        platform::HINSTANCE instance = platform::InstanceHandle();
        ASSERT_TRUE(MainProc::InitApplication(instance));
        ASSERT_TRUE(MainProc::InitInstance(instance));
        // Integer division rounds down: 768 * 40 / 1366 gives 22. For 1280 x 1024 the quotient is
        // exactly 32, where a height short by a hair would drop to 31.
        const int rows = screen.height * columns / screen.width;
        EXPECT_EQ(modScreen::nXBlocks, columns);
        // Counts every mismatch but describes only the first ten; the total is checked after the
        // loops.
        if (modScreen::nYBlocks != rows && ++wrong <= 10) {
          ADD_FAILURE() << screen.width << " x " << screen.height << " at " << dpi << " dpi, "
                        << columns << " columns: " << modScreen::nYBlocks << " rows, not " << rows;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // The table's own case: 20 columns on 1280 x 1024 are 16 rows of 64 x 64.
  fixtures::StartSaverProcess(1280, 1024, 1280 * 25.4 / 325);
  // 1280 / 20 and 1024 / 16 are both 64, so the blocks are square.
  fixtures::StoreBlockCounts(20);
  ASSERT_TRUE(MainProc::InitApplication(platform::InstanceHandle()));
  ASSERT_TRUE(MainProc::InitInstance(platform::InstanceHandle()));
  EXPECT_EQ(modScreen::nYBlocks, 16);
  EXPECT_EQ(modScreen::lBlockWidth, 64);
  EXPECT_EQ(modScreen::lBlockHeight, 64);
}

}  // namespace
