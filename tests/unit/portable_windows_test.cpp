/*
 * Drives the window, class, timer and cursor calls of the portable platform layer on a headless
 * display. A typical test registers the class, creates or shows a window, may put a lambda into
 * `handlers` for a message, and then calls functions directly or runs `Pump` over scripted input.
 * What the window procedure got is compared in order through `received` and `Messages()`, while
 * the `headless` queries give the window, timer, pixel and cursor state. `received` keeps growing
 * during a test, so tests clear it before the step they want to measure.
 */
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "platform/portable/runtime/testing.h"
#include "tests/unit/portable_window_fixture.h"

namespace {

using namespace window_testing;
using ClassTable = RecordingWindow;
using Windows = RecordingWindow;
using DefaultProcessing = RecordingWindow;
using Cursor = RecordingWindow;

// The colour expected where a window of the fixture's default class record has been erased. A
// COLORREF keeps red in its low byte, so this is red 0x3A, green 0x6E, blue 0xA5.
constexpr COLORREF kDesktop = 0x00A56E3A;

TEST_F(ClassTable, NamesAreUniqueWithoutRegardToCase) {
  EXPECT_NE(Register(), 0);
  // Differs from the registered name in case alone, so a table that compared exact bytes would
  // take it as a second class.
  WNDCLASSEXA sameName = Record("CLSRECORDING");
  EXPECT_EQ(RegisterClassExA(&sameName), 0);
  WNDCLASSEXA other = Record("clsOther");
  EXPECT_NE(RegisterClassExA(&other), 0);

  // The name matches but the instance does not, so the class has to survive this call. The
  // successful call after it shows that it did.
  EXPECT_EQ(UnregisterClassA("ClsRecording", HINSTANCE{7}), 0) << "another module's class";
  EXPECT_NE(UnregisterClassA("ClsRecording", InstanceHandle()), 0);
  EXPECT_EQ(UnregisterClassA("clsRecording", InstanceHandle()), 0) << "already gone";
  EXPECT_FALSE(headless::ClassRegistered(kClass));
  EXPECT_NE(Register(), 0) << "a removed name can be registered again";
}

// Each case takes a fresh good record and spoils one field, so a refusal can be put down to that
// field.
TEST_F(ClassTable, InvalidRecordsAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(WNDCLASSEXA&);
  } cases[] = {
      {"size of no record", [](WNDCLASSEXA& r) { r.cbSize = 0; }},
      {"size too small", [](WNDCLASSEXA& r) { r.cbSize = 44; }},
      {"no procedure", [](WNDCLASSEXA& r) { r.lpfnWndProc = nullptr; }},
      {"no name", [](WNDCLASSEXA& r) { r.lpszClassName = nullptr; }},
      {"empty name", [](WNDCLASSEXA& r) { r.lpszClassName = ""; }},
  };
  for (const Case& c : cases) {
    WNDCLASSEXA record = Record();
    c.spoil(record);
    EXPECT_EQ(RegisterClassExA(&record), 0) << c.what;
  }
  EXPECT_EQ(RegisterClassExA(nullptr), 0);
  EXPECT_EQ(UnregisterClassA(nullptr, InstanceHandle()), 0);
  // The 32-bit target's record size is accepted as well as this build's.
  WNDCLASSEXA thirtyTwoBit = Record();
  // Twelve fields of four bytes each, pointers included, make 48. The refused 44 above is one
  // field short of that.
  thirtyTwoBit.cbSize = 48;
  // Success here also shows that the refused records left nothing behind: the ones with a bad size
  // or no procedure carried this same name, and a stored one would make this a duplicate.
  EXPECT_NE(RegisterClassExA(&thirtyTwoBit), 0);
}

// The same call is refused while the window lives and accepted once it is destroyed, so windows
// have to go before their class.
TEST_F(ClassTable, AClassWithWindowsCannotBeUnregistered) {
  Register();
  HWND window = Create();
  EXPECT_EQ(UnregisterClassA(kClass, InstanceHandle()), 0);
  DestroyWindow(window);
  EXPECT_NE(UnregisterClassA(kClass, InstanceHandle()), 0);
}

