// How the displays turn key, button and motion events into window messages, and how it
// coalesces motion. Pure functions: no X server needed.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/constants.h"
#include "platform/portable/backends/display/common/input_queue.h"
#include "platform/portable/backends/display/common/key_messages.h"

namespace {

using namespace platform;
using platform::portable::InputEvent;
namespace x11 = platform::portable::display_common;

// Checks the X11 translation with tables of cases: the rows go through KeyMessage or
// ButtonMessage, and the window message that comes out is compared with the one the row expects.
// The last test pushes translated motions and a key into an InputQueue and checks in what order
// and with which point Take gives them back.
TEST(X11Input, KeysBecomeKeyOrSystemKeyMessages) {
  struct Case {
    const char* name;
    unsigned long keysym;
    bool pressed;
    bool alt;
    UINT message;
    WPARAM code;
    bool altBit;
  };
  const Case cases[] = {
      {"a letter", XK_x, true, false, WM_KEYDOWN, 'X', false},
      {"Escape", XK_Escape, true, false, WM_KEYDOWN, 0x1B, false},
      {"its release", XK_Escape, false, false, WM_KEYUP, 0x1B, false},
      {"Shift alone", XK_Shift_L, true, false, WM_KEYDOWN, 0x10, false},
      {"Alt alone", XK_Alt_L, true, false, WM_SYSKEYDOWN, 0x12, true},
      {"F10", XK_F10, true, false, WM_SYSKEYDOWN, 0x79, false},
      {"Alt+F4", XK_F4, true, true, WM_SYSKEYDOWN, VK_F4, true},
      {"Alt+F4 released", XK_F4, false, true, WM_SYSKEYUP, VK_F4, true},
      {"a key Windows has no code for", XK_EuroSign, true, false, WM_KEYDOWN, 0, false},
  };
  for (const Case& c : cases) {
    InputEvent event = x11::KeyMessage({c.keysym, 38, c.pressed, c.alt});
    EXPECT_EQ(event.message, c.message) << c.name;
    EXPECT_EQ(event.wParam, c.code) << c.name;
    // Alt pressed alone has alt false in its row yet must carry the context bit, and F10 is a
    // system key without it, so neither the modifier nor the message alone decides the bit.
    EXPECT_EQ((event.lParam & KEY_CONTEXT_ALT) != 0, c.altBit) << c.name;
    // The keycode passed in is 38 in every row, and X keycodes run 8 above the evdev ones: 38 - 8
    // = 30, in bits 16 to 23.
    EXPECT_EQ((event.lParam >> 16) & 0xFF, 30) << c.name << ": the scan code";
  }
}

TEST(X11Input, ButtonsAndTheWheel) {
  struct Case {
    unsigned button;
    bool pressed;
    std::optional<UINT> message;
  };
  const Case cases[] = {
      {Button1, true, WM_LBUTTONDOWN}, {Button1, false, WM_LBUTTONUP},
      {Button2, true, WM_MBUTTONDOWN}, {Button3, true, WM_RBUTTONDOWN},
      {Button3, false, WM_RBUTTONUP},  {Button4, true, WM_MOUSEWHEEL},
      {Button4, false, std::nullopt},  {8, true, std::nullopt},
  };
  for (const Case& c : cases) {
    // 5, 7 is the point in the window and 15, 17 the one on the screen. They differ so that the
    // lParam checks show which pair was used.
    std::optional<InputEvent> event = x11::ButtonMessage({c.button, c.pressed, 5, 7, 15, 17, 0});
    ASSERT_EQ(event.has_value(), c.message.has_value()) << "button " << c.button;
    if (!event) continue;
    EXPECT_EQ(event->message, *c.message) << "button " << c.button;
    if (event->message != WM_MOUSEWHEEL) {
      EXPECT_EQ(event->lParam, 5 | 7 << 16);
    }
  }
  std::optional<InputEvent> down = x11::ButtonMessage({Button5, true, 0, 0, 15, 17, 0});
  // The delta is the signed high word: -120 is stored there as 0xFF88, which would read as 65416
  // without the cast.
  EXPECT_EQ(std::int16_t(down->wParam >> 16), -120) << "wheel towards the user";
  EXPECT_EQ(down->lParam, 15 | 17 << 16) << "the wheel's point is on the screen";
}

TEST(X11Input, AtMostOneMouseMoveWaitsWithTheLatestPoint) {
  x11::InputQueue queue;
  queue.Push(x11::MotionMessage(1, 1, 0));
  queue.Push({WM_KEYDOWN, 'X', 0});
  queue.Push(x11::MotionMessage(2, 2, 0));
  queue.Push(x11::MotionMessage(3, 4, 0));
  std::optional<InputEvent> first = queue.Take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, WM_MOUSEMOVE);
  // The move comes out ahead of the key although its last point, 3, 4, was pushed after it.
  EXPECT_EQ(first->lParam, 3 | 4 << 16);
  EXPECT_EQ(queue.Take()->message, WM_KEYDOWN);
  EXPECT_FALSE(queue.Take());
  queue.Push(x11::MotionMessage(9, 9, 0));
  EXPECT_EQ(queue.Take()->lParam, 9 | 9 << 16) << "once taken, the next movement waits anew";
}

}  // namespace
