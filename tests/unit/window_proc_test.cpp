/*
 * Drives the saver on the headless platform in two ways: whole runs through MainProc::Main() with
 * scripted input, judged by the virtual time at which they end, and single messages handed to
 * MainProc::WindowProc on a window opened by hand. Both start from a 64 x 48 screen with 4 x 3
 * blocks. The checks read state the saver leaves in globals, such as block positions and the mouse
 * count, so they have to come before the next start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "app/window_proc.h"
#include "effect/block_grid.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "platform/runtime.h"
#include "platform/window.h"
#include "tests/fixtures/saver_process.h"
#include "tests/fixtures/test_picture.h"

namespace {

using namespace platform;

struct Input {
  std::uint32_t atMs;
  UINT message;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Later than the last scripted event in these tests, at 9000 ms, so a run that misses its ending
// event stops here and fails on the time instead of waiting for ever.
constexpr std::uint32_t kBackstopMs = 20000;

// Runs the saver through its message loop with the scripted input, a key press far later as a
// backstop, and gives the virtual time at which the run ended.
std::uint32_t RunSaver(const std::vector<Input>& script) {
  fixtures::StartSaverProcess(64, 48);
  fixtures::StoreBlockCounts(4, 3);
  headless::SetArgumentText("/s");
  for (const Input& input : script)
    headless::ScriptInput(input.atMs, input.message, input.wParam, input.lParam);
  headless::ScriptInput(kBackstopMs, WM_KEYDOWN, 'Z');
  MainProc::Main();
  return headless::NowMs();
}

// Blocks are numbered from 1, so home for column 2, row 3 is one block width across and two block
// heights down. One block off its place is enough to show that a frame moved something.
bool AnyBlockAwayFromHome() {
  for (int c = 1; c <= modScreen::nXBlocks; ++c) {
    for (int r = 1; r <= modScreen::nYBlocks; ++r) {
      const modScreen::BlockState& block = modScreen::Blocks(c, r);
      if (block.Left != (c - 1) * modScreen::lBlockWidth ||
          block.Top != (r - 1) * modScreen::lBlockHeight)
        return true;
    }
  }
  return false;
}

void ExpectCleanEnd(const std::string& name) {
  EXPECT_EQ(headless::ScreenPicture(), fixtures::TestPicture(64, 48)) << name;
  EXPECT_EQ(platform::portable::LiveGdiObjects(), 0) << name;
  EXPECT_TRUE(headless::Windows().empty()) << name;
  EXPECT_FALSE(headless::ClassRegistered(MainProc::kClassName)) << name;
  EXPECT_TRUE(headless::MessageBoxes().empty()) << name;
  EXPECT_TRUE(headless::CursorShown()) << name;
}

TEST(SaverRun, EachEndingEventEndsTheRunWithTheScreenRestored) {
  // The mouse cases pin the limit: moves and button presses share one count, three are let through
  // and the fourth ends the run. The 9000 ms case shows that the count does not lapse with time.
  struct Case {
    std::string name;
    std::vector<Input> script;
    std::uint32_t endsAtMs;
  } cases[] = {
      {"key press", {{300, WM_KEYDOWN, 'A'}}, 300},
      {"key press after mouse",
       {{100, WM_MOUSEMOVE}, {200, WM_MOUSEMOVE}, {300, WM_KEYDOWN, 'A'}},
       300},
      {"deactivation", {{300, WM_ACTIVATE, WA_INACTIVE}}, 300},
      {"fourth mouse move",
       {{100, WM_MOUSEMOVE}, {150, WM_MOUSEMOVE}, {200, WM_MOUSEMOVE}, {300, WM_MOUSEMOVE}},
       300},
      {"fourth mouse message a click, long after",
       {{100, WM_MOUSEMOVE}, {150, WM_RBUTTONDOWN}, {200, WM_MBUTTONDOWN}, {9000, WM_LBUTTONDOWN}},
       9000},
      {"Alt+F4", {{300, WM_SYSKEYDOWN, VK_F4, KEY_CONTEXT_ALT}}, 300},
      {"close request", {{300, WM_CLOSE}}, 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunSaver(c.script), c.endsAtMs) << c.name;
    // Without this check a run that ended on time but drew nothing would pass, since an untouched
    // screen also equals the test picture.
    EXPECT_TRUE(AnyBlockAwayFromHome()) << c.name << ": no frame was drawn";
    ExpectCleanEnd(c.name);
  }
}

TEST(SaverRun, OtherMessagesDoNotEndTheRun) {
  constexpr WPARAM VK_MENU = 0x12, VK_F10 = 0x79;
  // In the minimised case the low word of 0x00010000 is 0, which is WA_INACTIVE, and the nonzero
  // high word marks the window as minimised; such a deactivation must not end the run.
  struct Case {
    std::string name;
    std::vector<Input> script;
  } cases[] = {
      {"three mouse messages", {{100, WM_MOUSEMOVE}, {150, WM_LBUTTONDOWN}, {200, WM_RBUTTONDOWN}}},
      {"button releases",
       {{100, WM_LBUTTONUP},
        {110, WM_RBUTTONUP},
        {120, WM_MBUTTONUP},
        {130, WM_LBUTTONUP},
        {140, WM_RBUTTONUP},
        {150, WM_MBUTTONUP}}},
      {"wheel",
       {{100, WM_MOUSEWHEEL, 120 << 16},
        {150, WM_MOUSEWHEEL},
        {200, WM_MOUSEWHEEL},
        {250, WM_MOUSEWHEEL}}},
      {"double-click messages",
       {{100, WM_LBUTTONDBLCLK},
        {150, WM_RBUTTONDBLCLK},
        {200, WM_MBUTTONDBLCLK},
        {250, WM_LBUTTONDBLCLK}}},
      {"Alt and F10",
       {{100, WM_SYSKEYDOWN, VK_MENU, KEY_CONTEXT_ALT},
        {200, WM_SYSKEYDOWN, VK_F10},
        {250, WM_SYSKEYUP, VK_F10}}},
      {"key release and character", {{100, WM_KEYUP, 'A'}, {150, WM_CHAR, 'a'}}},
      {"activation", {{100, WM_ACTIVATE, WA_ACTIVE}, {150, WM_ACTIVATE, WA_CLICKACTIVE}}},
      {"minimised deactivation", {{100, WM_ACTIVATE, 0x00010000}}},
      {"another timer", {{100, WM_TIMER, 2}}},
      {"cursor requests", {{100, WM_SETCURSOR}, {150, WM_SETCURSOR}}},
  };
  for (const Case& c : cases) {
    std::vector<Input> script = c.script;
    // This key press fixes the expected end: had a message before it ended the run, the time would
    // be earlier. If button releases were counted, for example, the fourth would give 130 instead
    // of 500.
    script.push_back({500, WM_KEYDOWN, 'A'});
    EXPECT_EQ(RunSaver(script), 500u) << c.name;
    ExpectCleanEnd(c.name);
  }
}

// The saver window made by the start-up procedure's own steps, outside the message loop.
HWND OpenSaverWindow() {
  fixtures::StartSaverProcess(64, 48);
  fixtures::StoreBlockCounts(4, 3);
  HINSTANCE instance = platform::InstanceHandle();
  EXPECT_TRUE(MainProc::InitApplication(instance));
  EXPECT_TRUE(MainProc::InitInstance(instance));
  // The gtest ASSERT macros need a function returning void, so failures here are EXPECTs and a
  // null handle tells the caller to stop with its own ASSERT_NE.
  return headless::Windows().empty() ? HWND{} : headless::Windows()[0];
}

TEST(WindowProc, OnlyTimerOneDrawsAFrame) {
  HWND window = OpenSaverWindow();
  ASSERT_NE(window, HWND{});
  // Blacked out after the window is open, so that a frame drawn by timer 1 changes the picture and
  // one wrongly drawn by timer 2 would show.
  headless::SetScreenPicture(std::vector<COLORREF>(64 * 48, 0));
  EXPECT_EQ(MainProc::WindowProc(window, WM_TIMER, 2, 0), 0);
  EXPECT_FALSE(AnyBlockAwayFromHome());
  EXPECT_EQ(headless::ScreenPixel(0, 0), 0u);
  EXPECT_EQ(MainProc::WindowProc(window, WM_TIMER, 1, 0), 0);
  EXPECT_TRUE(AnyBlockAwayFromHome());
  EXPECT_NE(headless::ScreenPicture(), std::vector<COLORREF>(64 * 48, 0));
  DestroyWindow(window);
}

TEST(WindowProc, HandledMessagesGiveZeroAndKeepTheWindow) {
  HWND window = OpenSaverWindow();
  ASSERT_NE(window, HWND{});
  struct Case {
    UINT message;
    WPARAM wParam;
  } cases[] = {{WM_ACTIVATE, WA_ACTIVE},
               {WM_ACTIVATE, WA_CLICKACTIVE},
               {WM_ACTIVATE, 0x00010000},
               {WM_SETCURSOR, 0},
               {WM_TIMER, 1},
               {WM_TIMER, 7},
               {WM_MOUSEMOVE, 0},
               {WM_LBUTTONDOWN, 0},
               {WM_RBUTTONDOWN, 0}};
  // The cases share one window, and exactly three of them are mouse messages, the most it
  // survives. A fourth in the table would close it inside the loop; the WM_MBUTTONDOWN below does
  // so, without raising the count past 3.
  for (const Case& c : cases) {
    EXPECT_EQ(MainProc::WindowProc(window, c.message, c.wParam, 0), 0) << c.message;
    EXPECT_FALSE(headless::Windows().empty()) << c.message;
  }
  EXPECT_EQ(MainProc::nMouseEvents, 3);
  EXPECT_EQ(MainProc::WindowProc(window, WM_MBUTTONDOWN, 0, 0), 0);
  EXPECT_TRUE(headless::Windows().empty());
  EXPECT_EQ(MainProc::nMouseEvents, 3);
}

TEST(WindowProc, TheCursorHiddenFirstIsTheOneShownAgain) {
  HWND window = OpenSaverWindow();
  ASSERT_NE(window, HWND{});
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  ASSERT_EQ(headless::CurrentCursor(), arrow);
  // As the platform sends it when the mouse moves over the window's client area.
  constexpr LPARAM kOverClientArea = 1 | LPARAM(WM_MOUSEMOVE) << 16;
  // Sent twice because the second request finds the cursor already hidden: saving the current
  // cursor again would replace the arrow in hOldCursor with the hidden one.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(MainProc::WindowProc(window, WM_SETCURSOR, HandleValue(window), kOverClientArea), 0);
    EXPECT_FALSE(headless::CursorShown());
  }
  EXPECT_EQ(MainProc::hOldCursor, arrow);
  DestroyWindow(window);
  EXPECT_EQ(headless::CurrentCursor(), arrow);
  EXPECT_FALSE(headless::TimerPeriod(window, 1));
}

TEST(WindowProc, WithoutAHiddenCursorTheEndSetsNoCursor) {
  // Cursors set by someone else while the saver never hid one: nothing of the saver's to give.
  for (HCURSOR other : {HCURSOR{}, LoadCursorA(HINSTANCE{}, ResourceId{32514})}) {
    HWND window = OpenSaverWindow();
    ASSERT_NE(window, HWND{});
    // No WM_SETCURSOR is sent to the window here, so the saver has saved no cursor. The null and
    // non-null values show that destroying the window replaces neither.
    SetCursor(other);
    DestroyWindow(window);
    EXPECT_EQ(headless::CurrentCursor(), other) << HandleValue(other);
  }
}

}  // namespace
