// Our interface repeats constants and record layouts of the system; these checks stop the two
// from drifting apart. Nothing here runs.
#include <cstddef>
#include <type_traits>

#include "platform/constants.h"
#include "platform/types.h"

// Each constant whose value is a number on both sides. Ours are copied under another name
// before <windows.h> is read, because its macros of the same names would rewrite them.
// clang-format off
#define TESSARY_NUMERIC_CONSTANTS(X) \
  X(WM_NULL) X(WM_CREATE) X(WM_DESTROY) X(WM_ACTIVATE) X(WM_PAINT) X(WM_CLOSE) X(WM_QUIT) \
  X(WM_ERASEBKGND) X(WM_SETCURSOR) X(WM_KEYDOWN) X(WM_KEYUP) X(WM_CHAR) X(WM_SYSKEYDOWN) \
  X(WM_SYSKEYUP) X(WM_SYSCOMMAND) X(WM_TIMER) X(WM_MOUSEMOVE) X(WM_LBUTTONDOWN) \
  X(WM_LBUTTONUP) X(WM_LBUTTONDBLCLK) X(WM_RBUTTONDOWN) X(WM_RBUTTONUP) X(WM_RBUTTONDBLCLK) \
  X(WM_MBUTTONDOWN) X(WM_MBUTTONUP) X(WM_MBUTTONDBLCLK) X(WM_MOUSEWHEEL) X(WA_INACTIVE) \
  X(WA_ACTIVE) X(WA_CLICKACTIVE) X(SC_CLOSE) X(VK_F4) X(CS_CLASSDC) X(WS_POPUP) \
  X(WS_VISIBLE) X(SWP_NOSIZE) X(SWP_NOMOVE) X(SW_HIDE) X(SW_SHOWNORMAL) X(COLOR_BACKGROUND) \
  X(BLACK_BRUSH) X(SRCCOPY) X(KEY_QUERY_VALUE) X(KEY_SET_VALUE) X(KEY_CREATE_SUB_KEY) \
  X(KEY_ENUMERATE_SUB_KEYS) X(KEY_READ) X(KEY_WRITE) X(KEY_ALL_ACCESS) X(REG_NONE) \
  X(REG_SZ) X(REG_BINARY) X(REG_DWORD) X(REG_OPTION_NON_VOLATILE) X(REG_CREATED_NEW_KEY) \
  X(REG_OPENED_EXISTING_KEY) X(ERROR_SUCCESS) X(ERROR_FILE_NOT_FOUND) \
  X(ERROR_ACCESS_DENIED) X(ERROR_INVALID_HANDLE) X(ERROR_BAD_NETPATH) \
  X(ERROR_INVALID_PARAMETER) X(ERROR_MORE_DATA) X(ERROR_NO_MORE_ITEMS)
// clang-format on

namespace ours {
#define TESSARY_COPY(name) inline constexpr auto name##_value = platform::name;
TESSARY_NUMERIC_CONSTANTS(TESSARY_COPY)
#undef TESSARY_COPY

// The handle constants are pointers on the system's side, which a constant expression cannot
// read; tests/windows checks them at run time.
inline constexpr auto IDC_ARROW_value = platform::IDC_ARROW.value;
inline constexpr auto HWND_TOPMOST_value = platform::HandleValue(platform::HWND_TOPMOST);
}  // namespace ours

#include <windows.h>

