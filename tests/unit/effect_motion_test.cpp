/*
 * Checks what one MoveBlock call does to a block: two draws decide whether it turns, two more give
 * the new steps if it does, a step that would cross an edge is reversed, and the block then moves
 * by the result. Most tests set up the grid, queue the draws the move will take, move, and read
 * the block back through Blocks, which counts columns and rows from 1. The modScreen globals are
 * shared, so a test has to set them up before it relies on them. The last test queues nothing and
 * compares two long runs instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effect/block_grid.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/runtime/testing.h"
#include "tests/fixtures/step_draws.h"

namespace {

using fixtures::DrawForStep;
using modScreen::BlockState;

// A grid of the given shape on a fresh device, with every block's steps as given.
void StartGrid(std::int32_t width, std::int32_t height, std::int16_t columns, std::int16_t rows,
               std::int16_t stepX, std::int16_t stepY) {
  headless::Reset(width, height);
  modScreen::lScreenWidth = width;
  modScreen::lScreenHeight = height;
  modScreen::nXBlocks = columns;
  modScreen::nYBlocks = rows;
  // The size and the counts have to be in place before the grid is laid out, and the given steps
  // go in afterwards so that the setup cannot replace them.
  modScreen::SetUpGrid();
  for (int c = 1; c <= columns; ++c) {
    for (int r = 1; r <= rows; ++r) {
      modScreen::Blocks(c, r).StepX = stepX;
      modScreen::Blocks(c, r).StepY = stepY;
    }
  }
}

// Moves one block for `ticks` ticks without a turn and gives its Right (or Bottom) after each.
std::vector<std::int32_t> Track(int column, int row, int ticks, std::int32_t BlockState::*edge) {
  std::vector<std::int32_t> positions;
  for (int i = 0; i < ticks; ++i) {
    // Queued afresh for each tick, because MoveBlock draws even when the block does not turn. A
    // change of step seen through this helper is therefore a bounce.
    platform::portable::QueueRandomDraws(fixtures::NoTurnDraws(1));
    modScreen::MoveBlock(column, row);
    positions.push_back(modScreen::Blocks(column, row).*edge);
  }
  return positions;
}

TEST(Turn, TurnsWhenBothDrawsFallIntoTheSameFiftieth) {
  StartGrid(800, 600, 9, 6, 1, 1);
  // 0.10 * 50 is 5 and 0.11 * 50 is 5.5, both in fiftieth 5, so the block turns and takes the next
  // two draws as StepX and then StepY.
  platform::portable::QueueRandomDraws({0.10f, 0.11f, DrawForStep(-2), DrawForStep(3)});
  modScreen::MoveBlock(5, 3);
  const BlockState& block = modScreen::Blocks(5, 3);
  EXPECT_EQ(block.StepX, -2);
  EXPECT_EQ(block.StepY, 3);
  // The new steps count on the same tick: 356 - 2 = 354, where the old step would have given 357.
  EXPECT_EQ(block.Left, 4 * 89 - 2);
  EXPECT_EQ(block.Top, 2 * 100 + 3);
}

TEST(Turn, KeepsTheStepsOtherwiseButDrawsTwiceAnyway) {
  StartGrid(800, 600, 9, 6, 1, 1);
  // 0.09 and 0.10 fall into the fiftieths 4 and 5; the next pair must serve the next block.
  platform::portable::QueueRandomDraws(
      {0.09f, 0.10f, 0.30f, 0.31f, DrawForStep(3), DrawForStep(-1)});
  modScreen::MoveBlock(5, 3);
  EXPECT_EQ(modScreen::Blocks(5, 3).StepX, 1);
  EXPECT_EQ(modScreen::Blocks(5, 3).StepY, 1);
  // This block must get 0.30 and 0.31, both in fiftieth 15, and so turn. Had the first move taken
  // one draw or three, the pairs would be shifted and these steps would not come out.
  modScreen::MoveBlock(5, 4);
  EXPECT_EQ(modScreen::Blocks(5, 4).StepX, 3);
  EXPECT_EQ(modScreen::Blocks(5, 4).StepY, -1);
}

TEST(Turn, BounceUsesTheStepAfterTheTurn) {
  StartGrid(800, 600, 8, 6, 1, 1);  // blocks of 100 x 100; column 8 ends at the right edge
  platform::portable::QueueRandomDraws({0.5f, 0.5f, DrawForStep(2), DrawForStep(1)});
  // The new step of 2 would take Right from 800 to 802, so it is reversed and Right becomes 798;
  // the old step of 1 would have led to 799.
  modScreen::MoveBlock(8, 3);
  EXPECT_EQ(modScreen::Blocks(8, 3).StepX, -2);
  EXPECT_EQ(modScreen::Blocks(8, 3).Right, 798);
}

TEST(Bounce, RightEdge) {
  StartGrid(800, 600, 8, 6, 2, 1);
  modScreen::Blocks(4, 3).Left = 698;
  modScreen::Blocks(4, 3).Right = 798;
  // Touching the edge is not crossing it: 798 + 2 = 800 stands, and only the next step, to 802, is
  // reversed.
  EXPECT_EQ(Track(4, 3, 3, &BlockState::Right), (std::vector<std::int32_t>{800, 798, 796}));
  EXPECT_EQ(modScreen::Blocks(4, 3).StepX, -2);
}

TEST(Bounce, LeftEdge) {
  StartGrid(800, 600, 8, 6, -1, 1);
  modScreen::Blocks(4, 3).Left = 1;
  modScreen::Blocks(4, 3).Right = 101;
  EXPECT_EQ(Track(4, 3, 3, &BlockState::Left), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(modScreen::Blocks(4, 3).StepX, 1);
}

TEST(Bounce, BothAxesCanReverseOnTheSameTick) {
  StartGrid(800, 600, 8, 6, 3, 3);
  platform::portable::QueueRandomDraws(fixtures::NoTurnDraws(1));
  modScreen::MoveBlock(8, 6);  // in the bottom-right corner
  const BlockState& block = modScreen::Blocks(8, 6);
  EXPECT_EQ(block.StepX, -3);
  EXPECT_EQ(block.StepY, -3);
  EXPECT_EQ(block.Right, 797);
  EXPECT_EQ(block.Bottom, 597);
}

TEST(Bounce, PastTheEdgeWithStepTwoAlternatesOutside) {
  StartGrid(800, 600, 23, 16, 2, 1);
  // 800 / 23 is about 34.8, so blocks are 35 wide and the last column ends at 23 * 35 = 805.
  ASSERT_EQ(modScreen::Blocks(23, 1).Right, 805);
  // 807 is outside, so the step reverses and gives 803. From there 801 is still outside, so it
  // reverses again and leads back to 805: the check looks at the position, not at whether the
  // block is heading inward.
  EXPECT_EQ(Track(23, 1, 5, &BlockState::Right),
            (std::vector<std::int32_t>{803, 805, 803, 805, 803}));
}

TEST(Bounce, PastTheEdgeWithStepThreeEntersAndStays) {
  StartGrid(800, 600, 23, 16, 3, 1);
  // Here the way back gets inside in time: 805 - 3 = 802, and the next step reaches 799, so
  // nothing reverses it again.
  EXPECT_EQ(Track(23, 1, 4, &BlockState::Right), (std::vector<std::int32_t>{802, 799, 796, 793}));
}

TEST(Bounce, PastTheBottomEdgeAlternatesTheSameWay) {
  StartGrid(800, 600, 23, 16, 1, 2);  // rows of 38 end at 608, 8 below the edge
  ASSERT_EQ(modScreen::Blocks(1, 16).Bottom, 608);
  EXPECT_EQ(Track(1, 16, 4, &BlockState::Bottom), (std::vector<std::int32_t>{606, 608, 606, 608}));
}

TEST(Bounce, OneRowAlternatesBetweenTheTopAndOneStepAbove) {
  StartGrid(800, 600, 9, 1, 1, 2);
  // The block is as tall as the screen, so each step from 0 crosses an edge. Bottom would reach
  // 602, which turns the step to -2; next, Top would reach -4, which turns it back. One tick
  // reverses once: a second flip for the top would give 2 at first.
  EXPECT_EQ(Track(1, 1, 4, &BlockState::Top), (std::vector<std::int32_t>{-2, 0, -2, 0}));
  StartGrid(800, 600, 9, 1, 1, -3);
  EXPECT_EQ(Track(1, 1, 4, &BlockState::Top), (std::vector<std::int32_t>{3, 0, 3, 0}));
}

TEST(Bounce, OneColumnAlternatesTheSameWayHorizontally) {
  StartGrid(800, 600, 1, 6, 3, 1);
  EXPECT_EQ(Track(1, 1, 4, &BlockState::Left), (std::vector<std::int32_t>{-3, 0, -3, 0}));
  EXPECT_EQ(modScreen::Blocks(1, 1).Right - modScreen::Blocks(1, 1).Left, 800);
}

// Has to match the counts RunTicks sets, since the comparison steps back through the history by
// this many entries.
constexpr int kBlocks = 9 * 6;

std::vector<BlockState> RunTicks(int ticks) {
  headless::Reset(1080, 768);
  modScreen::lScreenWidth = 1080;
  modScreen::lScreenHeight = 768;
  modScreen::nXBlocks = 9;
  modScreen::nYBlocks = 6;
  modScreen::SetUpGrid();
  std::vector<BlockState> history;
  for (int tick = 0; tick < ticks; ++tick) {
    for (int c = 1; c <= 9; ++c) {
      for (int r = 1; r <= 6; ++r) {
        modScreen::MoveBlock(c, r);
        // One entry per block per tick, in the order moved, so a block's previous state lies 54
        // entries back.
        history.push_back(modScreen::Blocks(c, r));
      }
    }
  }
  return history;
}

TEST(Motion, TwoRunsAreTheSameTickForTick) {
  std::vector<BlockState> first = RunTicks(500);
  std::vector<BlockState> second = RunTicks(500);
  ASSERT_EQ(first.size(), second.size());
  int magnitudeChanges = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].Left, second[i].Left) << i;
    ASSERT_EQ(first[i].Top, second[i].Top) << i;
    ASSERT_EQ(first[i].StepX, second[i].StepX) << i;
    ASSERT_EQ(first[i].StepY, second[i].StepY) << i;
    // Blocks that start inside stay inside and keep their size, whatever turns they take.
    ASSERT_EQ(first[i].Right - first[i].Left, 120);
    ASSERT_EQ(first[i].Bottom - first[i].Top, 128);
    ASSERT_GE(first[i].Left, 0);
    ASSERT_LE(first[i].Right, 1080);
    ASSERT_GE(first[i].Top, 0);
    ASSERT_LE(first[i].Bottom, 768);
    // Only a turn changes the size of a step.
    if (i >= kBlocks && std::abs(first[i].StepX) != std::abs(first[i - kBlocks].StepX))
      ++magnitudeChanges;
  }
  // 500 ticks * 54 blocks / 50 gives the 540, and two thirds of that is 360, well above the bound.
  // Bounces change only the sign, which std::abs hides.
  EXPECT_GT(magnitudeChanges, 100);  // about 540 turns, two thirds of them change the size
}

}  // namespace
