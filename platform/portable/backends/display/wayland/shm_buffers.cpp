#include "platform/portable/backends/display/wayland/shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace platform::portable::wayland {
namespace {

void OnRelease(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

}  // namespace

ShmBuffers::ShmBuffers(wl_shm* shm, std::int32_t width, std::int32_t height, int count,
                       std::uint32_t format, std::int32_t stride)
    : width_(width), height_(height), stride_(stride > 0 ? stride : width * 4) {
  if (width <= 0 || height <= 0 || count <= 0) return;
  std::size_t each = std::size_t(stride_) * std::size_t(height);
  bytes_ = each * std::size_t(count);
  int fd = memfd_create("tessary-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return;
  if (ftruncate(fd, off_t(bytes_)) != 0) {
    close(fd);
    return;
  }
  memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory_ == MAP_FAILED) {
    memory_ = nullptr;
    close(fd);
    return;
  }
  // The compositor may trust the size it maps.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes_));
  buffers_.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    ShmBuffer& b = buffers_[std::size_t(i)];
    b.pixels =
        reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory_) + each * std::size_t(i));
    b.buffer = wl_shm_pool_create_buffer(pool, std::int32_t(each * std::size_t(i)), width, height,
                                         stride_, format);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  }
  // The buffers keep the pool's memory; the pool object itself is no longer needed.
  wl_shm_pool_destroy(pool);
  close(fd);
}

ShmBuffers::~ShmBuffers() {
  for (ShmBuffer& b : buffers_) wl_buffer_destroy(b.buffer);
  if (memory_) munmap(memory_, bytes_);
}

ShmBuffer* ShmBuffers::Free() {
  for (ShmBuffer& b : buffers_)
    if (!b.busy) return &b;
  return nullptr;
}

}  // namespace platform::portable::wayland