TEST_F(Windows, CreationSendsWmCreateFromInsideTheCall) {
  Register();
  bool returned = false;
  // `returned` is still false while `Create` is on the stack. Had WM_CREATE been queued and
  // dispatched later, the handler would see true.
  handlers[WM_CREATE] = [&](HWND window, WPARAM, LPARAM) -> LRESULT {
    EXPECT_FALSE(returned);
    auto info = headless::WindowInfo(window);
    EXPECT_TRUE(info && !info->visible) << "the window exists, still invisible";
    EXPECT_NE(SetTimer(window, 1, 50), 0u) << "the handle is already usable";
    return 0;
  };
  HWND window = Create(0, 0, 64, 48);
  returned = true;
  ASSERT_NE(window, HWND{});
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_CREATE});
  // The timer set from inside WM_CREATE must outlive the creation, with the period it was given.
  EXPECT_EQ(headless::TimerPeriod(window, 1), 50u);
  auto info = headless::WindowInfo(window);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->className, kClass);
  EXPECT_EQ(info->style, WS_POPUP);
  // The rectangle holds edges, not a size: left 0 plus width 64. The origin is 0 here, so the two
  // look alike.
  EXPECT_EQ(info->rect.right, 64);
  EXPECT_EQ(info->rect.bottom, 48);
}

TEST_F(Windows, CreationFailsForUnknownClassesAndInjectedFailures) {
  EXPECT_EQ(Create(), HWND{}) << "class not registered";
  Register();
  EXPECT_EQ(CreateWindowExA(0, nullptr, "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, InstanceHandle(),
                            nullptr),
            HWND{});
  // The injected failure hits the next creation and is then used up, which the successful `Create`
  // at the end shows.
  portable::FailCall("CreateWindowExA", 1);
  EXPECT_EQ(Create(), HWND{});
  // Covers the three failed creations above together, so it has to stay ahead of the last
  // `Create`, which does send WM_CREATE.
  EXPECT_TRUE(received.empty()) << "a failed creation sends nothing";
  EXPECT_TRUE(headless::Windows().empty());
  EXPECT_NE(Create(), HWND{});
}

TEST_F(Windows, RefusedCreationDestroysTheWindow) {
  Register();
  // A result of -1 from WM_CREATE vetoes the window. It exists by then, so it is taken down with a
  // WM_DESTROY before the caller gets a null handle.
  handlers[WM_CREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; };
  EXPECT_EQ(Create(), HWND{});
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  EXPECT_TRUE(headless::Windows().empty());
}

TEST_F(Windows, DestroyingFromInsideAMessageSendsWmDestroyNested) {
  HWND window = Shown();
  SetTimer(window, 1, 50);
  // Both start at the opposite of what is expected, so the checks fail if the WM_DESTROY handler
  // never runs.
  BOOL killedInside = 0, secondDestroy = 1;
  handlers[WM_KEYDOWN] = [&](HWND w, WPARAM, LPARAM) -> LRESULT {
    EXPECT_NE(DestroyWindow(w), 0);
    EXPECT_FALSE(headless::WindowInfo(w)) << "gone once DestroyWindow returns";
    return 0;
  };
  handlers[WM_DESTROY] = [&](HWND w, WPARAM, LPARAM) -> LRESULT {
    killedInside = KillTimer(w, 1);
    secondDestroy = DestroyWindow(w);
    // Leaves a WM_QUIT for the pump to end on, with result 0 instead of the -1 it gives when there
    // is nothing left to wait for.
    PostQuitMessage(0);
    return 0;
  };
  // The key at 10 ends the window before its 50 ms timer is first due, which is why no WM_TIMER is
  // in the expected list.
  headless::ScriptInput(10, WM_KEYDOWN, 'A');
  std::vector<Got> got = Pump();
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_PAINT, WM_KEYDOWN, WM_DESTROY}));
  // Depth counts the procedure calls already under way: the key comes straight from the pump, and
  // WM_DESTROY from `DestroyWindow` within it.
  EXPECT_EQ(received[1].depth, 0);
  EXPECT_EQ(received[2].depth, 1) << "WM_DESTROY arrives inside the key's handling";
  EXPECT_NE(killedInside, 0) << "the window and its timer still exist during WM_DESTROY";
  EXPECT_EQ(secondDestroy, 0) << "no second WM_DESTROY";
  EXPECT_EQ(got.back().result, 0);
  EXPECT_EQ(got.back().message, WM_QUIT);
}

