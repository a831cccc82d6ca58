// Shows the setup form as the real dialog and prints what the system made of it, for a test that
// starts this program under a display resolution of its choosing. First line: "dpi N". Then one
// line per control: its class, its rectangle in the client area in pixels, and for a label with
// text the size of that text in the font the control actually got and that font's face:
//   CLASS LEFT TOP RIGHT BOTTOM TEXT-WIDTH TEXT-HEIGHT|FACE|TEXT
#include <cstdio>

#include "platform/dialog.h"
#include "platform/win32/handles.h"
#include "settings/frm_setup_form.h"

#include <windows.h>

namespace {

void PrintControl(HWND dialog, HWND control) {
  char windowClass[64] = {}, text[256] = {}, face[LF_FACESIZE] = {};
  GetClassNameA(control, windowClass, sizeof windowClass);
  GetWindowTextA(control, text, sizeof text);
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  RECT extent{0, 0, 0, 0};
  if (lstrcmpiA(windowClass, "Static") == 0 && text[0] != '\0') {
    HDC dc = GetDC(control);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    // Measured as the label draws it: an access key's '&' takes no room.
    const bool prefix = (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX) == 0;
    DrawTextA(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
  }
  std::printf("%s %ld %ld %ld %ld %ld %ld|%s|%s\n", windowClass, rect.left, rect.top, rect.right,
              rect.bottom, extent.right - extent.left, extent.bottom - extent.top, face, text);
}

int waits = 0;

void CALLBACK Report(HWND dialog, UINT, UINT_PTR timer, DWORD) {
  // The modal loop shows the dialog once its queue is first empty; a timer may come sooner.
  if (!IsWindowVisible(dialog) && ++waits < 200) return;
  KillTimer(dialog, timer);
  HDC screen = GetDC(nullptr);
  std::printf("dpi %d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    PrintControl(dialog, child);
  EndDialog(dialog, 1);
}

}  // namespace

int main() {
  platform::DialogEvents events;
  events.load = [](platform::DialogForm& form) {
    SetTimer(platform::win32::ToNative<HWND>(form.Handle()), 1, 10, Report);
  };
  const bool shown = platform::ShowModal(setup_form::Description(), events);
  std::fflush(stdout);
  return shown ? 0 : 1;
}
