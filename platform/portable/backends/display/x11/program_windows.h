// The X windows behind the program's own windows: override-redirect, so no window manager moves
// or decorates them; mapped when shown, kept above every other window while topmost, with the
// keyboard and the pointer grabbed while shown, and the cursor hidden over them on request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/portable/backends/display/x11/drawable_surface.h"
#include "platform/portable/seams/display.h"

namespace platform::portable::x11 {

// The screen the program's windows are placed on: the whole display, or one monitor of it
// (at the screen target's origin) while other processes of the run cover the others.
struct WindowPlacement {
  int width = 0;
  int height = 0;
  bool takesInput = true;  // keyboard, pointer and focus; false: draw only
  bool oneOfSeveral = false;
};

class ProgramWindows {
 public:
  // With a host's window, the program's window is that window: never made, mapped, grabbed or
  // destroyed here, and its cursor is the host's.
  ProgramWindows(const Connection& connection, ScreenTarget& screen, WindowPlacement placement,
                 Window hostWindow = 0);
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

  void Created(const WindowNotice& notice);
  // A window just shown under the pointer gives the one WM_MOUSEMOVE that Windows sends then;
  // one of several monitors' covers, shown together, gives it wherever the pointer is.
  std::optional<InputEvent> Changed(const WindowNotice& notice);
  void Destroyed(HWND window);
  void HideCursor(bool hidden);

  bool Owns(Window xid) const;
  // Whether the keyboard was ever ours by a grab of our own.
  bool GrabbedKeyboard() const { return everGrabbedKeyboard_; }
  // Something covers one of our topmost windows: it goes back on top, though not more often
  // than every few frames, so that two programs that both insist cannot keep the server busy.
  void Covered(Window xid, std::uint32_t nowMs);
  std::optional<std::uint32_t> RaiseDue() const { return raiseDue_; }
  void RaiseIfDue(std::uint32_t nowMs);
  // A grab another client held when the window was shown is tried again a few times a second
  // while the window shows, until it is taken.
  std::optional<std::uint32_t> GrabRetryDue() const;
  void RetryGrabIfDue(std::uint32_t nowMs);

 private:
  struct Entry {
    Window xid = 0;
    RECT rect{};
    bool mapped = false;
    bool topmost = false;
  };
  void Map(Entry& entry);
  void Unmap(Entry& entry);
  void Grab(Window xid);
  bool TryGrab(Window xid);  // true once both are ours
  void Ungrab();
  bool CoversScreen(const RECT& rect) const;

  const Connection& connection_;
  ScreenTarget& screen_;
  WindowPlacement placement_;
  Window host_;
  std::map<std::uint32_t, Entry> windows_;  // by window handle
  Cursor invisible_ = 0;
  bool cursorHidden_ = false;
  bool grabbed_ = false;
  bool keyboardGrabbed_ = false;
  bool pointerGrabbed_ = false;
  Window grabPending_ = 0;  // shown, with the keyboard or the pointer not ours yet
  std::optional<std::uint32_t> lastGrabRetry_;
  bool everGrabbedKeyboard_ = false;
  std::optional<std::uint32_t> lastRaise_;
  std::optional<std::uint32_t> raiseDue_;
};

}  // namespace platform::portable::x11
