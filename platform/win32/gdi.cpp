/*
 * Passes drawing calls to the system functions of the same names, turning handles into the
 * system's type on the way in and back into ours on the way out. The leading :: on each call is
 * essential: without it the name would resolve to the wrapper itself and recurse.
 */
#include "platform/gdi.h"

#include "platform/win32/handles.h"

#include <windows.h>

#include "platform/win32/records.h"

namespace platform {

using win32::FromNative;
using win32::ToNative;

HDC CreateDCA(const char* driver, const char* device, const char* output, const void* initData) {
  // The interface takes initData untyped; when not null it must point to a DEVMODEA, since nothing
  // here checks it.
  return FromNative<HDC>(
      ::CreateDCA(driver, device, output, static_cast<const ::DEVMODEA*>(initData)));
}

HDC CreateCompatibleDC(HDC dc) {
  return FromNative<HDC>(::CreateCompatibleDC(ToNative<::HDC>(dc)));
}

BOOL DeleteDC(HDC dc) {
  return ::DeleteDC(ToNative<::HDC>(dc));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  return FromNative<HBITMAP>(::CreateCompatibleBitmap(ToNative<::HDC>(dc), width, height));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  return FromNative<HBRUSH>(::CreateSolidBrush(colour));
}

HGDIOBJ GetStockObject(int stockObject) {
  return FromNative<HGDIOBJ>(::GetStockObject(stockObject));
}

BOOL DeleteObject(HGDIOBJ object) {
  return ::DeleteObject(ToNative<::HGDIOBJ>(object));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  // Returns the previously selected object, which the caller needs to restore the context before
  // deleting its own.
  return FromNative<HGDIOBJ>(::SelectObject(ToNative<::HDC>(dc), ToNative<::HGDIOBJ>(object)));
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rasterOperation) {
  return ::BitBlt(ToNative<::HDC>(destination), x, y, width, height, ToNative<::HDC>(source),
                  sourceX, sourceY, rasterOperation);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  // A null rectangle ends here with 0, the failure result, and never reaches the system.
  if (rect == nullptr) return 0;
  return ::FillRect(ToNative<::HDC>(dc), win32::ToNative(rect), ToNative<::HBRUSH>(brush));
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  return ::FrameRect(ToNative<::HDC>(dc), win32::ToNative(rect), ToNative<::HBRUSH>(brush));
}

DWORD GetSysColor(int colourIndex) {
  return ::GetSysColor(colourIndex);
}

}  // namespace platform
