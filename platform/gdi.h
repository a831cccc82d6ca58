// Device contexts, bitmaps, brushes and drawing.
#pragma once

#include "platform/types.h"

namespace platform {

HDC CreateDCA(const char* driver, const char* device, const char* output, const void* initData);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int stockObject);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object of the same kind that the device context held before.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rasterOperation);
// The brush may also be a system colour index plus one.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
DWORD GetSysColor(int colourIndex);

}  // namespace platform
