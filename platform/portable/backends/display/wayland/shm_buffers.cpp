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

void ShmBuffers::Remove(std::size_t i) {
  Destroy(*buffers_[i]);
  buffers_.erase(buffers_.begin() + std::ptrdiff_t(i));
}

std::vector<bool> ShmBuffers::Busy() const {
  std::vector<bool> busy;
  for (const auto& b : buffers_) busy.push_back(b->busy);
  return busy;
}

std::size_t ShmBuffers::IndexOf(const ShmBuffer* buffer) const {
  for (std::size_t i = 0; i < buffers_.size(); ++i)
    if (buffers_[i].get() == buffer) return i;
  return buffers_.size();
}

BufferChoice ChooseBuffer(const std::vector<bool>& busy, std::size_t latest, bool mayLetGo) {
  constexpr std::size_t kTurns = 2, kMost = 3;
  const auto free = std::size_t(std::count(busy.begin(), busy.end(), false));
  for (std::size_t i = busy.size(); i-- > 0;) {
    if (busy[i]) continue;
    // Another stays free for this frame.
    if (mayLetGo && busy.size() > kTurns && free > 1 && i != latest) return {NextBuffer::LetGo, i};
  }
  for (std::size_t i = 0; i < busy.size(); ++i)
    if (!busy[i]) return {NextBuffer::Use, i};
  if (busy.size() < kMost) return {NextBuffer::Add};
  return {NextBuffer::Wait};
}

}  // namespace platform::portable::wayland
