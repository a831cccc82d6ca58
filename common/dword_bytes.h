// A 32-bit value as REG_DWORD data lays it out: the low byte first.
#pragma once

#include <array>
#include <cstdint>

namespace common {

constexpr std::array<unsigned char, 4> DwordBytes(std::uint32_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

}  // namespace common
