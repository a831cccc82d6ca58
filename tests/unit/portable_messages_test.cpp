/*
 * Runs the message loop on the headless platform, where the clock is simulated and moves on to the
 * next due event instead of waiting. Tests script input, set timers or post messages, then pump
 * the loop and compare what it returned, with times, against what the window procedure recorded.
 * Together they fix the order of posted messages, quit, input and timers, and the cases where the
 * loop gives -1 because nothing can ever arrive. Handlers set in the fixture's map replace the
 * default handling of a message, and the recorded list is cleared where only later messages
 * matter.
 */
#include <gtest/gtest.h>

#include "platform/portable/runtime/testing.h"
#include "tests/unit/portable_window_fixture.h"

namespace {

using namespace window_testing;
using MessageLoop = RecordingWindow;
using Timers = RecordingWindow;

// One delivered message with the simulated time it carries, so that a whole timeline can be
// compared as a single vector.
struct Seen {
  UINT message;
  WPARAM wParam;
  std::uint32_t atMs;
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a timeline when a comparison fails. The message and its parameter are in hex,
// and the stream is set back to decimal before the time.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << std::hex << seen.message << ", " << seen.wParam << std::dec << " @"
             << seen.atMs << "}";
}

// What the loop delivered, without the end of it.
std::vector<Seen> Delivered(const std::vector<Got>& got) {
  std::vector<Seen> seen;
  // Pump also records the call that ended it, with result 0 for quit or -1 for nothing left, and
  // those entries are not messages.
  for (const Got& g : got)
    if (g.result > 0) seen.push_back({g.message, g.wParam, g.timeMs});
  return seen;
}

TEST_F(MessageLoop, NothingToWaitForGivesMinusOne) {
  MSG message{};
  EXPECT_EQ(GetMessageA(&message, HWND{}, 0, 0), -1);
  EXPECT_EQ(GetMessageA(nullptr, HWND{}, 0, 0), -1);
  // The new window still has its first paint waiting, so the -1 below comes from the unknown
  // handle and not from an idle loop.
  Shown();
  EXPECT_EQ(GetMessageA(&message, HWND{0x77}, 0, 0), -1) << "no such window";
}

TEST_F(MessageLoop, QuitComesAfterPostedMessagesAndBeforeInputAndTimers) {
  HWND window = ShownAndPainted();
  SetTimer(window, 1, 50);
  headless::AdvanceClock(100);  // the timer is due
  headless::ScriptInput(0, WM_KEYDOWN, 'K');
  // Alt+F4 posts WM_SYSCOMMAND; the quit asked for in the same handling comes after it.
  handlers[WM_SYSKEYDOWN] = [](HWND w, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // The default handling must run first: it posts WM_SYSCOMMAND, and the quit is then asked for
    // behind it.
    DefWindowProcA(w, WM_SYSKEYDOWN, wParam, lParam);
    PostQuitMessage(7);
    return 0;
  };
  handlers[WM_SYSCOMMAND] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };
  MSG alt{window, WM_SYSKEYDOWN, VK_F4, KEY_CONTEXT_ALT, 0, {}};
  // Dispatched straight to the window, so this message is in neither the queue nor the pumped
  // results.
  DispatchMessageA(&alt);

  std::vector<Got> got = Pump();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(got[0].wParam, SC_CLOSE);
  EXPECT_EQ(got[1].result, 0);
  EXPECT_EQ(got[1].message, WM_QUIT);
  EXPECT_EQ(got[1].wParam, 7u) << "the exit code";
  // Pump stopped at the quit, so a second one finds the key, due since 0, and the timer, due since
  // 50. The key comes first although the clock already stands at 100.
  EXPECT_EQ(Delivered(Pump(2)).front().message, WM_KEYDOWN) << "input and timer still wait";
}

