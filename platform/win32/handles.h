// Conversions between our handle types and the system's. Include before <windows.h>.
#pragma once

#include <cstdint>

namespace platform::win32 {

// Our handles hold the system's handle value; on the 32-bit target both are 32 bits wide.
template <typename Ours, typename Native>
Ours FromNative(Native native) {
  static_assert(sizeof(Native) == sizeof(std::uint32_t), "a 32-bit target is expected");
  return static_cast<Ours>(reinterpret_cast<std::uintptr_t>(native));
}

template <typename Native, typename Ours>
Native ToNative(Ours ours) {
  return reinterpret_cast<Native>(static_cast<std::uintptr_t>(ours));
}

}  // namespace platform::win32
