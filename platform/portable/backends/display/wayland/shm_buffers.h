// Frames the compositor reads from our memory: wl_shm buffers of one size, each in a memfd of its
// own so that one can be added or let go, pixels 0x00RRGGBB (XRGB8888), a row per width. A buffer
// the compositor holds is busy until it releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct wl_buffer;
struct wl_shm;

namespace platform::portable::wayland {

// WL_SHM_FORMAT_XRGB8888: every compositor takes it.
constexpr std::uint32_t kXrgb8888 = 1;

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;
};

// Which buffer the next frame is drawn into, by which ones the compositor holds: two take turns; a
// third is added when it holds both and let go when it is not needed (`mayLetGo`); with three held
// the frame waits for a release. Never a buffer shown, never more than three frames of memory.
enum class NextBuffer { Use, Add, LetGo, Wait };
struct BufferChoice {
  NextBuffer next;
  std::size_t index = 0;  // of Use and LetGo
  bool operator==(const BufferChoice&) const = default;
};
// `latest`: the index of the latest frame's buffer, kept while another is free.
BufferChoice ChooseBuffer(const std::vector<bool>& busy, std::size_t latest, bool mayLetGo);

class ShmBuffers {
 public:
  // `count` buffers of width x height in `format` (a wl_shm format); Ok() says whether the
  // memory could be had.
  ShmBuffers(wl_shm* shm, std::int32_t width, std::int32_t height, int count,
             std::uint32_t format = kXrgb8888, std::int32_t stride = 0);
  ~ShmBuffers();
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  bool Ok() const { return !buffers_.empty(); }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t Stride() const { return stride_; }  // bytes
  ShmBuffer& operator[](std::size_t i) { return *buffers_[i]; }
  std::size_t Count() const { return buffers_.size(); }
  // A buffer the compositor does not hold, or null.
  ShmBuffer* Free();
  // One more buffer, or null when the memory cannot be had.
  ShmBuffer* Add();
  void Remove(std::size_t i);
  std::vector<bool> Busy() const;
  // The index of `buffer`, or Count().
  std::size_t IndexOf(const ShmBuffer* buffer) const;

 private:
  wl_shm* shm_;
  std::int32_t width_;
  std::int32_t height_;
  std::int32_t stride_;
  std::uint32_t format_;
  // Each at a place of its own: the compositor's release names it.
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
};

}  // namespace platform::portable::wayland
