// The memory surface defers a fill of the whole surface until its pixels are looked at, and then
// carries out a block's copy and its outline as one operation. Against a plain pixel-by-pixel
// model, long random mixes of fills, copies, blocks with outlines and writes, with the source
// changing under pending copies, must read back the same at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/portable/gdi/memory_surface.h"

namespace {

using platform::portable::MemorySurface;
using platform::portable::PixelArea;

struct Model {
  int width, height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
};

PixelArea RandomArea(std::mt19937& random, int width, int height, bool whole) {
  if (whole) return {0, 0, width, height};
  int x = int(random() % width), y = int(random() % height);
  int w = 1 + int(random() % (width - x)), h = 1 + int(random() % (height - y));
  return {x, y, w, h};
}

// Random pixels written to `area` of both the surface and its model.
void WriteRandom(MemorySurface& surface, Model& model, PixelArea area, std::mt19937& random) {
  std::vector<std::uint32_t> pixels(std::size_t(area.width) * area.height);
  for (std::uint32_t& p : pixels) p = random() & 0xFFFFFF;
  surface.WritePixels(area, pixels.data());
  for (int j = 0; j < area.height; ++j)
    for (int i = 0; i < area.width; ++i)
      model.At(area.x + i, area.y + j) = pixels[std::size_t(j) * area.width + i];
}

void Fill(MemorySurface& surface, Model& model, PixelArea area, std::uint32_t pixel) {
  surface.Fill({&area, 1}, pixel);
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) model.At(x, y) = pixel;
}

void Copy(MemorySurface& to, Model& toModel, const MemorySurface& from, const Model& fromModel,
          PixelArea area, int x, int y) {
  to.CopyFrom(from, area, x, y);
  std::vector<std::uint32_t> taken;
  for (int j = 0; j < area.height; ++j)
    for (int i = 0; i < area.width; ++i)
      taken.push_back(fromModel.pixels[std::size_t(area.y + j) * fromModel.width + area.x + i]);
  for (int j = 0; j < area.height; ++j)
    for (int i = 0; i < area.width; ++i)
      toModel.At(x + i, y + j) = taken[std::size_t(j) * area.width + i];
}

// A block as the frame draws it: the copy of its home cell clipped to both surfaces, then its
// outline clipped to the work surface, side by side as the drawing calls pass them.
template <typename Between>
void CopyAndFrame(MemorySurface& work, Model& workModel, const MemorySurface& snapshot,
                  const Model& snapshotModel, PixelArea block, int homeX, int homeY,
                  std::uint32_t ink, Between between) {
  const int i0 = std::max({0, -block.x, -homeX}), j0 = std::max({0, -block.y, -homeY});
  const int i1 = std::min({block.width, work.Width() - block.x, snapshot.Width() - homeX});
  const int j1 = std::min({block.height, work.Height() - block.y, snapshot.Height() - homeY});
  if (i1 > i0 && j1 > j0)
    Copy(work, workModel, snapshot, snapshotModel, {homeX + i0, homeY + j0, i1 - i0, j1 - j0},
         block.x + i0, block.y + j0);
  between();
  auto clip = [&](int x0, int x1, int y0, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, work.Width()), y1 = std::min(y1, work.Height());
    return PixelArea{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  };
  const int left = block.x, right = block.x + block.width - 1;
  const int top = block.y, bottom = block.y + block.height - 1;
  std::vector<PixelArea> sides{clip(left, right + 1, top, top + 1)};
  if (bottom != top) sides.push_back(clip(left, right + 1, bottom, bottom + 1));
  sides.push_back(clip(left, left + 1, top + 1, bottom));
  if (right != left) sides.push_back(clip(right, right + 1, top + 1, bottom));
  std::erase_if(sides, [](const PixelArea& side) { return side.width == 0 || side.height == 0; });
  if (sides.empty()) return;
  work.Fill(sides, ink);
  for (const PixelArea& side : sides)
    for (int y = side.y; y < side.y + side.height; ++y)
      for (int x = side.x; x < side.x + side.width; ++x) workModel.At(x, y) = ink;
}

