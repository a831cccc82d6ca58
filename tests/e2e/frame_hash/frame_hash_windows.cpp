// The frame scenario on the real GDI: the known picture goes onto the display, the frames are
// composed by the real system, and the display is read back.
#include <cstdio>
#include <vector>

#include "effect/screen.h"
#include "tests/e2e/frame_hash/frame_scenario.h"
#include "tests/fixtures/test_picture.h"

#include <windows.h>

namespace {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first, so pixel (x, y) is at index y * width + x, as in the
  // picture vector. At 32 bits a pixel the rows need no padding.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A DIB holds blue, green, red, unused; a COLORREF holds red, green, blue.
DWORD Swapped(DWORD pixel) {
  // 0x112233 becomes 0x332211. Swapping twice gives the colour back, so the same function serves
  // writing and reading; the top byte is dropped.
  return (pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu);
}

void PutOnScreen(HDC screen, const std::vector<platform::COLORREF>& picture, int width,
                 int height) {
  std::vector<DWORD> dib;
  dib.reserve(picture.size());
  for (platform::COLORREF pixel : picture) dib.push_back(Swapped(pixel));
  BITMAPINFO info = TopDown32(width, height);
  SetDIBitsToDevice(screen, 0, 0, width, height, 0, 0, 0, height, dib.data(), &info,
                    DIB_RGB_COLORS);
  // GDI may batch calls; this makes sure the picture is drawn before anything reads the screen.
  GdiFlush();
}

// Copies the screen into a DIB section, whose pixels can be read straight from memory, and returns
// them as COLORREFs, top row first.
std::vector<platform::COLORREF> ReadScreen(HDC screen, int width, int height) {
  BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  // The bits are read directly below, without a GDI call, so the copy has to be finished first.
  GdiFlush();
  std::vector<platform::COLORREF> pixels;
  pixels.reserve(std::size_t(width) * std::size_t(height));
  const DWORD* dib = static_cast<const DWORD*>(bits);
  for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
    pixels.push_back(Swapped(dib[i]) & 0xFFFFFFu);
  }
  // The section must leave the DC before it is deleted, and its bits go with it, which is why the
  // pixels were copied out above.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  return pixels;
}

}  // namespace

int main() {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  const int width = GetDeviceCaps(screen, HORZRES);
  const int height = GetDeviceCaps(screen, VERTRES);
  const std::vector<platform::COLORREF> picture = fixtures::TestPicture(width, height);

  PutOnScreen(screen, picture, width, height);
  // Hashes the picture as computed, then as read back; equal hashes show that the display kept
  // each colour.
  frame_hash::PrintHashLine("expected", picture);
  frame_hash::PrintHashLine("picture", ReadScreen(screen, width, height));

  if (!frame_hash::DrawAndReport([&] { return ReadScreen(screen, width, height); })) return 1;
  // The counts that DrawAndReport stored are in the user's registry and would outlast this
  // process.
  frame_hash::RemoveBlockCounts();
  DeleteDC(screen);
  return 0;
}
