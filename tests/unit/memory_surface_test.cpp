// The memory surface defers a fill of the whole surface until its pixels are looked at. Against
// a plain pixel-by-pixel model, long random mixes of fills, copies and writes must read back the
// same at every step.
#include <gtest/gtest.h>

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

TEST(MemorySurface, DeferredFillsReadBackAsImmediateOnes) {
  constexpr int kWidth = 37, kHeight = 23;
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
        case 7: {  // a block and its outline, as a frame draws them
          PixelArea area = RandomArea(random, kWidth, kHeight, false);
          int x = int(random() % (kWidth - area.width + 1));
          int y = int(random() % (kHeight - area.height + 1));
          Copy(work, workModel, snapshot, snapshotModel, area, x, y);
          std::uint32_t ink = random() % 2 ? 0 : 0xFFFFFF;
          int right = x + area.width - 1, bottom = y + area.height - 1;
          Fill(work, workModel, {x, y, area.width, 1}, ink);
          Fill(work, workModel, {x, bottom, area.width, 1}, ink);
          if (area.height > 2) {
            Fill(work, workModel, {x, y + 1, 1, area.height - 2}, ink);
            Fill(work, workModel, {right, y + 1, 1, area.height - 2}, ink ^ (random() % 2));
          }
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
