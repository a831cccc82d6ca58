// Key and pointer events of any display as the messages a window procedure expects from
// Windows. Keys come as keysyms (X's numbering, which xkbcommon keeps); pointer state as the
// X core protocol lays out its modifier and button bits, which the Wayland display builds too.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/portable/seams/display.h"

namespace platform::portable::display_common {

// The bits of a pointer event's state.
enum PointerStateBit : unsigned {
  kShiftHeld = 1u << 0,
  kControlHeld = 1u << 2,
  kLeftHeld = 1u << 8,
  kMiddleHeld = 1u << 9,
  kRightHeld = 1u << 10,
};

// The Windows virtual-key code of a keysym; 0 for a key Windows has no code for.
std::uint32_t VirtualKey(unsigned long keysym);

struct KeyEvent {
  unsigned long keysym;
  unsigned keycode;  // X's numbering: the evdev code + 8
  bool pressed;
  bool altHeld;  // held before this key
};
// WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP for Alt, F10 and any key pressed with Alt.
InputEvent KeyMessage(const KeyEvent& key);

struct ButtonEvent {
  unsigned button;  // 1 left, 2 middle, 3 right, 4/5 wheel up/down
  bool pressed;
  int x, y;          // in the window
  int rootX, rootY;  // on the screen
  unsigned state;    // PointerStateBit flags before the event
};
// Nothing for buttons Windows has no message for, and for wheel releases.
std::optional<InputEvent> ButtonMessage(const ButtonEvent& button);

InputEvent MotionMessage(int x, int y, unsigned state);

}  // namespace platform::portable::display_common
