#include <gtest/gtest.h>

#include <vector>

#include "effect/block_grid.h"
#include "effect/screen.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "platform/portable/runtime/testing.h"
#include "tests/fixtures/saver_process.h"
#include "tests/fixtures/step_draws.h"
#include "tests/fixtures/test_picture.h"

namespace {

using fixtures::kBlack;
using fixtures::kDesktopColour;
using fixtures::TestPixel;

// The effect started on a fresh headless screen, every block with the same initial steps.
void StartEffect(int width, int height, int columns, int rows, int stepX, int stepY) {
  fixtures::StartSaverProcess(width, height);
  fixtures::StoreBlockCounts(columns, rows);
  std::vector<float> steps;
  for (int i = 0; i < columns * rows; ++i) {
    steps.push_back(fixtures::DrawForStep(stepX));
    steps.push_back(fixtures::DrawForStep(stepY));
  }
  platform::portable::QueueRandomDraws(steps);
  modScreen::InitScreen();
  ASSERT_EQ(modScreen::nXBlocks, columns);
  ASSERT_EQ(modScreen::nYBlocks, rows);
}

void DrawFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    platform::portable::QueueRandomDraws(
        fixtures::NoTurnDraws(modScreen::nXBlocks * modScreen::nYBlocks));
    modScreen::DrawFrame();
  }
}

TEST(Frame, EachBlockShowsItsHomeCellOfTheSnapshotInsideABlackOutline) {
  StartEffect(64, 48, 4, 3, 1, 1);
  // Frames come from the snapshot taken at start, not from what the display shows later.
  headless::SetScreenPicture(std::vector<platform::COLORREF>(64 * 48, 0x00123456));
  DrawFrames(1);

  // Block (2, 1) moved from (16, 0) to (17, 1) and nothing covers it.
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) {
      bool outline = i == 0 || i == 15 || j == 0 || j == 15;
      EXPECT_EQ(headless::ScreenPixel(17 + i, 1 + j), outline ? kBlack : TestPixel(16 + i, j))
          << i << "," << j;
    }
  }
  // No block covers the first column and row: the desktop colour.
  for (int y = 0; y < 48; ++y) EXPECT_EQ(headless::ScreenPixel(0, y), kDesktopColour) << y;
  for (int x = 0; x < 64; ++x) EXPECT_EQ(headless::ScreenPixel(x, 0), kDesktopColour) << x;
}

TEST(Frame, ABlockTallerThanWideCopiesItsWholeHomeCell) {
  StartEffect(64, 48, 4, 2, 1, 1);  // blocks 16 wide and 24 high
  DrawFrames(1);
  // Block (2, 2) bounced off the bottom edge to (17, 23) and nothing covers it.
  for (int j = 0; j < 24; ++j) {
    for (int i = 0; i < 16; ++i) {
      bool outline = i == 0 || i == 15 || j == 0 || j == 23;
      EXPECT_EQ(headless::ScreenPixel(17 + i, 23 + j), outline ? kBlack : TestPixel(16 + i, 24 + j))
          << i << "," << j;
    }
  }
}

TEST(Frame, BlocksAreVisitedColumnByColumn) {
  StartEffect(64, 48, 2, 2, 1, 1);                   // blocks 32 wide and 24 high
  modScreen::Blocks(1, 2) = {10, 10, 42, 34, 1, 1};  // over the place of block (2, 1)
  // Only the second block visited turns.
  platform::portable::QueueRandomDraws({0.0f, 0.5f, 0.3f, 0.3f, fixtures::DrawForStep(2),
                                        fixtures::DrawForStep(2), 0.0f, 0.5f, 0.0f, 0.5f});
  modScreen::DrawFrame();
  EXPECT_EQ(modScreen::Blocks(1, 2).StepX, 2);
  EXPECT_EQ(modScreen::Blocks(1, 2).Left, 12);
  EXPECT_EQ(modScreen::Blocks(2, 1).StepX, -1);
  EXPECT_EQ(modScreen::Blocks(2, 1).Left, 31);
  // Where (1, 2) and (2, 1) overlap, the higher column is on top despite its lower row.
  EXPECT_EQ(headless::ScreenPixel(36, 16), TestPixel(37, 15));
}

