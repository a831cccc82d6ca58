/*
 * Holds the table of windows and the active window, and turns creating, showing, moving and
 * destroying into messages to window procedures and notices to the display. Procedures run inside
 * these calls and may destroy the window being worked on, so code that goes on after a message
 * looks the handle up again. A record enters the table before WM_CREATE and leaves it only after
 * WM_DESTROY, so both messages find a valid window.
 */
#include <algorithm>
#include <map>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/window/windowing.h"
#include "platform/window.h"

namespace platform {
namespace {

using portable::Window;

constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(0xFFFFFFFE);
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Map entries stay where they are when others come and go, so a pointer to a record holds until
// that record itself is erased or the table is reset.
struct WindowTable {
  std::map<std::uint32_t, Window> windows;  // by handle, so in the order of creation
  HWND active{};
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

// Handles are never used twice, not even across a reset, so a stale one never names a newer
// window.
std::uint32_t NewHandle() {
  // Kept outside WindowTable because a reset replaces the whole table. It is raised before use, so
  // the first handle is 0x00010022.
  static std::uint32_t next = 0x00010020;
  next += 2;
  return next;
}

Window* Mutable(HWND window) {
  auto found = Table().windows.find(HandleValue(window));
  return found == Table().windows.end() ? nullptr : &found->second;
}

portable::WindowNotice NoticeOf(const Window& record) {
  return {record.handle, record.rect, record.style, record.exStyle, record.visible, record.topmost};
}

void TellDisplay(HWND window) {
  if (const Window* record = portable::FindWindow(window))
    portable::CurrentDisplay().WindowChanged(NoticeOf(*record));
}

void Activate(HWND window) {
  HWND previous = Table().active;
  if (previous == window) return;
  // Stored before any message goes out, so a procedure that asks for the active window, or
  // activates this one again, already sees the new state.
  Table().active = window;
  if (portable::FindWindow(previous))
    portable::SendToWindow(previous, WM_ACTIVATE, WA_INACTIVE, LPARAM(HandleValue(window)));
  portable::SendToWindow(window, WM_ACTIVATE, WA_ACTIVE, LPARAM(HandleValue(previous)));
}

// Clears the active window without choosing another; input is then dropped until some window is
// activated. DestroyWindow passes false, so a dying window gets no WM_ACTIVATE.
void Deactivate(HWND window, bool notify) {
  if (Table().active != window) return;
  Table().active = HWND{};
  if (notify) portable::SendToWindow(window, WM_ACTIVATE, WA_INACTIVE, 0);
}

// A window that has just appeared is erased at once and painted when the queue is empty.
void Invalidate(HWND window) {
  // Marked before the erase message, so a procedure that validates the window while erasing has
  // the last word.
  if (Window* record = Mutable(window)) record->needsPaint = true;
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  portable::SendToWindow(window, WM_ERASEBKGND, HandleValue(display), 0);
  if (display != HDC{}) DeleteDC(display);
}

// Returns whether the window was visible before, not success. The window must exist, as the record
// is used without a null test.
BOOL Show(HWND window) {
  Window* record = Mutable(window);
  bool wasVisible = record->visible;
  record->visible = true;
  record->style |= WS_VISIBLE;
  if (!wasVisible) TellDisplay(window);
  Activate(window);
  // Activation runs procedures that may have destroyed the window, hence the new lookup.
  if (!wasVisible && portable::FindWindow(window)) Invalidate(window);
  return wasVisible;
}

BOOL Hide(HWND window) {
  Window* record = Mutable(window);
  bool wasVisible = record->visible;
  record->visible = false;
  record->needsPaint = false;
  record->style &= ~WS_VISIBLE;
  if (wasVisible) TellDisplay(window);
  // Comes last because it runs the window's procedure, after which the record may be gone.
  Deactivate(window, true);
  return wasVisible;
}

}  // namespace

namespace portable {

const Window* FindWindow(HWND window) {
  return Mutable(window);
}

// A window inside WM_DESTROY still counts, so its class cannot be unregistered from there.
bool AnyWindowOfClass(ATOM atom) {
  return std::ranges::any_of(Table().windows,
                             [atom](const auto& entry) { return entry.second.classAtom == atom; });
}

// The handles are copies, so a caller may destroy windows while walking the list.
std::vector<HWND> LiveWindows() {
  std::vector<HWND> handles;
  for (const auto& [handle, window] : Table().windows) handles.push_back(window.handle);
  return handles;
}

HWND ActiveWindow() {
  return FindWindow(Table().active) ? Table().active : HWND{};
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* record = FindWindow(window);
  if (!record) return 0;
  // The procedure may destroy the window, so nothing of the record is used after the call.
  WNDPROC procedure = record->procedure;
  return procedure(window, message, wParam, lParam);
}

std::optional<HWND> WindowNeedingPaint() {
  // The oldest waiting window comes first, and it stays marked until ValidateWindow, so asking
  // again gives the same answer.
  for (const auto& [handle, window] : Table().windows)
    if (window.visible && window.needsPaint && !window.destroying) return window.handle;
  return std::nullopt;
}

void InvalidateWindow(HWND window) {
  if (const Window* record = FindWindow(window); record && record->visible) Invalidate(window);
}

void ValidateWindow(HWND window) {
  if (Window* record = Mutable(window)) record->needsPaint = false;
}

void ResetWindows() {
  // Drops the records without WM_DESTROY or notices to the display.
  Table() = WindowTable{};
}

}  // namespace portable

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* /*windowName*/, DWORD style,
                     int x, int y, int width, int height, HWND /*parent*/, HMENU /*menu*/,
                     HINSTANCE instance, void* /*param*/) {
  if (portable::ShouldFail("CreateWindowExA")) return HWND{};
  const portable::WindowClass* windowClass = portable::FindClass(className, instance);
  if (!windowClass) return HWND{};
  HWND handle{NewHandle()};
  // Negative sizes count as 0: x = 10 with width -5 gives left and right both 10.
  RECT rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // WS_VISIBLE is held back so that WM_CREATE runs on a hidden window and Show below sees a real
  // change, which it reports and follows with an erase.
  Table().windows.emplace(HandleValue(handle),
                          Window{handle, windowClass->atom, windowClass->procedure, rect,
                                 style & ~WS_VISIBLE, exStyle});
  portable::CurrentDisplay().WindowCreated(NoticeOf(*Mutable(handle)));
  // The creation data is not passed: a pointer does not fit the 32-bit lParam here.
  if (portable::SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return HWND{};
  }
  if (!portable::FindWindow(handle)) return HWND{};  // destroyed from inside WM_CREATE
  if (style & WS_VISIBLE) Show(handle);
  return handle;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* record = Mutable(window);
  if (!record || record->destroying) return 0;
  if (insertAfter == HWND_TOPMOST) record->topmost = true;
  if (insertAfter == HWND_NOTOPMOST) record->topmost = false;
  if (!(flags & SWP_NOMOVE)) {
    // The far edges move first, while the old left and top are still known: with left 10 and right
    // 110, x = 30 adds 20 and keeps the width of 100. Setting left first would make the shift 0.
    record->rect.right += x - record->rect.left;
    record->rect.bottom += y - record->rect.top;
    record->rect.left = x;
    record->rect.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from the left edge after any move, so one call can both move and resize.
    record->rect.right = record->rect.left + std::max(width, 0);
    record->rect.bottom = record->rect.top + std::max(height, 0);
  }
  // Hiding a window that is already hidden is no change of visibility, so Hide stays silent and a
  // new position must be reported here.
  bool shownOrHidden = record->visible ? (flags & SWP_HIDEWINDOW) : (flags & SWP_SHOWWINDOW);
  if (!shownOrHidden) TellDisplay(window);  // Show and Hide tell it themselves
  // Hiding wins when both flags are set.
  if (flags & SWP_HIDEWINDOW) {
    Hide(window);
  } else if (flags & SWP_SHOWWINDOW) {
    Show(window);
  } else if (!(flags & SWP_NOACTIVATE) && record->visible) {
    Activate(window);
  }
  return 1;
}

BOOL ShowWindow(HWND window, int showCommand) {
  const Window* record = portable::FindWindow(window);
  if (!record || record->destroying) return 0;
  // Any command but SW_HIDE shows and activates the window.
  return showCommand == SW_HIDE ? Hide(window) : Show(window);
}

BOOL DestroyWindow(HWND window) {
  Window* record = Mutable(window);
  // A second DestroyWindow from inside WM_DESTROY finds the window on its way out.
  if (!record || record->destroying) return 0;
  // Set before any call out, so nested calls to show, move or destroy the window return 0.
  record->destroying = true;
  // Windows hides the window before WM_DESTROY: what the procedure draws on the display then
  // lands on what the window covered.
  bool wasVisible = record->visible;
  record->visible = false;
  if (wasVisible) TellDisplay(window);
  Deactivate(window, false);
  portable::SendToWindow(window, WM_DESTROY, 0, 0);
  // Done after WM_DESTROY, because its handler can still set timers on the window.
  portable::KillWindowTimers(window);
  Table().windows.erase(HandleValue(window));
  portable::CurrentDisplay().WindowDestroyed(window);
  return 1;
}

}  // namespace platform
