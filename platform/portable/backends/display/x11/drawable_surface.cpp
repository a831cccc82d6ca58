#include "platform/portable/backends/display/x11/drawable_surface.h"

#include <memory>
#include <vector>

namespace platform::portable::x11 {
namespace {

const char kServerKind = 0;
const char kClientScreenKind = 0;

XRectangle Rectangle(PixelArea area) {
  return {static_cast<short>(area.x), static_cast<short>(area.y),
          static_cast<unsigned short>(area.width), static_cast<unsigned short>(area.height)};
}

}  // namespace

const void* ServerKind() {
  return &kServerKind;
}
const void* ClientScreenKind() {
  return &kClientScreenKind;
}

Contexts MakeContexts(const Connection& c) {
  XGCValues values{};
  values.graphics_exposures = False;
  Contexts contexts;
  contexts.plain = XCreateGC(c.display, c.root, GCGraphicsExposures, &values);
  values.subwindow_mode = IncludeInferiors;
  contexts.throughWindows =
      XCreateGC(c.display, c.root, GCGraphicsExposures | GCSubwindowMode, &values);
  return contexts;
}

void FreeContexts(const Connection& c, Contexts& contexts) {
  if (contexts.plain) XFreeGC(c.display, contexts.plain);
  if (contexts.throughWindows) XFreeGC(c.display, contexts.throughWindows);
  contexts = {};
}

DrawableSurface::DrawableSurface(const void* kind, const Transfer& transfer,
                                 const Contexts& contexts, std::int32_t width, std::int32_t height,
                                 Pixmap pixmap, const ScreenTarget* screen)
    : kind_(kind),
      transfer_(transfer),
      contexts_(contexts),
      width_(width),
      height_(height),
      pixmap_(pixmap),
      screen_(screen) {}

DrawableSurface::~DrawableSurface() {
  if (pixmap_) XFreePixmap(transfer_.connection.display, pixmap_);
}

void DrawableSurface::CopyFrom(const Surface& source, PixelArea from, std::int32_t x,
                               std::int32_t y) {
  const auto& other = static_cast<const DrawableSurface&>(source);
  // X coordinates are 16 bits; the display's surfaces never come near that.
  PixelArea read = other.Placed(from);
  PixelArea written = Placed({x, y, from.width, from.height});
  XCopyArea(transfer_.connection.display, other.Current(), Current(),
            other.ReadsRoot() ? contexts_.throughWindows : contexts_.plain, read.x, read.y,
            unsigned(from.width), unsigned(from.height), written.x, written.y);
}

void DrawableSurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  // An outline's four sides go as one request.
  XRectangle rectangles[4];
  std::vector<XRectangle> many;
  XRectangle* list = rectangles;
  if (areas.size() > 4) {
    many.resize(areas.size());
    list = many.data();
  }
  for (std::size_t i = 0; i < areas.size(); ++i) list[i] = Rectangle(Placed(areas[i]));
  ::Display* display = transfer_.connection.display;
  XSetForeground(display, contexts_.plain, pixel);
  XFillRectangles(display, Current(), contexts_.plain, list, int(areas.size()));
}

void DrawableSurface::ReadPixels(PixelArea area, std::uint32_t* pixels) const {
  GetPixels(transfer_, Current(), Placed(area), pixels);
}

void DrawableSurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  PutPixels(transfer_, Current(), contexts_.plain, Placed(area), pixels);
}

std::unique_ptr<Surface> MakePixmapSurface(const Transfer& transfer, const Contexts& contexts,
                                           std::int32_t width, std::int32_t height) {
  const Connection& c = transfer.connection;
  Pixmap pixmap;
  {
    ErrorTrap trap(c.display);
    pixmap = XCreatePixmap(c.display, c.root, unsigned(width), unsigned(height), unsigned(c.depth));
    if (trap.Failed()) return nullptr;
  }
  auto surface = std::make_unique<DrawableSurface>(ServerKind(), transfer, contexts, width, height,
                                                   pixmap, nullptr);
  PixelArea all{0, 0, width, height};
  surface->Fill({&all, 1}, 0);
  return surface;
}

}  // namespace platform::portable::x11
