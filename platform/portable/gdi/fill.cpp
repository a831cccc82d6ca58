#include <algorithm>
#include <array>

#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/seams/backends.h"

namespace platform {
namespace {

using namespace portable::gdi;
using portable::PixelArea;
using portable::Surface;

// Wide coordinates so that right - 1 or a far-off edge cannot overflow.
struct Span {
  std::int64_t begin;
  std::int64_t end;  // exclusive
  bool Empty() const { return end <= begin; }
};

Span Clip(std::int64_t begin, std::int64_t end, std::int64_t size) {
  return {std::max<std::int64_t>(begin, 0), std::min<std::int64_t>(end, size)};
}

struct Target {
  Surface* surface = nullptr;
  bool display = false;
  BrushPaint paint;
};

Target Resolve(HDC dc, HBRUSH brush) {
  DcTarget drawn = TargetOf(dc);
  Target target{drawn.surface, drawn.display, {}};
  if (target.surface) target.paint = ResolveBrush(brush);
  return target;
}

// Areas that clipping left empty are dropped, so a surface only sees pixels it has.
class Areas {
 public:
  void Add(Span x, Span y) {
    if (x.Empty() || y.Empty()) return;
    areas_[count_++] = {std::int32_t(x.begin), std::int32_t(y.begin), std::int32_t(x.end - x.begin),
                        std::int32_t(y.end - y.begin)};
  }
  // Fills them and tells the display when they were on its screen.
  void Paint(const Target& target) const {
    if (count_ == 0) return;
    target.surface->Fill({areas_.data(), count_}, *target.paint.pixel);
    if (!target.display) return;
    for (std::size_t i = 0; i < count_; ++i) portable::CurrentDisplay().ScreenDrawn(areas_[i]);
  }

 private:
  std::array<PixelArea, 4> areas_{};
  std::size_t count_ = 0;
};

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target target = Resolve(dc, brush);
  if (!rect || !target.surface || !target.paint.valid) return 0;
  if (!target.paint.pixel) return 1;
  Surface& surface = *target.surface;
  Areas areas;
  areas.Add(Clip(rect->left, rect->right, surface.Width()),
            Clip(rect->top, rect->bottom, surface.Height()));
  areas.Paint(target);
  return 1;
}

// The border's own pixels: the rectangle's first and last rows across, then its first and last
// columns between them, each drawn once.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target target = Resolve(dc, brush);
  if (!rect || !target.surface || !target.paint.valid) return 0;
  if (!target.paint.pixel) return 1;
  Surface& surface = *target.surface;
  std::int64_t left = rect->left, right = std::int64_t(rect->right) - 1;
  std::int64_t top = rect->top, bottom = std::int64_t(rect->bottom) - 1;
  if (right < left || bottom < top) return 1;

  Areas areas;
  Span across = Clip(left, right + 1, surface.Width());
  areas.Add(across, Clip(top, top + 1, surface.Height()));
  if (bottom != top) areas.Add(across, Clip(bottom, bottom + 1, surface.Height()));
  Span down = Clip(top + 1, bottom, surface.Height());
  areas.Add(Clip(left, left + 1, surface.Width()), down);
  if (right != left) areas.Add(Clip(right, right + 1, surface.Width()), down);
  areas.Paint(target);
  return 1;
}

}  // namespace platform
