/*
 * Wraps the Windows calls for window classes, windows, messages, timers and the cursor, converting
 * handles and message records between the platform's types and the native ones. Messages take a
 * longer path: DispatchMessageA hands them to the system, which calls ClassProcedure, which looks
 * up the procedure that RegisterClassExA stored under the class atom. That table is the state the
 * functions share, and UnregisterClassA takes the entry out again.
 */
#include "platform/window.h"

#include <unordered_map>

#include "platform/win32/handles.h"

#include <windows.h>

#include "platform/win32/records.h"

namespace platform {

namespace {

using win32::FromNative;
using win32::ToNative;

// The system calls window procedures with its own types; ours take our types. Every class we
// register gets this one procedure, which finds ours by the window's class atom.
std::unordered_map<ATOM, WNDPROC>& ProceduresByClass() {
  // Built on first use, so the table exists however early a class is registered.
  static std::unordered_map<ATOM, WNDPROC> procedures;
  return procedures;
}

::LRESULT CALLBACK ClassProcedure(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  auto atom = static_cast<ATOM>(::GetClassWord(window, GCW_ATOM));
  const auto& procedures = ProceduresByClass();
  auto found = procedures.find(atom);
  WNDPROC procedure = found == procedures.end() ? nullptr : found->second;
  // Without a stored procedure the message still gets the system's default handling.
  if (procedure == nullptr) return ::DefWindowProcA(window, message, wParam, lParam);
  return procedure(FromNative<platform::HWND>(window), message, static_cast<WPARAM>(wParam),
                   static_cast<LPARAM>(lParam));
}

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr) return 0;
  ::WNDCLASSEXA native{};
  native.cbSize = windowClass->cbSize;
  native.style = windowClass->style;
  // A null procedure is passed on as null, so the system judges what the caller gave and not
  // ClassProcedure with nothing behind it.
  native.lpfnWndProc = windowClass->lpfnWndProc != nullptr ? ClassProcedure : nullptr;
  native.cbClsExtra = windowClass->cbClsExtra;
  native.cbWndExtra = windowClass->cbWndExtra;
  native.hInstance = ToNative<::HINSTANCE>(windowClass->hInstance);
  native.hIcon = ToNative<::HICON>(windowClass->hIcon);
  native.hCursor = ToNative<::HCURSOR>(windowClass->hCursor);
  native.hbrBackground = ToNative<::HBRUSH>(windowClass->hbrBackground);
  native.lpszMenuName = windowClass->lpszMenuName;
  native.lpszClassName = windowClass->lpszClassName;
  native.hIconSm = ToNative<::HICON>(windowClass->hIconSm);
  ATOM atom = ::RegisterClassExA(&native);
  // Known before any window of the class exists, so its first message finds it.
  if (atom != 0) ProceduresByClass()[atom] = windowClass->lpfnWndProc;
  return atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
  ::HINSTANCE nativeInstance = ToNative<::HINSTANCE>(instance);
  ::WNDCLASSEXA info{};
  info.cbSize = sizeof info;
  // The atom is fetched first: once the class is unregistered, its name no longer finds it.
  auto atom = static_cast<ATOM>(::GetClassInfoExA(nativeInstance, className, &info));
  BOOL unregistered = ::UnregisterClassA(className, nativeInstance);
  // Unregistering fails while windows of the class exist, and those still need their entry, so it
  // goes only after success.
  if (unregistered && atom != 0) ProceduresByClass().erase(atom);
  return unregistered;
}

HCURSOR LoadCursorA(HINSTANCE instance, ResourceId cursor) {
  // The system's own cursors are loaded with a null instance.
  return FromNative<HCURSOR>(
      ::LoadCursorA(ToNative<::HINSTANCE>(instance), MAKEINTRESOURCEA(cursor.value)));
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
  // The system sends WM_NCCREATE and WM_CREATE before this returns, so the window procedure
  // already runs while the caller has no handle; param reaches it with those messages.
  return FromNative<HWND>(::CreateWindowExA(
      exStyle, className, windowName, style, x, y, width, height, ToNative<::HWND>(parent),
      ToNative<::HMENU>(menu), ToNative<::HINSTANCE>(instance), param));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return ::SetWindowPos(ToNative<::HWND>(window), ToNative<::HWND>(insertAfter), x, y, width,
                        height, flags);
}

BOOL ShowWindow(HWND window, int showCommand) {
  return ::ShowWindow(ToNative<::HWND>(window), showCommand);
}

BOOL DestroyWindow(HWND window) {
  return ::DestroyWindow(ToNative<::HWND>(window));
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return static_cast<LRESULT>(::DefWindowProcA(ToNative<::HWND>(window), message, wParam, lParam));
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) return -1;
  ::MSG native{};
  BOOL result = ::GetMessageA(&native, ToNative<::HWND>(window), filterMin, filterMax);
  // An error leaves the caller's message untouched. WM_QUIT, result 0, is still copied, so its
  // wParam brings the exit code given to PostQuitMessage.
  if (result != -1) *message = FromNative(native);
  return result;
}

BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr) return FALSE;
  ::MSG native = ToNative(*message);
  return ::TranslateMessage(&native);
}

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr) return 0;
  ::MSG native = ToNative(*message);
  // The window procedure runs inside this call, and its return value is the result.
  return static_cast<LRESULT>(::DispatchMessageA(&native));
}

void PostQuitMessage(int exitCode) {
  ::PostQuitMessage(exitCode);
}

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapseMs) {
  // With a null window the system ignores timerId and picks an id itself; KillTimer then needs the
  // returned one.
  return static_cast<UINT_PTR>(::SetTimer(ToNative<::HWND>(window), timerId, elapseMs, nullptr));
}

BOOL KillTimer(HWND window, UINT_PTR timerId) {
  return ::KillTimer(ToNative<::HWND>(window), timerId);
}

HCURSOR SetCursor(HCURSOR cursor) {
  return FromNative<HCURSOR>(::SetCursor(ToNative<::HCURSOR>(cursor)));
}

}  // namespace platform
