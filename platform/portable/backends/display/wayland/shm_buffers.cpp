#include "platform/portable/backends/display/wayland/shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

namespace platform::portable::wayland {
namespace {

void OnRelease(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

void Destroy(ShmBuffer& b) {
  wl_buffer_destroy(b.buffer);
  munmap(b.pixels, b.bytes);
}

}  // namespace

ShmBuffers::ShmBuffers(wl_shm* shm, std::int32_t width, std::int32_t height, int count,
                       std::uint32_t format, std::int32_t stride)
    : shm_(shm),
      width_(width),
      height_(height),
      stride_(stride > 0 ? stride : width * 4),
      format_(format) {
  if (width <= 0 || height <= 0 || count <= 0) return;
  for (int i = 0; i < count; ++i)
    if (!Add()) {
      for (auto& b : buffers_) Destroy(*b);
      buffers_.clear();
      return;
    }
}

ShmBuffers::~ShmBuffers() {
  for (auto& b : buffers_) Destroy(*b);
}

ShmBuffer* ShmBuffers::Add() {
  const std::size_t bytes = std::size_t(stride_) * std::size_t(height_);
  int fd = memfd_create("tessary-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // The compositor may trust the size it maps.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  auto b = std::make_unique<ShmBuffer>();
  b->pixels = static_cast<std::uint32_t*>(memory);
  b->bytes = bytes;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, std::int32_t(bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride_, format_);
  wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
  // The buffer keeps the pool's memory; the pool object itself is no longer needed.
  wl_shm_pool_destroy(pool);
  close(fd);
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
}

ShmBuffer* ShmBuffers::Free() {
  for (auto& b : buffers_)
    if (!b->busy) return b.get();
  return nullptr;
}

void ShmBuffers::TrimTo(std::size_t count, const ShmBuffer* keep) {
  for (std::size_t i = buffers_.size(); i-- > 0 && buffers_.size() > count;) {
    ShmBuffer& b = *buffers_[i];
    if (b.busy || &b == keep) continue;
    Destroy(b);
    buffers_.erase(buffers_.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace platform::portable::wayland
