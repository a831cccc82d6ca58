#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/window/windowing.h"
#include "platform/window.h"

namespace platform {
namespace {

// The DC of WM_ERASEBKGND is a display DC, whose origin is the screen's: a top-level window is
// erased at its place on the screen.
LRESULT EraseBackground(const portable::Window& window, HDC dc) {
  const portable::WindowClass* windowClass = portable::FindClassByAtom(window.classAtom);
  if (!windowClass || windowClass->background == HBRUSH{} || !window.visible) return 0;
  RECT rect = window.rect;
  return FillRect(dc, &rect, windowClass->background) ? 1 : 0;
}

LRESULT SetClassCursor(const portable::Window& window, LPARAM hitTest) {
  const portable::WindowClass* windowClass = portable::FindClassByAtom(window.classAtom);
  if ((hitTest & 0xFFFF) != portable::HTCLIENT || !windowClass || windowClass->cursor == HCURSOR{})
    return 0;
  SetCursor(windowClass->cursor);
  return 1;
}

}  // namespace

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const portable::Window* record = portable::FindWindow(window);
  if (!record) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & KEY_CONTEXT_ALT))
        portable::PostToQueue(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the system's own.
      if ((wParam & 0xFFF0) == SC_CLOSE) portable::SendToWindow(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND:
      return EraseBackground(*record, static_cast<HDC>(wParam));
    case WM_PAINT:
      portable::ValidateWindow(window);
      return 0;
    case WM_SETCURSOR:
      return SetClassCursor(*record, lParam);
    default:
      return 0;
  }
}

}  // namespace platform
