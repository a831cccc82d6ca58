// One frame of the effect on the headless device, beside the memory-bandwidth floor of the same
// frame: a fill and a copy of the whole frame plus the bytes of every block copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/rounding.h"
#include "effect/block_grid.h"
#include "effect/screen.h"
#include "platform/portable/backends/headless.h"
#include "settings/block_counts.h"

namespace {

struct Shape {
  int width;
  int height;
  int columns;
  // Rows as the settings derive them when none are stored (the ratio of the sides is what counts).
  int Rows() const { return settings::DerivedRows(width, height, columns); }
};

Shape ShapeOf(const benchmark::State& state) {
  return {int(state.range(0)), int(state.range(1)), int(state.range(2))};
}

void Label(benchmark::State& state, const Shape& shape) {
  state.counters["blocks"] = double(shape.columns) * shape.Rows();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * shape.width * shape.height * 4);
}

void DrawFrame(benchmark::State& state) {
  Shape shape = ShapeOf(state);
  headless::Reset(shape.width, shape.height);
  modScreen::InitScreen();
  modScreen::nXBlocks = std::int16_t(shape.columns);
  modScreen::nYBlocks = std::int16_t(shape.Rows());
  modScreen::SetUpGrid();
  for (auto _ : state) {
    modScreen::DrawFrame();
    benchmark::ClobberMemory();
  }
  modScreen::RestoreScreen();
  Label(state, shape);
}

// The least any frame of this shape can cost: the same bytes moved with plain memory copies.
void Floor(benchmark::State& state) {
  Shape shape = ShapeOf(state);
  const int rows = shape.Rows();
  const int blockWidth = common::RoundHalfEven(double(shape.width) / shape.columns);
  const int blockHeight = common::RoundHalfEven(double(shape.height) / rows);
  const std::size_t pixels = std::size_t(shape.width) * shape.height;
  std::vector<std::uint32_t> snapshot(pixels, 0x00336699), work(pixels), screen(pixels);
  for (auto _ : state) {
    std::uint32_t* first = work.data();
    std::fill_n(first, shape.width, 0x00804020u);
    for (int y = 1; y < shape.height; ++y)
      std::memcpy(first + std::size_t(y) * shape.width, first, std::size_t(shape.width) * 4);
    // Each block's home cell, one pixel down and to the right, clipped to the frame.
    for (int c = 0; c < shape.columns; ++c) {
      for (int r = 0; r < rows; ++r) {
        int x = c * blockWidth, y = r * blockHeight;
        int copyWidth = std::min(blockWidth, shape.width - 1 - x);
        int copyHeight = std::min(blockHeight, shape.height - 1 - y);
        for (int j = 0; j < copyHeight; ++j) {
          std::memmove(&work[std::size_t(y + 1 + j) * shape.width + x + 1],
                       &snapshot[std::size_t(y + j) * shape.width + x],
                       std::size_t(std::max(copyWidth, 0)) * 4);
        }
      }
    }
    std::memcpy(screen.data(), work.data(), pixels * 4);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  Label(state, shape);
}

void Shapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"width", "height", "columns"});
  for (auto [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int columns : {9, 40, 200}) benchmark->Args({width, height, columns});
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(DrawFrame)->Apply(Shapes);
BENCHMARK(Floor)->Apply(Shapes);

}  // namespace