TEST_F(MessageLoop, InputGoesToTheActiveWindowInTimeOrderBetweenTimerTicks) {
  HWND window = ShownAndPainted();
  SetTimer(window, 1, 50);
  headless::ScriptInput(120, WM_KEYUP, 'B');
  headless::ScriptInput(100, WM_KEYDOWN, 'A');  // as the timer falls due: input goes first
  headless::ScriptInput(120, WM_CHAR, 'b');     // same time: the order of scripting
  std::vector<Got> got = Pump(7);
  // Seven messages cover 200 ms. At 100 the key goes before the tick, which still carries 100, and
  // the two inputs at 120 keep their scripted order although WM_CHAR was scripted last.
  EXPECT_EQ(Delivered(got), (std::vector<Seen>{{WM_TIMER, 1, 50},
                                               {WM_KEYDOWN, 'A', 100},
                                               {WM_TIMER, 1, 100},
                                               {WM_KEYUP, 'B', 120},
                                               {WM_CHAR, 'b', 120},
                                               {WM_TIMER, 1, 150},
                                               {WM_TIMER, 1, 200}}));
  for (const Got& g : got) EXPECT_EQ(g.window, window);
}

TEST_F(MessageLoop, InputWithoutAnActiveWindowIsLost) {
  Register();
  Create();  // never shown
  headless::ScriptInput(10, WM_KEYDOWN, 'A');
  EXPECT_EQ(Pump().back().result, -1);
  // The procedure saw nothing after creation, so the key was thrown away and not kept for a later
  // activation.
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_CREATE});
}

TEST_F(MessageLoop, MouseMessagesArePrecededBySetCursor) {
  HWND window = ShownAndPainted();
  struct Case {
    UINT message;
    bool setsCursor;
  } cases[] = {{WM_MOUSEMOVE, true},   {WM_LBUTTONDOWN, true}, {WM_RBUTTONDOWN, true},
               {WM_MBUTTONDOWN, true}, {WM_LBUTTONUP, true},   {WM_LBUTTONDBLCLK, true},
               {WM_MOUSEWHEEL, false}, {WM_KEYDOWN, false},    {WM_SYSKEYDOWN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    received.clear();
    // Scripted for the present moment, so the next GetMessageA returns it without moving the
    // clock. The message is never dispatched here, so whatever is recorded was sent by GetMessageA
    // itself.
    headless::ScriptInput(headless::NowMs(), c.message, 0, 0x00050006);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, HWND{}, 0, 0), 1);
    EXPECT_EQ(message.message, c.message);
    EXPECT_EQ(message.lParam, 0x00050006);
    if (c.setsCursor) {
      ASSERT_EQ(Messages(), std::vector<UINT>{WM_SETCURSOR}) << "sent before it is returned";
      EXPECT_EQ(received[0].wParam, HandleValue(window));
      // The low word is the hit test code 1, the client area, and the high word is the mouse
      // message: WM_MOUSEMOVE, 0x200, gives 0x02000001.
      EXPECT_EQ(received[0].lParam, LPARAM(1 | (c.message << 16)));
    } else {
      EXPECT_TRUE(received.empty());
    }
  }
}

TEST_F(MessageLoop, TheWindowProcedureHidesTheCursorThroughSetCursor) {
  ShownAndPainted();
  HCURSOR saved{};
  // Returning without DefWindowProcA keeps the default handling from putting the class cursor
  // back. SetCursor hands over the cursor it replaces, which is the arrow of the window class.
  handlers[WM_SETCURSOR] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    saved = SetCursor(HCURSOR{});
    return 0;
  };
  headless::ScriptInput(5, WM_MOUSEMOVE);
  Pump(1);
  EXPECT_FALSE(headless::CursorShown());
  EXPECT_EQ(saved, LoadCursorA(HINSTANCE{}, IDC_ARROW));
}

TEST_F(MessageLoop, AMouseMessageForAWindowDestroyedBySetCursorIsDropped) {
  ShownAndPainted();
  handlers[WM_SETCURSOR] = [](HWND w, WPARAM, LPARAM) -> LRESULT {
    DestroyWindow(w);
    return 0;
  };
  headless::ScriptInput(5, WM_MOUSEMOVE);
  std::vector<Got> got = Pump();
  ASSERT_EQ(got.size(), 1u) << "the mouse message is not returned";
  EXPECT_EQ(got[0].result, -1);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SETCURSOR, WM_DESTROY}));
}

