#include "app/window_proc.h"

#include "effect/screen.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace MainProc {
namespace {

// WM_DESTROY, with the whole clean-up, arrives from inside DestroyWindow. So may a deactivation
// of the window on its way out (Wine sends one each time), which must not end the run again: a
// second DestroyWindow there would hide the window again and be deactivated again, without end.
platform::LRESULT EndRun(platform::HWND window) {
  if (bEndingRun) return 0;
  bEndingRun = true;
  platform::DestroyWindow(window);
  return 0;
}

platform::LRESULT CountMouseEvent(platform::HWND window) {
  if (nMouseEvents < kMouseTolerance) {
    ++nMouseEvents;
    return 0;
  }
  return EndRun(window);
}

void HideCursor() {
  platform::HCURSOR shown = platform::SetCursor(platform::HCURSOR{});
  // From the second hiding on, SetCursor gives back the null cursor of the hiding before; keeping
  // the latest handle would lose the real cursor, so the first non-null one is kept.
  if (hOldCursor == platform::HCURSOR{}) hOldCursor = shown;
}

}  // namespace

platform::LRESULT WindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                             platform::LPARAM lParam) {
  switch (message) {
    case platform::WM_CREATE:
      modScreen::InitScreen();
      platform::SetTimer(window, kFrameTimer, kFramePeriodMs);
      return 0;
    case platform::WM_DESTROY:
      platform::KillTimer(window, kFrameTimer);
      modScreen::RestoreScreen();
      if (hOldCursor != platform::HCURSOR{}) platform::SetCursor(hOldCursor);
      platform::PostQuitMessage(0);
      return 0;
    case platform::WM_ACTIVATE:
      // The whole wParam: a minimised deactivation carries a non-zero high word and goes on.
      if (wParam == 0) return EndRun(window);
      return 0;
    case platform::WM_SETCURSOR:
      HideCursor();
      return 0;
    case platform::WM_KEYDOWN:
      return EndRun(window);
    case platform::WM_TIMER:
      if (wParam == kFrameTimer) modScreen::DrawFrame();
      return 0;
    case platform::WM_MOUSEMOVE:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
      return CountMouseEvent(window);
    default:
      return platform::DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace MainProc
