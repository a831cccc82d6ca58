/*
 * Turns key, button and motion events into window messages with their wParam and lParam packed.
 * KeyMessage looks the keysym up through VirtualKey, which searches two constant tables, and then
 * decides between the plain and the system message. ButtonMessage and MotionMessage share
 * MouseKeys and Point for the held-button flags and the packed position. Nothing is kept between
 * calls, so callers supply the modifier state with each event.
 */
#include "platform/portable/backends/display/common/key_messages.h"

#include <X11/keysym.h>

#include "platform/constants.h"

namespace platform::portable::display_common {
namespace {

constexpr std::uint32_t VK_MENU = 0x12;
constexpr std::uint32_t VK_F10 = 0x79;
constexpr std::uint32_t kWheelDelta = 120;

// The MK_ flags of a mouse message's wParam.
WPARAM MouseKeys(unsigned state) {
  WPARAM keys = 0;
  if (state & kLeftHeld) keys |= 0x0001;
  if (state & kRightHeld) keys |= 0x0002;
  if (state & kShiftHeld) keys |= 0x0004;
  if (state & kControlHeld) keys |= 0x0008;
  if (state & kMiddleHeld) keys |= 0x0010;
  return keys;
}

// Cutting each coordinate to 16 bits first keeps a negative x out of y's half: (-1, 2) gives
// 0x0002FFFF.
LPARAM Point(int x, int y) {
  return LPARAM(std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16);
}

struct Range {
  unsigned long first, last;
  std::uint32_t code;  // of `first`; the rest follow in order
};

// A range works only where keysyms and codes run in the same order: F5 is 0x70 + 4 = 0x74, and
// Left, Up, Right, Down become 0x25 to 0x28. Both letter cases share one code.
constexpr Range kRanges[] = {
    {XK_a, XK_z, 'A'},     {XK_A, XK_Z, 'A'},        {XK_0, XK_9, '0'},
    {XK_F1, XK_F24, 0x70}, {XK_KP_0, XK_KP_9, 0x60}, {XK_Left, XK_Down, 0x25},
};

struct Single {
  unsigned long keysym;
  std::uint32_t code;
};

constexpr Single kSingles[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09},         {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},  {XK_Shift_L, 0x10},     {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11}, {XK_Alt_L, VK_MENU},    {XK_Alt_R, VK_MENU},     {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU}, {XK_Pause, 0x13},       {XK_Caps_Lock, 0x14},    {XK_Escape, 0x1B},
    {XK_space, 0x20},     {XK_Prior, 0x21},       {XK_Next, 0x22},         {XK_End, 0x23},
    {XK_Home, 0x24},      {XK_Print, 0x2C},       {XK_Insert, 0x2D},       {XK_Delete, 0x2E},
    {XK_Super_L, 0x5B},   {XK_Super_R, 0x5C},     {XK_Menu, 0x5D},         {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},    {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E},   {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},  {XK_Scroll_Lock, 0x91},
};

}  // namespace

std::uint32_t VirtualKey(unsigned long keysym) {
  for (const Range& range : kRanges)
    if (keysym >= range.first && keysym <= range.last)
      return range.code + std::uint32_t(keysym - range.first);
  for (const Single& single : kSingles)
    if (single.keysym == keysym) return single.code;
  return 0;
}

InputEvent KeyMessage(const KeyEvent& key) {
  std::uint32_t code = VirtualKey(key.keysym);
  // The Alt key itself is held while its own press is reported.
  bool alt = key.altHeld || code == VK_MENU;
  // F10 pressed alone is a system key too, but leaves the Alt context bit clear.
  bool system = alt || code == VK_F10;
  // Repeat count 1 and the scan code, as Windows lays out a key message's lParam; a release
  // has its previous-state and transition bits set.
  std::uint32_t lParam = 1 | (std::uint32_t(key.keycode >= 8 ? key.keycode - 8 : 0) & 0xFF) << 16;
  if (alt) lParam |= std::uint32_t(KEY_CONTEXT_ALT);
  // Keycode 38 is scan code 30, so without Alt its press carries 0x001E0001 and its release
  // 0xC01E0001.
  if (!key.pressed) lParam |= 0xC0000000u;
  UINT message =
      key.pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  return {message, WPARAM(code), LPARAM(lParam)};
}

std::optional<InputEvent> ButtonMessage(const ButtonEvent& button) {
  WPARAM keys = MouseKeys(button.state);
  LPARAM at = Point(button.x, button.y);
  switch (button.button) {
    case 1:
      return InputEvent{button.pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP, keys, at};
    case 2:
      return InputEvent{button.pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP, keys, at};
    case 3:
      return InputEvent{button.pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP, keys, at};
    case 4:
    case 5: {
      // A wheel notch comes as a press and a release; answering both would scroll twice.
      if (!button.pressed) return std::nullopt;
      // The wheel's distance in the high word, signed; its point is on the screen.
      std::int16_t delta =
          button.button == 4 ? std::int16_t(kWheelDelta) : std::int16_t(-std::int32_t(kWheelDelta));
      // The 16-bit cast keeps the sign within the high word: -120 is 0xFF88, so wheel down with
      // Control held gives 0xFF880008.
      return InputEvent{WM_MOUSEWHEEL, WPARAM(std::uint32_t(std::uint16_t(delta)) << 16 | keys),
                        Point(button.rootX, button.rootY)};
    }
    default:
      return std::nullopt;
  }
}

InputEvent MotionMessage(int x, int y, unsigned state) {
  return {WM_MOUSEMOVE, MouseKeys(state), Point(x, y)};
}

}  // namespace platform::portable::display_common
