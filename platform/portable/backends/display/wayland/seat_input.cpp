#include "platform/portable/backends/display/wayland/seat_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <cstring>

#include "platform/constants.h"
#include "platform/portable/backends/display/common/key_messages.h"

namespace platform::portable::wayland {

using display_common::ButtonEvent;
using display_common::KeyEvent;

namespace {

// A surface-local position (wl_fixed) in the output's pixels.
std::int32_t PixelOf(std::int32_t fixed, double scale) {
  return std::int32_t(std::floor(wl_fixed_to_double(fixed) * scale));
}

// The X numbering of buttons, which the messages are made from.
unsigned XButton(std::uint32_t evdev) {
  switch (evdev) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    default:
      return 0;
  }
}

unsigned HeldBit(unsigned xButton) {
  switch (xButton) {
    case 1:
      return display_common::kLeftHeld;
    case 2:
      return display_common::kMiddleHeld;
    case 3:
      return display_common::kRightHeld;
    default:
      return 0;
  }
}

}  // namespace

SeatInput::SeatInput(Globals& globals, display_common::InputQueue& queue)
    : globals_(globals), queue_(queue), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  static const wl_seat_listener seatListener = {OnCapabilities, OnSeatName};
  if (!globals.seatName) return;
  seat_ = static_cast<wl_seat*>(wl_registry_bind(globals.registry, globals.seatName,
                                                 &wl_seat_interface, globals.seatVersion));
  wl_seat_add_listener(seat_, &seatListener, this);
}

SeatInput::~SeatInput() {
  ReleaseKeyboard();
  ReleasePointer();
  if (seat_) {
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
      wl_seat_release(seat_);
    else
      wl_seat_destroy(seat_);
  }
  if (xkb_) xkb_context_unref(xkb_);
}

void SeatInput::Watch(wl_surface* surface, double pixelsPerUnitX, double pixelsPerUnitY) {
  if (surface != watched_) {
    keyboardOn_ = false;
    pointerOn_ = false;
  }
  watched_ = surface;
  scaleX_ = pixelsPerUnitX;
  scaleY_ = pixelsPerUnitY;
}

void SeatInput::HideCursor(bool hidden) {
  cursorHidden_ = hidden;
  if (hidden && pointer_ && pointerOn_)
    wl_pointer_set_cursor(pointer_, enterSerial_, nullptr, 0, 0);
}

namespace {

// How long a saver that lost the keyboard waits for another of its run to say it took it.
constexpr std::uint64_t kShareGraceMs = 300;
// What a leave and the other saver's enter may lie apart, the other's told first.
constexpr std::uint64_t kShareSlackMs = 1000;

}  // namespace

void SeatInput::BatchDone(std::uint64_t nowMs) {
  // sway gives the keyboard back at once when an output appears: a leave and an enter together.
  if (leftInBatch_ && !keyboardOn_) {
    if (share_)
      leftAtMs_ = nowMs;
    else
      queue_.Push({WM_ACTIVATE, WA_INACTIVE, 0});
  }
  leftInBatch_ = false;
  if (keyboardOn_) leftAtMs_.reset();
  if (leftAtMs_ && nowMs >= *leftAtMs_ + kShareGraceMs) {
    const std::uint64_t since = *leftAtMs_ > kShareSlackMs ? *leftAtMs_ - kShareSlackMs : 0;
    if (!share_->TakenByAnotherSince(since)) queue_.Push({WM_ACTIVATE, WA_INACTIVE, 0});
    leftAtMs_.reset();
  }
}

std::optional<int> SeatInput::GraceLeftMs(std::uint64_t nowMs) const {
  if (!leftAtMs_) return std::nullopt;
  const std::uint64_t end = *leftAtMs_ + kShareGraceMs;
  return int(end > nowMs ? end - nowMs : 0);
}

void SeatInput::OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  static const wl_keyboard_listener keyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                        OnKey,    OnModifiers,     OnRepeatInfo};
  // Every event needs a handler, those of no interest too.
  static const wl_pointer_listener pointerListener = {
      OnPointerEnter,
      OnPointerLeave,
      OnMotion,
      OnButton,
      OnAxis,
      [](void*, wl_pointer*) {},
      [](void*, wl_pointer*, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};
  auto& self = *static_cast<SeatInput*>(data);
  const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  if (keyboard && !self.keyboard_) {
    self.keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self.keyboard_, &keyboardListener, &self);
  } else if (!keyboard && self.keyboard_) {
    // Its leave in this batch was the keyboard going, not the focus.
    self.leftInBatch_ = false;
    self.ReleaseKeyboard();
  }
  if (pointer && !self.pointer_) {
    self.pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(self.pointer_, &pointerListener, &self);
  } else if (!pointer && self.pointer_) {
    self.ReleasePointer();
  }
}

void SeatInput::ReleaseKeyboard() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  state_ = nullptr;
  keymap_ = nullptr;
  keyboardOn_ = false;
  if (!keyboard_) return;
  if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
    wl_keyboard_release(keyboard_);
  else
    wl_keyboard_destroy(keyboard_);
  keyboard_ = nullptr;
}

