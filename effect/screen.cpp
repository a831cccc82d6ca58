/*
 * Shows the display's own picture cut into moving blocks. InitScreen copies the display into a
 * snapshot bitmap and sets up the grid; DrawFrame builds each frame in a work bitmap from that
 * unchanging snapshot; RestoreScreen copies the snapshot back and frees the handles. They share
 * the handles and the grid state of the module, so they must run in that order.
 */
#include "effect/screen.h"

#include "common/screen_size.h"
#include "effect/block_grid.h"
#include "platform/constants.h"
#include "platform/gdi.h"
#include "settings/settings_store.h"

namespace modScreen {

void InitScreen() {
  common::PixelSize screen = common::ScreenSizeInPixels();
  lScreenWidth = screen.width;
  lScreenHeight = screen.height;

  hScreenDC = platform::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);

  hSnapshotDC = platform::CreateCompatibleDC(hScreenDC);
  // SelectObject returns the bitmap that was selected before; it is kept so that RestoreScreen can
  // take ours out of the context and delete it.
  hOldSnapshotBitmap = platform::SelectObject(
      hSnapshotDC, platform::CreateCompatibleBitmap(hScreenDC, lScreenWidth, lScreenHeight));
  platform::BitBlt(hSnapshotDC, 0, 0, lScreenWidth, lScreenHeight, hScreenDC, 0, 0,
                   platform::SRCCOPY);

  hWorkDC = platform::CreateCompatibleDC(hScreenDC);
  hOldWorkBitmap = platform::SelectObject(
      hWorkDC, platform::CreateCompatibleBitmap(hScreenDC, lScreenWidth, lScreenHeight));

  hDesktopBrush = platform::CreateSolidBrush(platform::GetSysColor(platform::COLOR_BACKGROUND));

  // The counts must be in place before SetUpGrid, which divides the screen size by them.
  settings::BlockCounts counts = settings::ReadBlockCounts(screen);
  nXBlocks = counts.columns;
  nYBlocks = counts.rows;

  SetUpGrid();
}

void DrawFrame() {
  const platform::RECT wholeScreen{0, 0, lScreenWidth, lScreenHeight};
  platform::FillRect(hWorkDC, &wholeScreen, hDesktopBrush);

  for (std::int32_t column = 1; column <= nXBlocks; ++column) {
    for (std::int32_t row = 1; row <= nYBlocks; ++row) {
      MoveBlock(column, row);
      const BlockState& block = Blocks(column, row);
      // The source is the block's home cell, not its present place, so each block carries the same
      // piece of the picture. Blocks drawn later cover earlier ones.
      platform::BitBlt(hWorkDC, block.Left, block.Top, lBlockWidth, lBlockHeight, hSnapshotDC,
                       (column - 1) * lBlockWidth, (row - 1) * lBlockHeight, platform::SRCCOPY);
      platform::FrameRect(hWorkDC, AsRect(block), platform::GetStockObject(platform::BLACK_BRUSH));
    }
  }

  // The display changes only here, once the frame is complete, so no half-drawn frame is put on
  // it.
  platform::BitBlt(hScreenDC, 0, 0, lScreenWidth, lScreenHeight, hWorkDC, 0, 0, platform::SRCCOPY);
}

void RestoreScreen() {
  // This copy must come before the snapshot's bitmap and context are released below.
  platform::BitBlt(hScreenDC, 0, 0, lScreenWidth, lScreenHeight, hSnapshotDC, 0, 0,
                   platform::SRCCOPY);
  // Selecting the old bitmap back returns ours, now free to be deleted; a bitmap still selected
  // into a context cannot be.
  platform::DeleteObject(platform::SelectObject(hSnapshotDC, hOldSnapshotBitmap));
  platform::DeleteDC(hSnapshotDC);
  platform::DeleteObject(platform::SelectObject(hWorkDC, hOldWorkBitmap));
  platform::DeleteDC(hWorkDC);
  platform::DeleteDC(hScreenDC);
  platform::DeleteObject(hDesktopBrush);
}

}  // namespace modScreen
