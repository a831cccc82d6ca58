// Memory that the X server reads and writes directly (MIT-SHM): a surface whose pixels live here
// goes to and from the screen in one request, with no copy on either side of the connection.
#pragma once

#include <map>
#include <memory_resource>

#include "platform/portable/backends/display/x11/xlib.h"

namespace platform::portable::x11 {

class SharedMemory final : public std::pmr::memory_resource {
 public:
  explicit SharedMemory(::Display* display) : display_(display) {}
  ~SharedMemory() override;

  struct Place {
    XShmSegmentInfo* segment;
    std::size_t offset;  // bytes from the segment's start
  };
  // The segment that holds these bytes, if one of ours does.
  bool Find(const void* bytes, std::size_t size, Place& place);

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  void Release(XShmSegmentInfo& segment);

  ::Display* display_;
  // By address, with each segment's size.
  std::map<const char*, std::pair<XShmSegmentInfo, std::size_t>> segments_;
};

}  // namespace platform::portable::x11
