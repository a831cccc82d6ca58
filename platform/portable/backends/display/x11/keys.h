// X key and button events as the messages a window procedure expects from Windows.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/portable/seams/display.h"

namespace platform::portable::x11 {

// The Windows virtual-key code of an X keysym; 0 for a key Windows has no code for.
std::uint32_t VirtualKey(unsigned long keysym);

struct KeyEvent {
  unsigned long keysym;
  unsigned keycode;
  bool pressed;
  bool altHeld;  // Mod1 in the event's state: held before this key
};
// WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP for Alt, F10 and any key pressed with Alt.
InputEvent KeyMessage(const KeyEvent& key);

struct ButtonEvent {
  unsigned button;  // 1 left, 2 middle, 3 right, 4/5 wheel up/down
  bool pressed;
  int x, y;          // in the window
  int rootX, rootY;  // on the screen
  unsigned state;    // X modifier and button state before the event
};
// Nothing for buttons Windows has no message for, and for wheel releases.
std::optional<InputEvent> ButtonMessage(const ButtonEvent& button);

InputEvent MotionMessage(int x, int y, unsigned state);

}  // namespace platform::portable::x11