#define TESSARY_CHECK(name)                                                                 \
  static_assert(static_cast<long long>(ours::name##_value) ==                               \
                    static_cast<long long>(                                                 \
                        static_cast<std::remove_cv_t<decltype(ours::name##_value)>>(name)), \
                #name);
TESSARY_NUMERIC_CONSTANTS(TESSARY_CHECK)
#undef TESSARY_CHECK

static_assert(ours::IDC_ARROW_value == 32512);
static_assert(ours::HWND_TOPMOST_value == 0xFFFFFFFFu);

// Plain types: same width and signedness.
#define TESSARY_SAME_INTEGER(type)                                \
  static_assert(sizeof(platform::type) == sizeof(::type), #type); \
  static_assert(std::is_signed_v<platform::type> == std::is_signed_v<::type>, #type);
TESSARY_SAME_INTEGER(BOOL)
TESSARY_SAME_INTEGER(UINT)
TESSARY_SAME_INTEGER(DWORD)
TESSARY_SAME_INTEGER(LONG)
TESSARY_SAME_INTEGER(ATOM)
TESSARY_SAME_INTEGER(WPARAM)
TESSARY_SAME_INTEGER(LPARAM)
TESSARY_SAME_INTEGER(LRESULT)
TESSARY_SAME_INTEGER(UINT_PTR)
TESSARY_SAME_INTEGER(COLORREF)
TESSARY_SAME_INTEGER(REGSAM)
#undef TESSARY_SAME_INTEGER

// Handles: each of ours holds one of the system's.
static_assert(sizeof(platform::HWND) == sizeof(::HWND));
static_assert(sizeof(platform::HDC) == sizeof(::HDC));
static_assert(sizeof(platform::HGDIOBJ) == sizeof(::HGDIOBJ));
static_assert(sizeof(platform::HINSTANCE) == sizeof(::HINSTANCE));
static_assert(sizeof(platform::HCURSOR) == sizeof(::HCURSOR));
static_assert(sizeof(platform::HICON) == sizeof(::HICON));
static_assert(sizeof(platform::HMENU) == sizeof(::HMENU));
static_assert(sizeof(platform::HKEY) == sizeof(::HKEY));

// Records: the same size and every field at the same place with the same size.
#define TESSARY_SAME_FIELD(record, field)                                       \
  static_assert(offsetof(platform::record, field) == offsetof(::record, field), \
                #record "." #field);                                            \
  static_assert(sizeof(platform::record::field) == sizeof(::record::field), #record "." #field);

static_assert(sizeof(platform::POINT) == sizeof(::POINT));
TESSARY_SAME_FIELD(POINT, x)
TESSARY_SAME_FIELD(POINT, y)

static_assert(sizeof(platform::RECT) == sizeof(::RECT));
static_assert(alignof(platform::RECT) == alignof(::RECT));
TESSARY_SAME_FIELD(RECT, left)
TESSARY_SAME_FIELD(RECT, top)
TESSARY_SAME_FIELD(RECT, right)
TESSARY_SAME_FIELD(RECT, bottom)

static_assert(sizeof(platform::MSG) == sizeof(::MSG));
TESSARY_SAME_FIELD(MSG, hwnd)
TESSARY_SAME_FIELD(MSG, message)
TESSARY_SAME_FIELD(MSG, wParam)
TESSARY_SAME_FIELD(MSG, lParam)
TESSARY_SAME_FIELD(MSG, time)
TESSARY_SAME_FIELD(MSG, pt)

// The class record's size is the number a caller puts in its first field.
static_assert(sizeof(platform::WNDCLASSEXA) == 48);
static_assert(sizeof(platform::WNDCLASSEXA) == sizeof(::WNDCLASSEXA));
TESSARY_SAME_FIELD(WNDCLASSEXA, cbSize)
TESSARY_SAME_FIELD(WNDCLASSEXA, style)
TESSARY_SAME_FIELD(WNDCLASSEXA, lpfnWndProc)
TESSARY_SAME_FIELD(WNDCLASSEXA, cbClsExtra)
TESSARY_SAME_FIELD(WNDCLASSEXA, cbWndExtra)
TESSARY_SAME_FIELD(WNDCLASSEXA, hInstance)
TESSARY_SAME_FIELD(WNDCLASSEXA, hIcon)
TESSARY_SAME_FIELD(WNDCLASSEXA, hCursor)
TESSARY_SAME_FIELD(WNDCLASSEXA, hbrBackground)
TESSARY_SAME_FIELD(WNDCLASSEXA, lpszMenuName)
TESSARY_SAME_FIELD(WNDCLASSEXA, lpszClassName)
TESSARY_SAME_FIELD(WNDCLASSEXA, hIconSm)

static_assert(sizeof(platform::FILETIME) == sizeof(::FILETIME));
TESSARY_SAME_FIELD(FILETIME, dwLowDateTime)
TESSARY_SAME_FIELD(FILETIME, dwHighDateTime)
#undef TESSARY_SAME_FIELD
