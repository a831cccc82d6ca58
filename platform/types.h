// Types that cross the platform interface. Widths follow the 32-bit Windows programming model,
// so records such as RECT and MSG have the same layout as the system's on that target.
#pragma once

#include <cstdint>

namespace platform {

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using UINT_PTR = std::uint32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using REGSAM = std::uint32_t;

// Handles are opaque 32-bit values; the value 0 means "none".
enum class HWND : std::uint32_t {};
enum class HDC : std::uint32_t {};
enum class HGDIOBJ : std::uint32_t {};  // bitmaps, brushes and stock objects alike
enum class HINSTANCE : std::uint32_t {};
enum class HCURSOR : std::uint32_t {};
enum class HICON : std::uint32_t {};
enum class HMENU : std::uint32_t {};
enum class HKEY : std::uint32_t {};
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;

template <typename Handle>
constexpr std::uint32_t HandleValue(Handle handle) {
  return static_cast<std::uint32_t>(handle);
}

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// A resource named by number rather than by text (the system's integer resource form).
struct ResourceId {
  std::uint16_t value;
};

}  // namespace platform
