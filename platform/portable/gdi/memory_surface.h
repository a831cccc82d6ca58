// A surface in client memory: the reference behaviour of every drawing operation.
#pragma once

#include <array>
#include <memory>
#include <memory_resource>
#include <vector>

#include "platform/portable/gdi/bitmap.h"
#include "platform/portable/seams/surface.h"

namespace platform::portable {

class MemorySurface : public Surface {
 public:
  // Black. Its memory is written first when its pixels are: a bitmap that only ever passes its
  // frames on (see DrawInto) costs no resident memory.
  MemorySurface(std::int32_t width, std::int32_t height,
                std::pmr::memory_resource* memory = PageMemory())
      : bitmap_(width, height, memory, Bitmap::Start::Unset) {
    deferred_.pending = true;
  }
  ~MemorySurface() override;
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;

  std::int32_t Width() const override { return bitmap_.width; }
  std::int32_t Height() const override { return bitmap_.height; }
  const void* Kind() const override;

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;

  // Writes `area`'s pixels to `to`, `stride` pixels a row: what is recorded goes there directly
  // and stays recorded, so this surface's own memory is not written.
  void DrawInto(PixelArea area, std::uint32_t* to, std::size_t stride) const;

  // The pixels as every drawing so far left them.
  Bitmap& Pixels() {
    Settle();
    SettleReaders();  // the caller may change them
    return bitmap_;
  }
  const Bitmap& Pixels() const {
    Settle();
    return bitmap_;
  }

 private:
  // A frame starts with a fill of the whole surface and then covers most of it with blocks, later
  // ones over earlier ones. So after such a fill, copies from other surfaces and fills are only
  // recorded; when someone looks at the pixels they are done in bands of rows that stay in the
  // cache (see Settle).
  //
  // An operation is a copy, fills of one pixel, or a copy and the fills that came right after it
  // (a block and its outline): in each band its rows are copied and then its fills written over
  // them, which leaves the pixels of the copy and then the fills.
  struct Operation {
    const MemorySurface* source;  // null: fills only
    PixelArea to;                 // of the copy
    std::int32_t fromX;
    std::int32_t fromY;
    std::int32_t top;  // the rows touched, of the copy and the fills
    std::int32_t bottom;
    std::uint32_t pixel;  // of the fills
    std::uint8_t fillCount;
    std::array<PixelArea, 4> fills;
  };
  struct Deferred {
    bool pending = false;
    std::uint32_t pixel = 0;
    std::vector<Operation> operations;
    // For each band of rows, its operations by index, in order.
    std::vector<std::vector<std::uint32_t>> bands;
    std::vector<const MemorySurface*> sources;  // each once
  };

  static constexpr std::int32_t kBandRows = 32;

  bool Recording() const;
  void Record(const Operation& operation);
  void RecordFill(PixelArea area, std::uint32_t pixel);
  void AddToBands(std::uint32_t index, std::int32_t top, std::int32_t bottom) const;
  // Where a band's rows are written: this bitmap's, or another's memory.
  struct Rows {
    std::uint32_t* first;  // row `top`
    std::int32_t top;
    std::size_t stride;
    std::uint32_t* operator()(std::int32_t y) const {
      return first + std::size_t(y - top) * stride;
    }
  };
  void SettleBand(std::int32_t top, std::int32_t bottom, const std::vector<std::uint32_t>& band,
                  const Rows& rows) const;
  const std::vector<std::uint32_t>& Band(std::int32_t top) const;
  void Settle() const;
  void Forget() const;
  // Surfaces with recorded copies out of this one resolve them before its pixels change.
  void SettleReaders() const;

  mutable Bitmap bitmap_;
  mutable Deferred deferred_;
  mutable std::vector<const MemorySurface*> readers_;
};

// A black memory surface, or null when memory runs out.
std::unique_ptr<Surface> MakeMemorySurface(std::int32_t width, std::int32_t height,
                                           std::pmr::memory_resource* memory = PageMemory());

// The memory surface behind a surface, or null when it is of another kind.
MemorySurface* AsMemory(Surface* surface);

}  // namespace platform::portable
