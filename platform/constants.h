// Constants of the platform interface, with the system's numeric values.
#pragma once

#include "platform/types.h"

namespace platform {

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// Ends a message loop: GetMessage returns 0 for it, and it is not dispatched to a window
// procedure.
inline constexpr UINT WM_QUIT = 0x0012;
// A nonzero result tells the system that the window has dealt with its background.
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
// Key presses made with Alt held arrive here and not as WM_KEYDOWN, so code that reacts to any key
// must handle both.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
// Can arrive although the pointer has not moved, so a handler that looks for movement must compare
// positions.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
// Takes the place of the second button-down message, and only for window classes with the
// CS_DBLCLKS style.
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;

// WM_ACTIVATE states (low word of wParam).
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// Virtual keys.
inline constexpr WPARAM VK_F4 = 0x73;
// Bit 29, 0x20000000. It tells Alt+F4 from other system key messages, which can also come without
// Alt when no window has the focus.
inline constexpr LPARAM KEY_CONTEXT_ALT = 1 << 29;  // lParam bit of a key message: Alt held

// Class and window styles.
inline constexpr UINT CS_CLASSDC = 0x0040;
// Uses the top bit, so window styles need an unsigned type.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;

// SetWindowPos.
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(0xFFFFFFFF);
inline constexpr UINT SWP_NOSIZE = 0x0001;
// Together with SWP_NOSIZE it leaves the window's place and size alone, so that only its stacking
// order changes.
inline constexpr UINT SWP_NOMOVE = 0x0002;

// ShowWindow and ShellExecuteA.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// Cursors.
inline constexpr ResourceId IDC_ARROW{32512};

// System colours and stock objects.
inline constexpr int COLOR_BACKGROUND = 1;
// An index for GetStockObject, not a handle; the brush it names belongs to the system.
inline constexpr int BLACK_BRUSH = 4;

// Raster operations.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Registry roots, access rights, types, options and result codes.
inline constexpr HKEY HKEY_CLASSES_ROOT = static_cast<HKEY>(0x80000000);
// The roots are predefined handles, usable without opening them first.
inline constexpr HKEY HKEY_CURRENT_USER = static_cast<HKEY>(0x80000001);
inline constexpr HKEY HKEY_LOCAL_MACHINE = static_cast<HKEY>(0x80000002);
inline constexpr HKEY HKEY_USERS = static_cast<HKEY>(0x80000003);
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
// Combines the standard read right 0x20000 with query (1), enumerate (8) and notify (0x10); the
// last has no constant of its own here.
inline constexpr REGSAM KEY_READ = 0x20019;
// The same standard right with set value (2) and create subkey (4); it does not include reading.
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
// The data is always 4 bytes.
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
// This and REG_CREATED_NEW_KEY are dispositions that RegCreateKeyExA reports, not value types,
// though their numbers overlap with those above.
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Registry functions return these codes directly and do not report through GetLastError.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_BAD_NETPATH = 53;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
// The caller's buffer is too small; the size handed back tells how much is needed for a second
// call.
inline constexpr LONG ERROR_MORE_DATA = 234;
// The normal end of an enumeration, not a failure.
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;

}  // namespace platform
