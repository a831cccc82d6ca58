// Window classes, windows, messages, timers and the cursor.
#pragma once

#include "platform/types.h"

namespace platform {

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HCURSOR LoadCursorA(HINSTANCE instance, ResourceId cursor);

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL ShowWindow(HWND window, int showCommand);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 0 with WM_QUIT, -1 on error, otherwise non-zero.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
void PostQuitMessage(int exitCode);

// Message timers only: each elapse posts WM_TIMER to the window.
UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapseMs);
BOOL KillTimer(HWND window, UINT_PTR timerId);

// Returns the cursor shown until now; a null cursor hides it.
HCURSOR SetCursor(HCURSOR cursor);

}  // namespace platform
