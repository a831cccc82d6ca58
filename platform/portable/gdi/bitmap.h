// A bitmap of 32-bit pixels in memory: the reference surface of the portable drawing code.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <new>
#include <vector>

#include "platform/portable/gdi/page_memory.h"

namespace platform::portable {

// Leaves pixels made without a value as the memory came: a frame-sized bitmap whose owner
// writes it before reading it need not touch every page first.
template <typename T>
struct UnsetAllocator : std::pmr::polymorphic_allocator<T> {
  using std::pmr::polymorphic_allocator<T>::polymorphic_allocator;
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    std::pmr::polymorphic_allocator<T>::construct(place, std::forward<Args>(args)...);
  }
};

struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Row-major, each 0x00RRGGBB. The memory may be another's than the heap: a display can lend
  // memory that its server reads directly.
  std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> pixels;

  enum class Start { Black, Unset };

  Bitmap() = default;
  Bitmap(std::int32_t w, std::int32_t h, std::pmr::memory_resource* memory = PageMemory(),
         Start start = Start::Black)
      : width(w), height(h), pixels(UnsetAllocator<std::uint32_t>(memory)) {
    if (start == Start::Black)
      pixels.assign(std::size_t(w) * std::size_t(h), 0u);
    else
      pixels.resize(std::size_t(w) * std::size_t(h));
  }

  std::uint32_t* Row(std::int32_t y) { return pixels.data() + std::size_t(y) * width; }
  const std::uint32_t* Row(std::int32_t y) const { return pixels.data() + std::size_t(y) * width; }
};

}  // namespace platform::portable