TEST(Frame, LaterBlocksCoverEarlierOnesOutlineAndAll) {
  StartEffect(64, 48, 4, 3, 1, 1);
  DrawFrames(1);
  // Column 4 bounced off the right edge to x = 47, over column 3 (33 to 48).
  EXPECT_EQ(headless::ScreenPixel(46, 5), TestPixel(45, 4));
  EXPECT_EQ(headless::ScreenPixel(47, 5), kBlack);            // column 4's outline on top
  EXPECT_EQ(headless::ScreenPixel(48, 5), TestPixel(49, 4));  // over column 3's outline
  // Row 3 bounced off the bottom to y = 31, over row 2 (17 to 32) of the same column.
  EXPECT_EQ(headless::ScreenPixel(20, 30), TestPixel(19, 29));
  EXPECT_EQ(headless::ScreenPixel(20, 31), kBlack);
  EXPECT_EQ(headless::ScreenPixel(20, 32), TestPixel(19, 33));
  // Above the bottom row, which moved up, the bottom pixel row is left uncovered.
  EXPECT_EQ(headless::ScreenPixel(20, 47), kDesktopColour);
}

TEST(Frame, TheStripOfNoHomeCellShowsTheDesktopColour) {
  StartEffect(66, 48, 4, 3, -1, -1);  // blocks 16 wide: x = 64 and 65 belong to no home cell
  for (int frame = 0; frame < 5; ++frame) {
    DrawFrames(1);
    for (int y = 0; y < 48; ++y) {
      EXPECT_EQ(headless::ScreenPixel(64, y), kDesktopColour) << frame << "," << y;
      EXPECT_EQ(headless::ScreenPixel(65, y), kDesktopColour) << frame << "," << y;
    }
  }
}

TEST(Frame, OfABlockPastTheEdgeOnlyTheOnScreenPartIsShown) {
  StartEffect(62, 48, 4, 3, 1, 1);  // blocks 16 wide: column 4 starts at 48 to 64, past 62
  DrawFrames(1);
  // Column 4 bounced to 47 to 63: its last pixel column and its right outline lie off screen.
  EXPECT_EQ(headless::ScreenPixel(47, 5), kBlack);
  EXPECT_EQ(headless::ScreenPixel(60, 5), TestPixel(61, 4));
  // Its home cell has no snapshot pixels beyond x = 61: the copy leaves the fill there.
  EXPECT_EQ(headless::ScreenPixel(61, 5), kDesktopColour);
  // Nothing of the part beyond the edge reaches the next row's start.
  for (int y = 0; y < 48; ++y) EXPECT_EQ(headless::ScreenPixel(0, y), kDesktopColour) << y;
}

TEST(Frame, UsesTheDesktopColourOfTheStart) {
  StartEffect(64, 48, 4, 3, 1, 1);
  headless::SetSysColor(platform::COLOR_BACKGROUND, 0x000000FF);
  DrawFrames(3);
  EXPECT_EQ(headless::ScreenPixel(0, 0), kDesktopColour);
}

TEST(Frame, RestoreScreenPutsTheSnapshotBackAndReleasesEveryObject) {
  StartEffect(64, 48, 4, 3, 2, -3);
  int objects = platform::portable::LiveGdiObjects();
  DrawFrames(20);
  EXPECT_EQ(platform::portable::LiveGdiObjects(), objects);  // nothing made per frame
  ASSERT_NE(headless::ScreenPicture(), fixtures::TestPicture(64, 48));
  modScreen::RestoreScreen();
  EXPECT_EQ(headless::ScreenPicture(), fixtures::TestPicture(64, 48));
  EXPECT_EQ(platform::portable::LiveGdiObjects(), 0);
}

}  // namespace
