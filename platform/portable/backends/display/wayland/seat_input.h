// The seat's keyboard and pointer over the cover, as window messages: keys through xkbcommon
// with the compositor's keymap, the pointer in the output's pixels, the cursor hidden on
// request. The keyboard leaving the cover is focus lost, unless in the same batch of events the
// keyboard itself went away (it was unplugged, nobody took the focus) or came back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/portable/backends/display/common/input_queue.h"
#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/backends/display/wayland/keyboard_share.h"

struct wl_array;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::portable::wayland {

class SeatInput {
 public:
  SeatInput(Globals& globals, display_common::InputQueue& queue);
  ~SeatInput();
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  // The surface whose input counts, and its surface coordinates in pixels.
  void Watch(wl_surface* surface, double pixelsPerUnitX, double pixelsPerUnitY);
  void HideCursor(bool hidden);
  // After each batch of events read from the compositor.
  void BatchDone(std::uint64_t nowMs);
  // From now on a keyboard leave waits a moment for another saver of the run to say it took the
  // keyboard (covers that are windows); until then GraceLeftMs() says how long is left.
  void ShareKeyboard(std::unique_ptr<KeyboardShare> share) { share_ = std::move(share); }
  std::optional<int> GraceLeftMs(std::uint64_t nowMs) const;

 private:
  static void OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities);
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                       std::uint32_t size);
  static void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                              wl_array*);
  static void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface);
  static void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                    std::uint32_t state);
  static void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  static void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static void OnPointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface,
                             std::int32_t x, std::int32_t y);
  static void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface);
  static void OnMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y);
  static void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                       std::uint32_t state);
  static void OnAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis,
                     std::int32_t value);

  void ReleaseKeyboard();
  void ReleasePointer();
  unsigned PointerState() const;
  void PushMotion(std::int32_t fixedX, std::int32_t fixedY);

  Globals& globals_;
  display_common::InputQueue& queue_;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  wl_surface* watched_ = nullptr;
  double scaleX_ = 1, scaleY_ = 1;
  bool keyboardOn_ = false;  // the keyboard is on the watched surface
  bool leftInBatch_ = false;
  bool pointerOn_ = false;
  std::uint32_t enterSerial_ = 0;
  bool cursorHidden_ = false;
  std::int32_t lastX_ = 0, lastY_ = 0;  // the pointer, in pixels
  bool enteredBefore_ = false;
  unsigned buttons_ = 0;  // PointerStateBit buttons held
  std::unique_ptr<KeyboardShare> share_;
  std::optional<std::uint64_t> leftAtMs_;  // a leave waiting to be judged
};

}  // namespace platform::portable::wayland