TEST_F(Windows, DestroyingKillsTheWindowsTimers) {
  Register();
  HWND window = Create();
  SetTimer(window, 1, 50);
  SetTimer(window, 2, 70);
  DestroyWindow(window);
  EXPECT_FALSE(headless::TimerPeriod(window, 1));
  EXPECT_FALSE(headless::TimerPeriod(window, 2));
  // A timer that outlived its window would give the pump a WM_TIMER to wait for instead of this
  // end.
  EXPECT_EQ(Pump().back().result, -1) << "no timer left to wait for";
}

TEST_F(Windows, StaleAndUnknownHandlesFailWithoutEffect) {
  Register();
  HWND destroyed = Create();
  DestroyWindow(destroyed);
  // Created after the other was destroyed, so reuse of a handle would show: if both had the same
  // value, `DestroyWindow(bad)` below would succeed and take the live window with it.
  HWND live = Create();
  // Drops the creation and destruction messages, so that an empty list at the end means the
  // failing calls sent nothing.
  received.clear();
  for (HWND bad : {destroyed, HWND{}, HWND{0xDEAD}}) {
    SCOPED_TRACE(HandleValue(bad));
    EXPECT_EQ(DestroyWindow(bad), 0);
    EXPECT_EQ(ShowWindow(bad, SW_SHOWNORMAL), 0);
    EXPECT_EQ(SetWindowPos(bad, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
    EXPECT_EQ(SetTimer(bad, 1, 50), 0u);
    EXPECT_EQ(KillTimer(bad, 1), 0);
    // WM_CLOSE is used because its default handling destroys a window, so a wrongly resolved
    // handle would do visible harm.
    EXPECT_EQ(DefWindowProcA(bad, WM_CLOSE, 0, 0), 0);
    MSG message{bad, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&message), 0);
  }
  EXPECT_EQ(DispatchMessageA(nullptr), 0);
  EXPECT_EQ(TranslateMessage(nullptr), 0);
  EXPECT_TRUE(received.empty()) << "nothing reached the live window";
  EXPECT_EQ(headless::Windows(), std::vector<HWND>{live});
}

TEST_F(Windows, ShowingActivatesThenErasesWithTheClassBackground) {
  Register();
  HWND window = Create(8, 4, 16, 8);
  received.clear();
  EXPECT_EQ(ShowWindow(window, SW_SHOWNORMAL), 0) << "was hidden";
  ASSERT_EQ(Messages(), (std::vector<UINT>{WM_ACTIVATE, WM_ERASEBKGND}));
  EXPECT_EQ(received[0].wParam, WA_ACTIVE);
  auto info = headless::WindowInfo(window);
  EXPECT_TRUE(info->visible && info->active);
  EXPECT_EQ(info->style & WS_VISIBLE, WS_VISIBLE);

  // The window covers x 8 to 23 and y 4 to 11, as the right edge 8 + 16 = 24 and the bottom edge 4
  // + 8 = 12 are outside. The first two points are its opposite corners, the other four lie one
  // pixel beyond each side.
  struct Point {
    int x, y;
    COLORREF expected;
  } points[] = {{8, 4, kDesktop}, {23, 11, kDesktop}, {7, 4, 0},
                {24, 11, 0},      {8, 3, 0},          {8, 12, 0}};
  for (const Point& p : points) EXPECT_EQ(headless::ScreenPixel(p.x, p.y), p.expected);
  EXPECT_EQ(portable::LiveGdiObjects(), 0) << "the erase DC is released";

  received.clear();
  // The result tells whether the window was visible before the call, not whether the call worked.
  EXPECT_NE(ShowWindow(window, SW_SHOWNORMAL), 0) << "was visible";
  EXPECT_TRUE(received.empty()) << "already active and erased";
}

TEST_F(Windows, EraseFollowsTheBackgroundBrushAndTheDesktopColour) {
  headless::SetSysColor(COLOR_BACKGROUND, 0x00123456);
  HBRUSH red = CreateSolidBrush(0x000000FF);
  struct Case {
    HBRUSH background;
    // A system colour is given as its index plus one, which keeps index 0 apart from a null brush.
    // With the null brush nothing is erased, so the pixel keeps the 0 put there below.
    COLORREF expected;
  } cases[] = {{HBRUSH{COLOR_BACKGROUND + 1}, 0x00123456}, {red, 0x000000FF}, {HBRUSH{}, 0}};
  for (const Case& c : cases) {
    // Blackens the whole 64 by 48 screen, so the colour of the case before cannot pass for this
    // one's.
    headless::SetScreenPicture(std::vector<COLORREF>(64 * 48, 0));
    WNDCLASSEXA record = Record(kClass, c.background);
    ASSERT_NE(RegisterClassExA(&record), 0);
    HWND window = Create(0, 0, 4, 4);
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(headless::ScreenPixel(3, 3), c.expected);
    EXPECT_EQ(headless::ScreenPixel(4, 4), 0u);
    // The next case registers the same name again, so the class has to go, and it can go only
    // after its window.
    DestroyWindow(window);
    UnregisterClassA(kClass, InstanceHandle());
  }
  DeleteObject(red);
}

TEST_F(Windows, ShowingPaintsOnceWhenTheQueueIsEmpty) {
  HWND window = Shown();
  std::vector<Got> got = Pump();
  // One WM_PAINT and the entry that ends the pump. A second paint would make it three.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_PAINT);
  EXPECT_EQ(got[0].window, window);
  EXPECT_EQ(got[1].result, -1);
}

TEST_F(Windows, WmPaintStopsEvenWhenTheProcedureIgnoresIt) {
  Shown();
  // The handler neither begins a paint nor validates the window. Were the paint still pending
  // after dispatch, the pump would deliver WM_PAINT again and again.
  handlers[WM_PAINT] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };
  EXPECT_EQ(Pump().size(), 2u);
}

