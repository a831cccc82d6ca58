// One block of the grid: where it is now and how far it moves per tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/types.h"

namespace modScreen {

struct BlockState {
  std::int32_t Left;
  std::int32_t Top;
  std::int32_t Right;   // one past the last pixel column
  std::int32_t Bottom;  // one past the last pixel row
  std::int16_t StepX;
  std::int16_t StepY;
};

// The record itself is handed to FrameRect as the rectangle to outline, so its first four fields
// must lie exactly as a RECT does.
static_assert(std::is_standard_layout_v<BlockState>);
static_assert(offsetof(BlockState, Left) == offsetof(platform::RECT, left));
static_assert(offsetof(BlockState, Top) == offsetof(platform::RECT, top));
static_assert(offsetof(BlockState, Right) == offsetof(platform::RECT, right));
static_assert(offsetof(BlockState, Bottom) == offsetof(platform::RECT, bottom));
static_assert(sizeof(BlockState) >= sizeof(platform::RECT));

inline const platform::RECT* AsRect(const BlockState& block) {
  return reinterpret_cast<const platform::RECT*>(&block);
}

}  // namespace modScreen
