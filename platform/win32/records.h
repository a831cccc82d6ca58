// Conversions between our records and the system's. Include after our own headers and
// <windows.h>.
#pragma once

#include "platform/types.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

inline ::MSG ToNative(const platform::MSG& ours) {
  ::MSG native{};
  native.hwnd = ToNative<::HWND>(ours.hwnd);
  native.message = ours.message;
  native.wParam = ours.wParam;
  native.lParam = ours.lParam;
  native.time = ours.time;
  native.pt.x = ours.pt.x;
  native.pt.y = ours.pt.y;
  return native;
}

inline platform::MSG FromNative(const ::MSG& native) {
  platform::MSG ours{};
  ours.hwnd = FromNative<platform::HWND>(native.hwnd);
  ours.message = native.message;
  ours.wParam = static_cast<WPARAM>(native.wParam);
  ours.lParam = static_cast<LPARAM>(native.lParam);
  ours.time = native.time;
  ours.pt.x = native.pt.x;
  ours.pt.y = native.pt.y;
  return ours;
}

// Our RECT has exactly the system's layout (checked in interface_checks.cpp).
inline const ::RECT* ToNative(const platform::RECT* ours) {
  return reinterpret_cast<const ::RECT*>(ours);
}

}  // namespace platform::win32
