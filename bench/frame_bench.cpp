// One frame of the effect on the headless device, beside the memory-bandwidth floor of the same
// frame: a fill and a copy of the whole frame plus the bytes of every block copy; and the two in
// turns, for their ratio on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The saver on a headless screen of the shape, its grid of the shape's columns.
void StartSaver(const Shape& shape) {
  headless::Reset(shape.width, shape.height);
  modScreen::InitScreen();
  modScreen::nXBlocks = std::int16_t(shape.columns);
  modScreen::nYBlocks = std::int16_t(shape.Rows());
  modScreen::SetUpGrid();
}

void DrawFrame(benchmark::State& state) {
  Shape shape = ShapeOf(state);
  StartSaver(shape);
  for (auto _ : state) {
    modScreen::DrawFrame();
    benchmark::ClobberMemory();
  }
  modScreen::RestoreScreen();
  Label(state, shape);
}

// The least any frame of this shape can cost: the same bytes moved with plain memory copies.
class FloorFrame {
 public:
  explicit FloorFrame(const Shape& shape)
      : shape_(shape),
        rows_(shape.Rows()),
        blockWidth_(common::RoundHalfEven(double(shape.width) / shape.columns)),
        blockHeight_(common::RoundHalfEven(double(shape.height) / rows_)),
        snapshot_(Pixels(), 0x00336699),
        work_(Pixels()),
        screen_(Pixels()) {}

  void Draw() {
    const int width = shape_.width, height = shape_.height;
    std::uint32_t* first = work_.data();
    std::fill_n(first, width, 0x00804020u);
    for (int y = 1; y < height; ++y)
      std::memcpy(first + std::size_t(y) * width, first, std::size_t(width) * 4);
    // Each block's home cell, one pixel down and to the right, clipped to the frame.
    for (int c = 0; c < shape_.columns; ++c) {
      for (int r = 0; r < rows_; ++r) {
        int x = c * blockWidth_, y = r * blockHeight_;
        int copyWidth = std::min(blockWidth_, width - 1 - x);
        int copyHeight = std::min(blockHeight_, height - 1 - y);
        for (int j = 0; j < copyHeight; ++j) {
          std::memmove(&work_[std::size_t(y + 1 + j) * width + x + 1],
                       &snapshot_[std::size_t(y + j) * width + x],
                       std::size_t(std::max(copyWidth, 0)) * 4);
        }
      }
    }
    std::memcpy(screen_.data(), work_.data(), Pixels() * 4);
    benchmark::DoNotOptimize(screen_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::size_t Pixels() const { return std::size_t(shape_.width) * shape_.height; }

  Shape shape_;
  int rows_;
  int blockWidth_;
  int blockHeight_;
  std::vector<std::uint32_t> snapshot_, work_, screen_;
};

void Floor(benchmark::State& state) {
  Shape shape = ShapeOf(state);
  FloorFrame floor(shape);
  for (auto _ : state) floor.Draw();
  Label(state, shape);
}

// The two in turns, each iteration one of each, so that a machine busy with other work slows
// both alike: "x_floor" is the frames' time over the floors'.
void DrawFrameOverFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Shape shape = ShapeOf(state);
  StartSaver(shape);
  FloorFrame floor(shape);
  Clock::duration frames{}, floors{};
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    modScreen::DrawFrame();
    benchmark::ClobberMemory();
    Clock::time_point middle = Clock::now();
    floor.Draw();
    frames += middle - start;
    floors += Clock::now() - middle;
  }
  modScreen::RestoreScreen();
  state.counters["x_floor"] = floors.count() ? double(frames.count()) / double(floors.count()) : 0;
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
BENCHMARK(DrawFrameOverFloor)->Apply(Shapes);

}  // namespace
