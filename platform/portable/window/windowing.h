// What the pieces of the portable window manager share: classes, windows, the queue, timers and
// the cursor. Not part of the interface the core calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::portable {

struct WindowClass {
  std::string name;
  HINSTANCE instance;
  UINT style;
  WNDPROC procedure;
  HCURSOR cursor;
  HBRUSH background;
  ATOM atom;
};

const WindowClass* FindClass(const char* name, HINSTANCE instance);
const WindowClass* FindClassByAtom(ATOM atom);

struct Window {
  HWND handle;
  ATOM classAtom;
  WNDPROC procedure;
  RECT rect;  // on the screen
  DWORD style;
  DWORD exStyle;
  bool visible = false;
  bool topmost = false;
  bool destroying = false;  // inside DestroyWindow: still valid until WM_DESTROY returns
  bool needsPaint = false;
};

// Null for a handle that names no window, or one already destroyed.
const Window* FindWindow(HWND window);
bool AnyWindowOfClass(ATOM atom);
std::vector<HWND> LiveWindows();
HWND ActiveWindow();
// The hit-test code of WM_SETCURSOR's low word for a point in a window's client area.
inline constexpr LPARAM HTCLIENT = 1;
// Calls the window's procedure at once, as SendMessage does; 0 for no window.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The first window that waits for WM_PAINT, none when every window is valid.
std::optional<HWND> WindowNeedingPaint();
// Erases a visible window and makes it wait for WM_PAINT, as a picture lost on the screen does.
void InvalidateWindow(HWND window);
void ValidateWindow(HWND window);

void PostToQueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Timers keep their next due time on the device clock.
std::optional<std::uint32_t> NextTimerDue(std::uint32_t nowMs);
// Takes the earliest timer due at nowMs and schedules its next elapse.
std::optional<MSG> TakeDueTimer(std::uint32_t nowMs);
void KillWindowTimers(HWND window);
std::optional<UINT> TimerPeriodOf(HWND window, UINT_PTR timerId);

HCURSOR ArrowCursor();

// As at the start of a new process.
void ResetClasses();
void ResetWindows();
void ResetQueue();
void ResetTimers();
void ResetCursor();

}  // namespace platform::portable