TEST_F(MessageLoop, MessagesForADestroyedWindowAreDropped) {
  HWND window = ShownAndPainted();
  handlers[WM_SYSCOMMAND] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; };
  DefWindowProcA(window, WM_SYSKEYDOWN, VK_F4, KEY_CONTEXT_ALT);  // posts WM_SYSCOMMAND
  DestroyWindow(window);
  // Forgets the WM_DESTROY just recorded, so that an empty list afterwards proves the queued
  // message never reached the procedure.
  received.clear();
  std::vector<Got> got = Pump();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_SYSCOMMAND) << "still in the queue";
  EXPECT_EQ(got[1].result, -1);
  EXPECT_TRUE(received.empty()) << "but not dispatched";
}

TEST_F(MessageLoop, TranslateMessageReportsKeyMessages) {
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
    MSG key{HWND{}, message, 'A', 0, 0, {}};
    EXPECT_NE(TranslateMessage(&key), 0) << message;
  }
  MSG other{HWND{}, WM_MOUSEMOVE, 0, 0, 0, {}};
  EXPECT_EQ(TranslateMessage(&other), 0);
}

TEST_F(Timers, TickOnTheDeviceClock) {
  HWND window = ShownAndPainted();
  EXPECT_EQ(SetTimer(window, 1, 50), 1u);
  EXPECT_EQ(SetTimer(window, 2, 80), 2u);
  // Periods of 50 and 80 interleave as 50, 80, 100, 150, 160. The clock ends at 160, the last tick
  // delivered, because the loop moves it no further than it needs.
  EXPECT_EQ(Delivered(Pump(5)), (std::vector<Seen>{{WM_TIMER, 1, 50},
                                                   {WM_TIMER, 2, 80},
                                                   {WM_TIMER, 1, 100},
                                                   {WM_TIMER, 1, 150},
                                                   {WM_TIMER, 2, 160}}));
  EXPECT_EQ(headless::NowMs(), 160u);
  EXPECT_EQ(Messages().size(), 5u) << "each one dispatched to the window";
}

TEST_F(Timers, ALongGapGivesOneTickNotMany) {
  HWND window = ShownAndPainted();
  SetTimer(window, 1, 50);
  bool slow = true;
  handlers[WM_TIMER] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    // The first tick comes at 50 and its handler moves the clock to 1050. The ticks missed in
    // between merge into one at 1050, and the next is counted from there, at 1100.
    if (slow) headless::AdvanceClock(1000);  // a frame that took a second
    slow = false;
    return 0;
  };
  EXPECT_EQ(Delivered(Pump(3)),
            (std::vector<Seen>{{WM_TIMER, 1, 50}, {WM_TIMER, 1, 1050}, {WM_TIMER, 1, 1100}}));
}

TEST_F(Timers, ResettingAnIdReplacesItAndKillingStopsIt) {
  HWND window = ShownAndPainted();
  SetTimer(window, 1, 50);
  headless::AdvanceClock(30);
  // The new period counts from this call, so the first tick is at 30 + 100 = 130. Had the old
  // timer survived, a tick at 50 would come first.
  SetTimer(window, 1, 100);
  EXPECT_EQ(headless::TimerPeriod(window, 1), 100u);
  EXPECT_EQ(Delivered(Pump(2)), (std::vector<Seen>{{WM_TIMER, 1, 130}, {WM_TIMER, 1, 230}}));
  EXPECT_NE(KillTimer(window, 1), 0);
  EXPECT_EQ(KillTimer(window, 1), 0) << "already stopped";
  EXPECT_EQ(Pump().back().result, -1);
}

TEST_F(Timers, TimersTakeTheShortestPeriodWindowsAllows) {
  HWND window = ShownAndPainted();
  SetTimer(window, 3, 0);
  // A period of 0 is raised to 10 ms, so a timer cannot fire endlessly without the clock moving.
  EXPECT_EQ(Delivered(Pump(1)), (std::vector<Seen>{{WM_TIMER, 3, 10}}));
}

TEST_F(Timers, InjectedFailureStartsNoTimer) {
  HWND window = ShownAndPainted();
  // Refuses one SetTimer call only, so the same call at the end of the test succeeds.
  portable::FailCall("SetTimer", 1);
  EXPECT_EQ(SetTimer(window, 1, 50), 0u);
  EXPECT_FALSE(headless::TimerPeriod(window, 1));
  EXPECT_EQ(Pump().back().result, -1);
  EXPECT_EQ(SetTimer(window, 1, 50), 1u);
}

}  // namespace
