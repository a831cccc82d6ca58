#include "platform/portable/gdi/page_memory.h"

#include <sys/mman.h>

#include <new>

namespace platform::portable {
namespace {

class PageResource final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t /*alignment*/) override {
    // A page is more than any alignment a vector asks for.
    void* memory = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return memory;
  }
  void do_deallocate(void* pointer, std::size_t bytes, std::size_t /*alignment*/) override {
    munmap(pointer, bytes ? bytes : 1);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

std::pmr::memory_resource* PageMemory() {
  // Never destroyed, as the standard's own resources: bitmaps of static objects are freed
  // after every function-local static is gone.
  static PageResource* const resource = new PageResource;
  return resource;
}

}  // namespace platform::portable