void SeatInput::ReleasePointer() {
  pointerOn_ = false;
  if (!pointer_) return;
  if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
    wl_pointer_release(pointer_);
  else
    wl_pointer_destroy(pointer_);
  pointer_ = nullptr;
}

void SeatInput::OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                         std::uint32_t size) {
  auto& self = *static_cast<SeatInput*>(data);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !self.xkb_) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      self.xkb_, static_cast<const char*>(text), std::strlen(static_cast<const char*>(text)),
      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  if (self.state_) xkb_state_unref(self.state_);
  if (self.keymap_) xkb_keymap_unref(self.keymap_);
  self.keymap_ = keymap;
  self.state_ = xkb_state_new(keymap);
}

void SeatInput::OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                                wl_array*) {
  auto& self = *static_cast<SeatInput*>(data);
  if (surface && surface == self.watched_) {
    self.keyboardOn_ = true;
    if (self.share_) self.share_->Took(display_common::MonotonicMs());
  }
}

void SeatInput::OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  auto& self = *static_cast<SeatInput*>(data);
  if (!self.keyboardOn_ || surface != self.watched_) return;
  self.keyboardOn_ = false;
  self.leftInBatch_ = true;
}

void SeatInput::OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                      std::uint32_t state) {
  auto& self = *static_cast<SeatInput*>(data);
  if (!self.keyboardOn_ || !self.state_) return;
  // evdev codes are X key codes less 8.
  const xkb_keycode_t code = key + 8;
  const xkb_keysym_t* syms = nullptr;
  // The key's own symbol, as X's lookup at index 0 gives: not shifted.
  int count = xkb_keymap_key_get_syms_by_level(
      self.keymap_, code, xkb_state_key_get_layout(self.state_, code), 0, &syms);
  KeyEvent event{
      count > 0 ? syms[0] : 0, code, state == WL_KEYBOARD_KEY_STATE_PRESSED,
      xkb_state_mod_name_is_active(self.state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0};
  self.queue_.Push(display_common::KeyMessage(event));
}

void SeatInput::OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                            std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  auto& self = *static_cast<SeatInput*>(data);
  if (self.state_) xkb_state_update_mask(self.state_, depressed, latched, locked, 0, 0, group);
}

unsigned SeatInput::PointerState() const {
  unsigned state = buttons_;
  if (state_ &&
      xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0)
    state |= display_common::kShiftHeld;
  if (state_ &&
      xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0)
    state |= display_common::kControlHeld;
  return state;
}

void SeatInput::PushMotion(std::int32_t fixedX, std::int32_t fixedY) {
  lastX_ = PixelOf(fixedX, scaleX_);
  lastY_ = PixelOf(fixedY, scaleY_);
  queue_.Push(display_common::MotionMessage(lastX_, lastY_, PointerState()));
}

void SeatInput::OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial,
                               wl_surface* surface, std::int32_t x, std::int32_t y) {
  auto& self = *static_cast<SeatInput*>(data);
  if (!surface || surface != self.watched_) return;
  self.pointerOn_ = true;
  self.enterSerial_ = serial;
  if (self.cursorHidden_) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  // The cover appearing under a resting pointer: the first mouse message, as on the others. A
  // compositor may take the pointer away and give it back where it was (sway does as other
  // surfaces map): no movement, so no message.
  const bool again = self.enteredBefore_;
  const std::int32_t lastX = self.lastX_, lastY = self.lastY_;
  self.enteredBefore_ = true;
  if (again && PixelOf(x, self.scaleX_) == lastX && PixelOf(y, self.scaleY_) == lastY) return;
  self.PushMotion(x, y);
}

void SeatInput::OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
  auto& self = *static_cast<SeatInput*>(data);
  if (surface == self.watched_) self.pointerOn_ = false;
}

void SeatInput::OnMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y) {
  auto& self = *static_cast<SeatInput*>(data);
  if (self.pointerOn_) self.PushMotion(x, y);
}

void SeatInput::OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t,
                         std::uint32_t button, std::uint32_t state) {
  auto& self = *static_cast<SeatInput*>(data);
  if (!self.pointerOn_) return;
  const unsigned xButton = XButton(button);
  const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
  ButtonEvent event{xButton,     pressed,     self.lastX_,        self.lastY_,
                    self.lastX_, self.lastY_, self.PointerState()};
  if (pressed)
    self.buttons_ |= HeldBit(xButton);
  else
    self.buttons_ &= ~HeldBit(xButton);
  if (std::optional<InputEvent> message = display_common::ButtonMessage(event))
    self.queue_.Push(*message);
}

void SeatInput::OnAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis,
                       std::int32_t value) {
  auto& self = *static_cast<SeatInput*>(data);
  if (!self.pointerOn_ || axis != WL_POINTER_AXIS_VERTICAL_SCROLL || value == 0) return;
  // Positive is towards the user: X's button 5.
  ButtonEvent event{value > 0 ? 5u : 4u, true,        self.lastX_,        self.lastY_,
                    self.lastX_,         self.lastY_, self.PointerState()};
  if (std::optional<InputEvent> message = display_common::ButtonMessage(event))
    self.queue_.Push(*message);
}

}  // namespace platform::portable::wayland
