// The grid of blocks and their motion: module state and operations of modScreen.
#pragma once

#include <cstdint>
#include <vector>

#include "effect/block_state.h"

namespace modScreen {

// A two-dimensional array indexed (column, row), each from 1; its bounds change only when it
// is allocated anew.
class BlockArray {
 public:
  void Allocate(std::int32_t columns, std::int32_t rows);
  std::int32_t Columns() const { return columns_; }
  std::int32_t Rows() const { return rows_; }

  // Column-major, the order in which the set-up and every frame visit the blocks.
  BlockState& operator()(std::int32_t column, std::int32_t row) {
    return blocks_[std::size_t(column - 1) * std::size_t(rows_) + std::size_t(row - 1)];
  }
  const BlockState& operator()(std::int32_t column, std::int32_t row) const {
    return blocks_[std::size_t(column - 1) * std::size_t(rows_) + std::size_t(row - 1)];
  }

 private:
  std::vector<BlockState> blocks_;
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
};

inline std::int32_t lScreenWidth = 0;
inline std::int32_t lScreenHeight = 0;
inline std::int16_t nXBlocks = 0;
inline std::int16_t nYBlocks = 0;
inline std::int32_t lBlockWidth = 0;
inline std::int32_t lBlockHeight = 0;
inline BlockArray Blocks;

// Sets lBlockWidth and lBlockHeight from the screen size and the counts.
void ComputeBlockSize();
// Block size, a fresh Blocks, and every block on its home cell with its initial steps.
void SetUpGrid();
// One of -3, -2, -1, 1, 2, 3.
std::int16_t RandomStep();
// Advances block (column, row) by one tick: turn, bounce, move.
void MoveBlock(std::int32_t column, std::int32_t row);

}  // namespace modScreen