TEST(MemorySurface, DeferredFillsReadBackAsImmediateOnes) {
  constexpr int kWidth = 37, kHeight = 77;  // three bands of rows
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    MemorySurface work(kWidth, kHeight), snapshot(kWidth, kHeight);
    Model workModel{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight)};
    Model snapshotModel = workModel;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) snapshotModel.At(x, y) = std::uint32_t(y << 8 | x);
    snapshot.WritePixels({0, 0, kWidth, kHeight}, snapshotModel.pixels.data());

    for (int step = 0; step < 200; ++step) {
      switch (random() % 8) {
        case 0:  // a frame's start: the whole surface, deferred
        case 1:
          Fill(work, workModel, RandomArea(random, kWidth, kHeight, true), random() & 0xFFFFFF);
          break;
        case 2:  // an outline or any smaller fill
          Fill(work, workModel, RandomArea(random, kWidth, kHeight, false), random() & 0xFFFFFF);
          break;
        case 3: {  // a block from the snapshot
          PixelArea area = RandomArea(random, kWidth, kHeight, false);
          int x = int(random() % (kWidth - area.width + 1));
          int y = int(random() % (kHeight - area.height + 1));
          Copy(work, workModel, snapshot, snapshotModel, area, x, y);
          break;
        }
        case 4: {  // within the work surface itself, reading what may still be deferred
          PixelArea area = RandomArea(random, kWidth, kHeight, false);
          int x = int(random() % (kWidth - area.width + 1));
          int y = int(random() % (kHeight - area.height + 1));
          Model before = workModel;
          Copy(work, workModel, work, before, area, x, y);
          break;
        }
        case 6: {  // a block from a surface that goes away before the work is read
          auto passing = std::make_unique<MemorySurface>(kWidth, kHeight);
          Model passingModel{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight)};
          Fill(*passing, passingModel, RandomArea(random, kWidth, kHeight, false), 0x123456);
          PixelArea area = RandomArea(random, kWidth, kHeight, false);
          Copy(work, workModel, *passing, passingModel, area, 0, 0);
          break;
        }
        case 7: {  // a block and its outline, as a frame draws them: recorded as one operation
          PixelArea block = RandomArea(random, kWidth, kHeight, false);
          // Partly off the surface on any side, and a home cell that may reach past the snapshot
          // on any side.
          auto someTimes = [&](int most) { return random() % 4 == 0 ? int(random() % most) : 0; };
          block.x -= someTimes(block.width);
          block.y -= someTimes(block.height);
          int homeX = int(random() % kWidth) - someTimes(8);
          int homeY = int(random() % kHeight) - someTimes(40);
          std::uint32_t ink = random() % 2 ? 0 : 0xFFFFFF;
          CopyAndFrame(work, workModel, snapshot, snapshotModel, block, homeX, homeY, ink, [&] {
            // The snapshot may change between the copy and its outline too.
            if (random() % 8 == 0)
              Fill(snapshot, snapshotModel, RandomArea(random, kWidth, kHeight, false),
                   random() & 0xFFFFFF);
          });
          break;
        }
        case 5:
          WriteRandom(work, workModel, RandomArea(random, kWidth, kHeight, false), random);
          break;
      }
      if (step % 4 == 3) {
        // The snapshot changes while the work surface may still have to copy from it: by a fill,
        // a fill of all of it, a write, or a copy out of the work surface itself.
        PixelArea area = RandomArea(random, kWidth, kHeight, false);
        switch (random() % 4) {
          case 0:
            Fill(snapshot, snapshotModel, area, random() & 0xFFFFFF);
            break;
          case 1:
            Fill(snapshot, snapshotModel, {0, 0, kWidth, kHeight}, random() & 0xFFFFFF);
            break;
          case 2:
            WriteRandom(snapshot, snapshotModel, area, random);
            break;
          case 3:
            Copy(snapshot, snapshotModel, work, workModel, area, area.x, area.y);
            break;
        }
      }
      if (random() % 4 == 0) {
        PixelArea area = RandomArea(random, kWidth, kHeight, random() % 2 == 0);
        std::vector<std::uint32_t> read(std::size_t(area.width) * area.height);
        work.ReadPixels(area, read.data());
        for (int j = 0; j < area.height; ++j)
          for (int i = 0; i < area.width; ++i)
            ASSERT_EQ(read[std::size_t(j) * area.width + i], workModel.At(area.x + i, area.y + j))
                << "seed " << seed << " step " << step << " at " << area.x + i << "," << area.y + j;
      }
    }
    const auto& pixels = work.Pixels().pixels;
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), workModel.pixels.begin()))
        << "seed " << seed;
  }
}

// Drawing that never reads its pixels stops being recorded at some point; the pixels stay those
// asked for, in order.
TEST(MemorySurface, ALongRunOfDrawingWithoutAReadKeepsItsOrder) {
  constexpr int kWidth = 300, kHeight = 2;
  MemorySurface work(kWidth, kHeight);
  Model model{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight)};
  Fill(work, model, {0, 0, kWidth, kHeight}, 0x3A6EA5);
  for (int i = 0; i < 100000; ++i)
    Fill(work, model, {i % (kWidth - 3), i / kWidth % kHeight, 1 + i % 3, 1}, std::uint32_t(i));
  const auto& pixels = work.Pixels().pixels;
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), model.pixels.begin()));
}

}  // namespace