TEST_F(Windows, ShowingAnotherWindowDeactivatesTheFirst) {
  HWND first = Shown();
  HWND second = Create();
  received.clear();
  ShowWindow(second, SW_SHOWNORMAL);
  // At least two, because the second window's own erase may follow the two activation messages
  // that matter here.
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0].message, WM_ACTIVATE);
  EXPECT_EQ(received[0].wParam, WA_INACTIVE);
  EXPECT_EQ(received[1].message, WM_ACTIVATE);
  EXPECT_EQ(received[1].wParam, WA_ACTIVE);
  // The activated window is told which window lost the activation.
  EXPECT_EQ(received[1].lParam, LPARAM(HandleValue(first)));
  EXPECT_FALSE(headless::WindowInfo(first)->active);
  EXPECT_TRUE(headless::WindowInfo(second)->active);
}

TEST_F(Windows, HidingTheActiveWindowDeactivatesIt) {
  HWND window = Shown();
  EXPECT_NE(ShowWindow(window, SW_HIDE), 0);
  // Exactly one message: `Shown` leaves `received` empty, and hiding sends neither an erase nor a
  // destroy.
  ASSERT_EQ(Messages(), std::vector<UINT>{WM_ACTIVATE});
  EXPECT_EQ(received[0].wParam, WA_INACTIVE);
  EXPECT_FALSE(headless::WindowInfo(window)->visible);
}

TEST_F(Windows, SetWindowPosRecordsTheTopmostBandAndKeepsThePlace) {
  Register();
  HWND window = Create(3, 4, 10, 20);
  // The two flags make the call ignore its zero position and size, so the rectangle stays at 3, 4
  // with edges 3 + 10 = 13 and 4 + 20 = 24.
  EXPECT_NE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
  auto info = headless::WindowInfo(window);
  EXPECT_TRUE(info->topmost);
  EXPECT_FALSE(info->visible) << "no show flag";
  EXPECT_EQ(info->rect.left, 3);
  EXPECT_EQ(info->rect.top, 4);
  EXPECT_EQ(info->rect.right, 13);
  EXPECT_EQ(info->rect.bottom, 24);
  EXPECT_TRUE(received.size() == 1) << "only WM_CREATE: a hidden window is not activated";

  // Without flags the place does change: top 2 plus height 6 gives the bottom edge 8. The null
  // handle asks for the top of the window's present band, so topmost stays set.
  SetWindowPos(window, HWND{}, 1, 2, 5, 6, 0);
  info = headless::WindowInfo(window);
  EXPECT_TRUE(info->topmost) << "the band is kept";
  EXPECT_EQ(info->rect.left, 1);
  EXPECT_EQ(info->rect.bottom, 8);
}

TEST_F(DefaultProcessing, CloseDestroysTheWindow) {
  HWND window = Shown();
  // Called directly, not dispatched, so WM_CLOSE itself never reaches the recording procedure and
  // WM_DESTROY alone is listed.
  EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_DESTROY});
  EXPECT_FALSE(headless::WindowInfo(window));
}

