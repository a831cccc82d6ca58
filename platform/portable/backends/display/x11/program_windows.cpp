/*
 * Keeps one X window for each window of the program and follows its creation, changes and
 * destruction. Created makes the window unmapped; Changed moves it, maps it when it becomes
 * visible, and unmaps it when it is hidden. Mapping also takes focus and grabs when the placement
 * wants input, and names the window as the screen target's cover if it fills the screen. Raises
 * and grabs that cannot happen at once are left as due times, which the event loop reads and
 * serves through RaiseIfDue and RetryGrabIfDue. With a host's window, most of this is skipped and
 * just the bookkeeping remains.
 */
#include "platform/portable/backends/display/x11/program_windows.h"

#include <time.h>

#include <algorithm>

#include "platform/portable/backends/display/x11/keys.h"

namespace platform::portable::x11 {
namespace {

// VisibilityChangeMask is what brings the events that lead to Covered; without it a covered
// topmost window would not be raised again.
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | FocusChangeMask | VisibilityChangeMask |
                            ExposureMask;
// A window that only draws while another process takes the input.
constexpr long kDrawOnlyMask = VisibilityChangeMask | ExposureMask;
// Screen lockers and menus hold grabs for a moment; a saver that starts then waits this long.
constexpr int kGrabAttempts = 20;
// Twenty attempts with 50 ms after each hold up the showing of a window for about one second at
// most.
constexpr long kGrabRetryNs = 50'000'000;
// After those, for the rest of the run: four times a second costs the server nothing.
constexpr std::uint32_t kLateGrabRetryMs = 250;
constexpr std::uint32_t kRaiseIntervalMs = 100;

// The one-pixel bitmap serves as both shape and mask, and a zero mask bit draws nothing. The
// pixmap can be freed at once because the cursor does not depend on it afterwards.
Cursor MakeInvisibleCursor(const Connection& c) {
  char empty = 0;
  Pixmap pixmap = XCreateBitmapFromData(c.display, c.root, &empty, 1, 1);
  XColor black{};
  Cursor cursor = XCreatePixmapCursor(c.display, pixmap, pixmap, &black, &black, 0, 0);
  XFreePixmap(c.display, pixmap);
  return cursor;
}

// A signal may cut the sleep short, which just makes the next attempt come sooner.
void Pause() {
  timespec pause{0, kGrabRetryNs};
  nanosleep(&pause, nullptr);
}

}  // namespace

ProgramWindows::ProgramWindows(const Connection& connection, ScreenTarget& screen,
                               WindowPlacement placement, Window hostWindow)
    : connection_(connection),
      screen_(screen),
      placement_(placement),
      host_(hostWindow),
      invisible_(hostWindow ? 0 : MakeInvisibleCursor(connection)) {}

// The grabs go first, then our windows, then the cursor they used. A host's window is left alone.
ProgramWindows::~ProgramWindows() {
  Ungrab();
  for (auto& [handle, entry] : windows_)
    if (entry.xid != host_) XDestroyWindow(connection_.display, entry.xid);
  if (invisible_) XFreeCursor(connection_.display, invisible_);
  XSync(connection_.display, False);
}

void ProgramWindows::Created(const WindowNotice& notice) {
  if (host_) {
    // The entry lets Owns recognise the host's window, so its events are accepted. Its topmost
    // flag stays false, which keeps Covered from raising it.
    windows_[HandleValue(notice.window)] = Entry{host_, notice.rect, false, false};
    return;
  }
  ::Display* display = connection_.display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  // No background: mapping the window changes nothing on the screen until the program draws.
  attributes.background_pixmap = None;
  attributes.event_mask = placement_.takesInput ? kInputMask : kDrawOnlyMask;
  // A window made after the cursor was hidden starts with it hidden too.
  attributes.cursor = cursorHidden_ ? invisible_ : None;
  const RECT& r = notice.rect;
  // Rectangles are relative to the program's screen, X positions to the root: on a monitor at x
  // 1920, left 0 becomes 1920. X refuses a zero width or height, hence the minimum of 1.
  Window xid = XCreateWindow(
      display, connection_.root, r.left + screen_.originX, r.top + screen_.originY,
      unsigned(std::max<LONG>(r.right - r.left, 1)), unsigned(std::max<LONG>(r.bottom - r.top, 1)),
      0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixmap | CWEventMask | CWCursor, &attributes);
  XClassHint hint{const_cast<char*>("tessary"), const_cast<char*>("Tessary")};
  XSetClassHint(display, xid, &hint);
  XStoreName(display, xid, "Screen Tessary");
  windows_[HandleValue(notice.window)] = Entry{xid, notice.rect, false, notice.topmost};
}

std::optional<InputEvent> ProgramWindows::Changed(const WindowNotice& notice) {
  auto found = windows_.find(HandleValue(notice.window));
  if (found == windows_.end()) return std::nullopt;
  Entry& entry = found->second;
  if (host_) {
    // The host's window is on the screen already; showing ours only starts drawing in it.
    entry.mapped = notice.visible;
    // The cover tells the screen target which window to use, so it is set while the host's window
    // is shown and cleared when it is hidden.
    screen_.cover = notice.visible ? host_ : 0;
    return std::nullopt;
  }
  ::Display* display = connection_.display;
  const RECT& r = notice.rect;
  if (r.left != entry.rect.left || r.top != entry.rect.top || r.right != entry.rect.right ||
      r.bottom != entry.rect.bottom) {
    XMoveResizeWindow(display, entry.xid, r.left + screen_.originX, r.top + screen_.originY,
                      unsigned(std::max<LONG>(r.right - r.left, 1)),
                      unsigned(std::max<LONG>(r.bottom - r.top, 1)));
    entry.rect = r;
    // A window that moved or shrank away from filling the screen can no longer stand for it.
    if (screen_.cover == entry.xid && !CoversScreen(r)) screen_.cover = 0;
  }
  entry.topmost = notice.topmost;
  if (!notice.visible) {
    if (entry.mapped) Unmap(entry);
    return std::nullopt;
  }
  if (entry.mapped) {
    // A further notice for a window already shown puts it back on top but does not repeat the
    // focus or the grabs.
    if (entry.topmost) XRaiseWindow(display, entry.xid);
    return std::nullopt;
  }
  Map(entry);
  if (!placement_.takesInput) return std::nullopt;
  Window root, child;
  int rootX, rootY, x, y;
  unsigned state;
  if (!XQueryPointer(display, entry.xid, &root, &child, &rootX, &rootY, &x, &y, &state))
    return std::nullopt;
  // x and y are relative to the window. In an 800 by 600 window, 799,599 is inside and 800,599 is
  // not, unless this is one of several covers.
  if (placement_.oneOfSeveral || (x >= 0 && y >= 0 && x < r.right - r.left && y < r.bottom - r.top))
    return MotionMessage(x, y, state);
  return std::nullopt;
}

void ProgramWindows::Destroyed(HWND window) {
  auto found = windows_.find(HandleValue(window));
  if (found == windows_.end()) return;
  if (host_) {
    if (screen_.cover == host_) screen_.cover = 0;
    XFlush(connection_.display);
    windows_.erase(found);
    return;
  }
  // Unmap gives back the grabs and clears the cover while the window still exists.
  if (found->second.mapped) Unmap(found->second);
  XDestroyWindow(connection_.display, found->second.xid);
  XSync(connection_.display, False);
  windows_.erase(found);
}

void ProgramWindows::HideCursor(bool hidden) {
  if (host_) return;
  // Remembered for windows created later; the loop handles those that exist now.
  cursorHidden_ = hidden;
  for (auto& [handle, entry] : windows_) {
    if (hidden)
      XDefineCursor(connection_.display, entry.xid, invisible_);
    else
      XUndefineCursor(connection_.display, entry.xid);
  }
  XFlush(connection_.display);
}

bool ProgramWindows::Owns(Window xid) const {
  for (const auto& [handle, entry] : windows_)
    if (entry.xid == xid) return true;
  return false;
}

// Raises at once if the last raise is at least 100 ms old, otherwise sets a due time. After a
// raise at 1000, being covered at 1030 waits until 1100, while being covered at 1250 raises right
// away.
void ProgramWindows::Covered(Window xid, std::uint32_t nowMs) {
  for (auto& [handle, entry] : windows_) {
    if (entry.xid != xid || !entry.mapped || !entry.topmost) continue;
    std::uint32_t due = lastRaise_ ? *lastRaise_ + kRaiseIntervalMs : nowMs;
    raiseDue_ = std::int32_t(due - nowMs) > 0 ? due : nowMs;
    RaiseIfDue(nowMs);
  }
}

void ProgramWindows::RaiseIfDue(std::uint32_t nowMs) {
  // The signed difference keeps the order right when the 32-bit clock wraps.
  if (!raiseDue_ || std::int32_t(*raiseDue_ - nowMs) > 0) return;
  raiseDue_.reset();
  lastRaise_ = nowMs;
  for (auto& [handle, entry] : windows_)
    if (entry.mapped && entry.topmost) XRaiseWindow(connection_.display, entry.xid);
  XFlush(connection_.display);
}

void ProgramWindows::Map(Entry& entry) {
  ::Display* display = connection_.display;
  XMapRaised(display, entry.xid);
  // Without a window manager the map is done once the server has handled it.
  XSync(display, False);
  entry.mapped = true;
  if (CoversScreen(entry.rect)) screen_.cover = entry.xid;
  if (!placement_.takesInput) return;
  {
    // XSetInputFocus fails with BadMatch if the window is not viewable when the request arrives,
    // so errors are trapped around it.
    ErrorTrap trap(display);
    XSetInputFocus(display, entry.xid, RevertToParent, CurrentTime);
  }
  Grab(entry.xid);
}

void ProgramWindows::Unmap(Entry& entry) {
  // This also drops a pending retry, so a hidden window is not grabbed for later.
  Ungrab();
  XUnmapWindow(connection_.display, entry.xid);
  XFlush(connection_.display);
  entry.mapped = false;
  if (screen_.cover == entry.xid) screen_.cover = 0;
}

// Blocks the caller while it tries; whatever is still missing afterwards is left to
// RetryGrabIfDue.
void ProgramWindows::Grab(Window xid) {
  for (int attempt = 0; attempt < kGrabAttempts; ++attempt) {
    if (TryGrab(xid)) return;
    Pause();
  }
  grabPending_ = xid;
  lastGrabRetry_.reset();
}

// Asks just for what is still missing, so a keyboard won on one attempt is kept while the pointer
// is tried again. With owner events off, grabbed input is reported against this window, which Owns
// knows.
bool ProgramWindows::TryGrab(Window xid) {
  ::Display* display = connection_.display;
  if (!keyboardGrabbed_)
    keyboardGrabbed_ = XGrabKeyboard(display, xid, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
  if (!pointerGrabbed_)
    pointerGrabbed_ =
        XGrabPointer(display, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  // One of the two is enough, so that Ungrab also gives back a half-finished grab.
  grabbed_ = keyboardGrabbed_ || pointerGrabbed_;
  everGrabbedKeyboard_ = everGrabbedKeyboard_ || keyboardGrabbed_;
  return keyboardGrabbed_ && pointerGrabbed_;
}

std::optional<std::uint32_t> ProgramWindows::GrabRetryDue() const {
  if (!grabPending_) return std::nullopt;
  // Before the first late retry there is no time to count from, so the due time is 0, the start of
  // the clock.
  return lastGrabRetry_ ? *lastGrabRetry_ + kLateGrabRetryMs : 0;
}

void ProgramWindows::RetryGrabIfDue(std::uint32_t nowMs) {
  // With a last retry at 5000, a call at 5200 does nothing and one at 5250 tries again. Unsigned
  // subtraction holds across a wrap of the clock.
  if (!grabPending_ || (lastGrabRetry_ && nowMs - *lastGrabRetry_ < kLateGrabRetryMs)) return;
  lastGrabRetry_ = nowMs;
  if (TryGrab(grabPending_)) grabPending_ = 0;
}

void ProgramWindows::Ungrab() {
  // Cleared before the early return, because a retry can be pending with neither grab held.
  grabPending_ = 0;
  if (!grabbed_) return;
  XUngrabKeyboard(connection_.display, CurrentTime);
  XUngrabPointer(connection_.display, CurrentTime);
  XFlush(connection_.display);
  grabbed_ = keyboardGrabbed_ = pointerGrabbed_ = false;
}

bool ProgramWindows::CoversScreen(const RECT& r) const {
  return r.left <= 0 && r.top <= 0 && r.right >= placement_.width && r.bottom >= placement_.height;
}

}  // namespace platform::portable::x11
