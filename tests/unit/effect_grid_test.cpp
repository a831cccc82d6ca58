/*
 * Checks how the screen is divided into blocks and how each block gets its starting position and
 * its random step. The grid functions read their sizes from modScreen's variables, so a test sets
 * those through UseGrid first, then runs ComputeBlockSize or SetUpGrid and looks at the results.
 * Where exact steps matter, the random draws are queued beforehand and are used up in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effect/block_grid.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/runtime/testing.h"
#include "platform/runtime.h"
#include "tests/fixtures/step_draws.h"

namespace {

using fixtures::DrawForStep;

// These variables are shared by the whole program and keep their values from one test to the next.
void UseGrid(std::int32_t width, std::int32_t height, std::int16_t columns, std::int16_t rows) {
  modScreen::lScreenWidth = width;
  modScreen::lScreenHeight = height;
  modScreen::nXBlocks = columns;
  modScreen::nYBlocks = rows;
}

TEST(BlockSize, IsTheRoundedQuotientWithHalvesToEven) {
  struct Case {
    std::int32_t width, height;
    std::int16_t columns, rows;
    std::int32_t blockWidth, blockHeight;
  } cases[] = {
      {800, 600, 9, 6, 89, 100},    // 88.89 rounds up
      {640, 480, 9, 6, 71, 80},     // 71.11 rounds down
      {800, 600, 23, 16, 35, 38},   // 34.78; 37.5 goes to the even 38
      {1024, 900, 9, 8, 114, 112},  // 112.5 goes to the even 112
      {64, 48, 4, 3, 16, 16},      {800, 600, 1, 1, 800, 600},
  };
  for (const Case& c : cases) {
    UseGrid(c.width, c.height, c.columns, c.rows);
    modScreen::ComputeBlockSize();
    EXPECT_EQ(modScreen::lBlockWidth, c.blockWidth) << c.width << "/" << c.columns;
    EXPECT_EQ(modScreen::lBlockHeight, c.blockHeight) << c.height << "/" << c.rows;
  }
}

TEST(GridSetUp, PutsEveryBlockOnItsHomeCell) {
  headless::Reset(800, 600);
  UseGrid(800, 600, 9, 6);
  modScreen::SetUpGrid();
  ASSERT_EQ(modScreen::Blocks.Columns(), 9);
  ASSERT_EQ(modScreen::Blocks.Rows(), 6);
  for (int c = 1; c <= 9; ++c) {
    for (int r = 1; r <= 6; ++r) {
      // Blocks are numbered from 1 in both directions, so block (1, 1) starts at 0, 0. Right and
      // Bottom are the first pixels beyond the block, equal to the next block's Left and Top.
      const modScreen::BlockState& block = modScreen::Blocks(c, r);
      EXPECT_EQ(block.Left, (c - 1) * 89);
      EXPECT_EQ(block.Top, (r - 1) * 100);
      EXPECT_EQ(block.Right, block.Left + 89);
      EXPECT_EQ(block.Bottom, block.Top + 100);
      EXPECT_NE(block.StepX, 0);
      EXPECT_NE(block.StepY, 0);
    }
  }
  // Rounded up, the last column reaches one pixel past the right edge.
  EXPECT_EQ(modScreen::Blocks(9, 1).Left, 712);
  // Eight columns of 89 start the last one at 712, and 712 + 89 = 801 on a screen 800 wide.
  EXPECT_EQ(modScreen::Blocks(9, 1).Right, 801);
}

TEST(GridSetUp, DrawsStepsColumnByColumnXBeforeY) {
  headless::Reset(64, 48);
  UseGrid(64, 48, 2, 2);
  // Two draws for each of the four blocks. None of them stands for zero, so none is rejected and
  // the eight last exactly.
  platform::portable::QueueRandomDraws({DrawForStep(-3), DrawForStep(1), DrawForStep(-2),
                                        DrawForStep(2), DrawForStep(-1), DrawForStep(3),
                                        DrawForStep(1), DrawForStep(-3)});
  modScreen::SetUpGrid();
  struct Expected {
    int column, row, stepX, stepY;
  } expected[] = {{1, 1, -3, 1}, {1, 2, -2, 2}, {2, 1, -1, 3}, {2, 2, 1, -3}};
  for (const Expected& e : expected) {
    EXPECT_EQ(modScreen::Blocks(e.column, e.row).StepX, e.stepX) << e.column << "," << e.row;
    EXPECT_EQ(modScreen::Blocks(e.column, e.row).StepY, e.stepY) << e.column << "," << e.row;
  }
}

TEST(GridSetUp, AllocatesAnewWithTheNewBounds) {
  headless::Reset(64, 48);
  UseGrid(64, 48, 4, 3);
  modScreen::SetUpGrid();
  // Smaller in both directions than the first grid, so bounds left over from 4 by 3 would show.
  UseGrid(64, 48, 1, 2);
  modScreen::SetUpGrid();
  EXPECT_EQ(modScreen::Blocks.Columns(), 1);
  EXPECT_EQ(modScreen::Blocks.Rows(), 2);
  EXPECT_EQ(modScreen::Blocks(1, 2).Top, 24);
  EXPECT_EQ(modScreen::Blocks(1, 2).Right, 64);
}

// Draws are multiples of 2^-24; these sit on either side of each boundary of the step rule.
constexpr float Draw(double numerator) {
  // Exact for these numerators: a float holds whole numbers up to 2^24, and dividing by a power of
  // two changes only the exponent.
  return float(numerator / 16777216.0);
}

TEST(RandomStep, BoundariesOfTheSevenths) {
  // The expected steps fit the whole part of seven times the draw, less 3. For example 2396745 * 7
  // is 16777215, one short of 2^24, so the whole part is 0 and the step -3; 2396746 * 7 passes
  // 2^24 and gives -2.
  struct Case {
    float draw;
    int step;
  } cases[] = {
      {0.0f, -3},          {Draw(2396745), -3},  // just below 1/7
      {Draw(2396746), -2},                       // just above 1/7
      {Draw(7190235), -1},                       // just below 3/7
      {Draw(9586981), 1},                        // just above 4/7
      {Draw(14380470), 2},                       // just below 6/7
      {Draw(14380471), 3},                       // just above 6/7
      {Draw(16777215), 3},                       // the largest draw
  };
  for (const Case& c : cases) {
    headless::Reset(64, 48);
    platform::portable::QueueRandomDraws({c.draw});
    EXPECT_EQ(modScreen::RandomStep(), c.step) << c.draw * 16777216.0;
  }
}

TEST(RandomStep, RejectsZeroAndDrawsAgain) {
  headless::Reset(64, 48);
  // 3/7 and just below 4/7 both give 0; the third draw decides, the fourth is the next call's.
  platform::portable::QueueRandomDraws(
      {Draw(7190236), Draw(9586980), DrawForStep(2), DrawForStep(-1)});
  EXPECT_EQ(modScreen::RandomStep(), 2);
  EXPECT_EQ(modScreen::RandomStep(), -1);
}

TEST(RandomStep, GivesEachOfTheSixStepsAndNeverZero) {
  headless::Reset(64, 48);
  int counts[7] = {};
  // Adding 3 turns the steps -3 to 3 into the indexes 0 to 6, with a step of zero at index 3.
  for (int i = 0; i < 6000; ++i) ++counts[modScreen::RandomStep() + 3];
  EXPECT_EQ(counts[3], 0);
  // Even shares would be 1000 each. The bound of 800 lies nearly seven standard deviations lower,
  // so chance alone hardly ever fails it.
  for (int step : {0, 1, 2, 4, 5, 6}) EXPECT_GT(counts[step], 800) << step - 3;
}

}  // namespace
