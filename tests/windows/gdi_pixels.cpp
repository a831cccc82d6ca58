/*
 * Reads one pixel at a time straight through GetPixel; Begin has nothing to prepare.
 */
#include "tests/fixtures/gdi_pixels.h"

#include "platform/win32/handles.h"

#include <windows.h>

namespace gdi_pixels {

void Begin() {}

platform::COLORREF At(platform::HDC dc, int x, int y) {
  return ::GetPixel(platform::win32::ToNative<::HDC>(dc), x, y);
}

}  // namespace gdi_pixels
