/*
 * Lays the blocks out on their home cells and moves them one tick at a time, reversing a step that
 * would cross a screen edge. The screen size and the block counts must be set, and the counts
 * positive, before SetUpGrid; MoveBlock needs the grid that it allocates.
 */
#include "effect/block_grid.h"

#include <cmath>

#include "common/rounding.h"
#include "platform/runtime.h"

namespace modScreen {

void BlockArray::Allocate(std::int32_t columns, std::int32_t rows) {
  columns_ = columns;
  rows_ = rows;
  blocks_.assign(std::size_t(columns) * std::size_t(rows), BlockState{});
}

void ComputeBlockSize() {
  // The rounded size need not fill the screen: 1920 pixels in 9 columns give 213 each, 1917
  // together.
  lBlockWidth = common::RoundHalfEven(double(lScreenWidth) / double(nXBlocks));
  lBlockHeight = common::RoundHalfEven(double(lScreenHeight) / double(nYBlocks));
}

void SetUpGrid() {
  ComputeBlockSize();
  Blocks.Allocate(nXBlocks, nYBlocks);
  for (std::int32_t column = 1; column <= nXBlocks; ++column) {
    for (std::int32_t row = 1; row <= nYBlocks; ++row) {
      BlockState& block = Blocks(column, row);
      block.Left = (column - 1) * lBlockWidth;
      block.Top = (row - 1) * lBlockHeight;
      block.Right = block.Left + lBlockWidth;
      block.Bottom = block.Top + lBlockHeight;
      block.StepX = RandomStep();
      block.StepY = RandomStep();
    }
  }
}

std::int16_t RandomStep() {
  for (;;) {
    // A draw of 0.9 gives 6 - 3 = 3; a draw of 0.5 gives 0 and is drawn again, so a block never
    // stands still on an axis.
    int step = int(std::floor(7.0 * double(platform::RandomDraw()))) - 3;
    if (step != 0) return std::int16_t(step);
  }
}

void MoveBlock(std::int32_t column, std::int32_t row) {
  BlockState& block = Blocks(column, row);

  // Both draws are made on every tick, so the sequence does not depend on whether a block turns.
  double first = std::floor(50.0 * double(platform::RandomDraw()));
  double second = std::floor(50.0 * double(platform::RandomDraw()));
  if (first == second) {
    block.StepX = RandomStep();
    block.StepY = RandomStep();
  }

  // Tests the place the step would lead to. On a width of 1920, Right 1919 with step 3 would reach
  // 1922, so the step becomes -3 and Right moves to 1916.
  if (block.Right + block.StepX > lScreenWidth || block.Left + block.StepX < 0) {
    block.StepX = std::int16_t(-block.StepX);
  }
  if (block.Bottom + block.StepY > lScreenHeight || block.Top + block.StepY < 0) {
    block.StepY = std::int16_t(-block.StepY);
  }

  block.Left += block.StepX;
  block.Top += block.StepY;
  block.Right += block.StepX;
  block.Bottom += block.StepY;
}

}  // namespace modScreen