TEST_F(DefaultProcessing, AltF4BecomesSysCommandCloseThenClose) {
  struct Case {
    const char* what;
    WPARAM key;
    // The context bit says whether Alt was down. The second case sends WM_SYSKEYDOWN without it,
    // so neither the message nor the key is enough to close.
    LPARAM context;
    bool closes;
  } cases[] = {{"Alt+F4", VK_F4, KEY_CONTEXT_ALT, true},
               {"F4 without Alt", VK_F4, 0, false},
               {"Alt+F3", VK_F4 - 1, KEY_CONTEXT_ALT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases that do not close leave their window alive, so each starts from an empty 64 by 48
    // display.
    headless::Reset(64, 48);
    received.clear();
    HWND window = Shown();
    handlers[WM_DESTROY] = [](HWND, WPARAM, LPARAM) -> LRESULT {
      PostQuitMessage(0);
      return 0;
    };
    headless::ScriptInput(5, WM_SYSKEYDOWN, c.key, c.context);
    Pump();
    std::vector<UINT> expected = {WM_PAINT, WM_SYSKEYDOWN};
    // Each default step sends the next message through the window procedure, so all of them are
    // recorded and a program could step in at any one.
    if (c.closes) expected.insert(expected.end(), {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(headless::WindowInfo(window).has_value(), !c.closes);
    if (c.closes) {
      // Index 2 follows WM_PAINT and the key, so this is the WM_SYSCOMMAND.
      EXPECT_EQ(received[2].wParam, SC_CLOSE);
    }
    handlers.clear();
  }
}

TEST_F(DefaultProcessing, EraseReportsWhetherItErasedAndOtherMessagesGiveZero) {
  HWND window = Shown();
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // The device context travels in `wParam`. The result 1 says the background was erased, and
  // without a context it is 0.
  EXPECT_EQ(DefWindowProcA(window, WM_ERASEBKGND, HandleValue(display), 0), 1);
  EXPECT_EQ(DefWindowProcA(window, WM_ERASEBKGND, 0, 0), 0) << "no device context";
  DeleteDC(display);
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYUP, WM_MOUSEMOVE, WM_TIMER,
                       WM_ACTIVATE, WM_MOUSEWHEEL, WM_NULL})
    EXPECT_EQ(DefWindowProcA(window, message, 1, 1), 0) << message;
  // None of the messages above may close the window as a side effect.
  EXPECT_TRUE(headless::WindowInfo(window));
}

TEST_F(Cursor, SetCursorHandsBackTheCursorShownUntilNow) {
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  ASSERT_NE(arrow, HCURSOR{});
  EXPECT_EQ(LoadCursorA(HINSTANCE{}, IDC_ARROW), arrow) << "the one stock cursor";
  EXPECT_EQ(headless::CurrentCursor(), arrow) << "the arrow shows at start";

  EXPECT_EQ(SetCursor(HCURSOR{}), arrow);
  EXPECT_FALSE(headless::CursorShown());
  EXPECT_EQ(SetCursor(HCURSOR{}), HCURSOR{}) << "hidden already";
  // An unknown handle changes nothing: the null result is the hidden state from before, and the
  // cursor stays hidden.
  EXPECT_EQ(SetCursor(HCURSOR{0x1234}), HCURSOR{}) << "no such cursor";
  EXPECT_FALSE(headless::CursorShown());
  // Null again, since nothing was shown until this call. A caller cannot tell that from a refused
  // handle by the result alone.
  EXPECT_EQ(SetCursor(arrow), HCURSOR{});
  EXPECT_TRUE(headless::CursorShown());
  EXPECT_EQ(LoadCursorA(HINSTANCE{}, ResourceId{1}), HCURSOR{});
}

TEST_F(Cursor, DefaultSetCursorShowsTheClassCursorOverTheClientArea) {
  HWND window = Shown();
  // Hidden first, so that showing the class cursor makes a difference that can be seen.
  SetCursor(HCURSOR{});
  // The low word of `lParam` says which part of the window the pointer is over: 2 is the caption,
  // 1 the client area. The high word holds the mouse message.
  constexpr LPARAM kOverCaption = 2;
  EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, HandleValue(window), kOverCaption), 0);
  EXPECT_FALSE(headless::CursorShown());
  EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, HandleValue(window), 1 | (WM_MOUSEMOVE << 16)), 1);
  EXPECT_EQ(headless::CurrentCursor(), LoadCursorA(HINSTANCE{}, IDC_ARROW));
}

}  // namespace
