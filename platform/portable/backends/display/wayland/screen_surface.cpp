#include "platform/portable/backends/display/wayland/screen_surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::portable::wayland {
namespace {

const char kScreenKind = 0;

}  // namespace

const void* ScreenSurface::Kind() const {
  return &kScreenKind;
}

void ScreenSurface::DrawOn(Cover* cover, bool keepLatest) {
  if (!cover && cover_ && before_.pixels.empty() && keepLatest)
    if (const std::uint32_t* latest = cover_->Latest())
      before_.pixels.assign(latest, latest + std::size_t(Width()) * std::size_t(Height()));
  cover_ = cover;
}

std::uint32_t* ScreenSurface::Target(bool whole) {
  if (!cover_) return before_.pixels.data();
  std::uint32_t* drawing = cover_->Drawing(whole, before_.pixels.data());
  // From now on the cover's latest frame is the screen's picture.
  if (drawing) std::vector<std::uint32_t>().swap(before_.pixels);
  return drawing;
}

const std::uint32_t* ScreenSurface::Source() const {
  if (cover_)
    if (const std::uint32_t* latest = cover_->Latest()) return latest;
  return before_.pixels.data();
}

void ScreenSurface::CopyFrom(const Surface&, PixelArea from, std::int32_t x, std::int32_t y) {
  // Only the screen is of this kind: a move within it.
  std::uint32_t* pixels = Target(false);
  if (!pixels) return;
  const std::size_t w = std::size_t(Width());
  std::vector<std::uint32_t> rows(std::size_t(from.width) * std::size_t(from.height));
  for (std::int32_t j = 0; j < from.height; ++j)
    std::memcpy(&rows[std::size_t(j) * std::size_t(from.width)],
                pixels + std::size_t(from.y + j) * w + std::size_t(from.x),
                std::size_t(from.width) * sizeof(std::uint32_t));
  for (std::int32_t j = 0; j < from.height; ++j)
    std::memcpy(pixels + std::size_t(y + j) * w + std::size_t(x),
                &rows[std::size_t(j) * std::size_t(from.width)],
                std::size_t(from.width) * sizeof(std::uint32_t));
}

void ScreenSurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  bool whole = areas.size() == 1 && areas[0].width == Width() && areas[0].height == Height();
  std::uint32_t* pixels = Target(whole);
  if (!pixels) return;
  for (const PixelArea& a : areas)
    for (std::int32_t j = 0; j < a.height; ++j) {
      std::uint32_t* row = pixels + std::size_t(a.y + j) * std::size_t(Width()) + std::size_t(a.x);
      std::fill(row, row + a.width, pixel);
    }
}

void ScreenSurface::ReadPixels(PixelArea area, std::uint32_t* pixels) const {
  const std::uint32_t* source = Source();
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(pixels + std::size_t(j) * std::size_t(area.width),
                source + std::size_t(area.y + j) * std::size_t(Width()) + std::size_t(area.x),
                std::size_t(area.width) * sizeof(std::uint32_t));
}

std::uint32_t* ScreenSurface::PixelsToWrite(PixelArea area, std::size_t& stride) {
  std::uint32_t* target = Target(area.width == Width() && area.height == Height());
  if (!target) return nullptr;
  stride = std::size_t(Width());
  return target + std::size_t(area.y) * stride + std::size_t(area.x);
}

void ScreenSurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  bool whole = area.width == Width() && area.height == Height();
  std::uint32_t* target = Target(whole);
  if (!target) return;
  if (area.x == 0 && area.width == Width()) {
    std::memcpy(target + std::size_t(area.y) * std::size_t(Width()), pixels,
                std::size_t(area.width) * std::size_t(area.height) * sizeof(std::uint32_t));
    return;
  }
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(target + std::size_t(area.y + j) * std::size_t(Width()) + std::size_t(area.x),
                pixels + std::size_t(j) * std::size_t(area.width),
                std::size_t(area.width) * sizeof(std::uint32_t));
}

}  // namespace platform::portable::wayland
