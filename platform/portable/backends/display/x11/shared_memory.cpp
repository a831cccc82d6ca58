#include "platform/portable/backends/display/x11/shared_memory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <new>

#include "platform/portable/backends/display/x11/connection.h"

namespace platform::portable::x11 {

SharedMemory::~SharedMemory() {
  for (auto& [address, entry] : segments_) Release(entry.first);
}

bool SharedMemory::Find(const void* bytes, std::size_t size, Place& place) {
  const char* start = static_cast<const char*>(bytes);
  auto found = segments_.upper_bound(start);
  if (found == segments_.begin()) return false;
  --found;
  std::size_t offset = std::size_t(start - found->first);
  if (offset + size > found->second.second) return false;
  place = {&found->second.first, offset};
  return true;
}

void* SharedMemory::do_allocate(std::size_t bytes, std::size_t /*alignment*/) {
  // Segments start on a page, which is more than any alignment a vector asks for.
  XShmSegmentInfo segment{};
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) throw std::bad_alloc();
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    throw std::bad_alloc();
  }
  segment.readOnly = False;
  bool refused;
  {
    ErrorTrap trap(display_);
    XShmAttach(display_, &segment);
    refused = trap.Failed();
  }
  // Marked for removal at once: it goes when the last of us and the server lets go of it, even
  // when the program is killed.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (refused) {
    shmdt(segment.shmaddr);
    throw std::bad_alloc();
  }
  segments_[segment.shmaddr] = {segment, bytes};
  return segment.shmaddr;
}

void SharedMemory::do_deallocate(void* pointer, std::size_t /*bytes*/, std::size_t /*alignment*/) {
  auto found = segments_.find(static_cast<const char*>(pointer));
  if (found == segments_.end()) return;
  Release(found->second.first);
  segments_.erase(found);
}

void SharedMemory::Release(XShmSegmentInfo& segment) {
  XShmDetach(display_, &segment);
  XSync(display_, False);
  shmdt(segment.shmaddr);
}

}  // namespace platform::portable::x11
