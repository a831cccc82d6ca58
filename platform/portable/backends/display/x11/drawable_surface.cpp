/*
 * Draws, copies and reads X drawables for surfaces, and saves requests by delaying pixmap copies.
 * CopyFrom between two different pixmaps only records the copy in a HeldCopy that the surfaces
 * made with the same Contexts share. If the next request is a Fill of exactly that block's
 * outline, one copy out of the source's twin pixmap does both; otherwise SendHeld issues the plain
 * copy first. Hence each drawing or reading method settles the held copy before its own request,
 * and each that alters pixels also calls Changed, so that the twin's cells are not reused stale.
 */
#include "platform/portable/backends/display/x11/drawable_surface.h"

#include <array>
#include <memory>
#include <vector>

namespace platform::portable::x11 {
namespace {

// Only the addresses of these two serve as identities, so their equal values don't matter.
const char kServerKind = 0;
const char kClientScreenKind = 0;

XRectangle Rectangle(PixelArea area) {
  return {static_cast<short>(area.x), static_cast<short>(area.y),
          static_cast<unsigned short>(area.width), static_cast<unsigned short>(area.height)};
}

// The sides that an outline of `area` is filled with, as the drawing calls pass them.
std::size_t OutlineOf(PixelArea area, std::array<PixelArea, 4>& sides) {
  // No pixel belongs to two sides, and thin areas get fewer of them. A 4x3 area at (10,20) gives
  // the top (10,20,4,1), the bottom (10,22,4,1), the left (10,21,1,1) and the right (13,21,1,1);
  // one of height 1 gives the top alone.
  std::size_t count = 0;
  const std::int32_t right = area.x + area.width - 1, bottom = area.y + area.height - 1;
  sides[count++] = {area.x, area.y, area.width, 1};
  if (area.height > 1) sides[count++] = {area.x, bottom, area.width, 1};
  if (area.height > 2) {
    sides[count++] = {area.x, area.y + 1, 1, area.height - 2};
    if (area.width > 1) sides[count++] = {right, area.y + 1, 1, area.height - 2};
  }
  return count;
}

bool Same(const PixelArea& a, const PixelArea& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Packs 16 bits per field with x lowest: the cell {1, 2, 3, 4} becomes 0x0004000300020001. CellOf
// must undo exactly this, with x and y signed again and the sizes unsigned.
std::uint64_t CellKey(PixelArea cell) {
  return std::uint64_t(std::uint16_t(cell.x)) | std::uint64_t(std::uint16_t(cell.y)) << 16 |
         std::uint64_t(std::uint16_t(cell.width)) << 32 |
         std::uint64_t(std::uint16_t(cell.height)) << 48;
}

// Cells that only touch don't overlap: with widths of 10, one at x 0 and one at x 10 fail the test
// 10 < 0 + 10.
bool Overlap(PixelArea a, PixelArea b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelArea CellOf(std::uint64_t key) {
  return {std::int16_t(key), std::int16_t(key >> 16), std::uint16_t(key >> 32),
          std::uint16_t(key >> 48)};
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
  // Each surface copies the Contexts it is given, but the pointer leads them all to this one
  // record.
  contexts.held = std::make_shared<HeldCopy>();
  contexts.plain = XCreateGC(c.display, c.root, GCGraphicsExposures, &values);
  values.subwindow_mode = IncludeInferiors;
  contexts.throughWindows =
      XCreateGC(c.display, c.root, GCGraphicsExposures | GCSubwindowMode, &values);
  return contexts;
}

// Surfaces keep their own copies of these GC handles, so none may draw after this, not even to
// send a held copy from its destructor.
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
  // The held copy may name this surface as source or target, so it has to go while the pixmap and
  // the pointers to it still exist.
  SendHeld();
  ::Display* display = transfer_.connection.display;
  if (twin_) XFreePixmap(display, twin_);
  if (pixmap_) XFreePixmap(display, pixmap_);
}

void DrawableSurface::SendHeld() const {
  HeldCopy* held = contexts_.held.get();
  if (!held || !held->target) return;
  HeldCopy copy = *held;
  *held = {};
  // The target issues the copy, whichever surface called, since Copy writes to the drawable of the
  // surface it is called on.
  copy.target->Copy(*copy.source, copy.source->Current(), copy.from, copy.x, copy.y);
}

// `from` is separate from `source` so that the source's twin can stand in for its pixmap: both use
// the same coordinates.
void DrawableSurface::Copy(const DrawableSurface& source, Drawable from, PixelArea area,
                           std::int32_t x, std::int32_t y) const {
  // X coordinates are 16 bits; the display's surfaces never come near that.
  PixelArea read = source.Placed(area);
  PixelArea written = Placed({x, y, area.width, area.height});
  XCopyArea(transfer_.connection.display, from, Current(),
            source.ReadsRoot() ? contexts_.throughWindows : contexts_.plain, read.x, read.y,
            unsigned(area.width), unsigned(area.height), written.x, written.y);
}

void DrawableSurface::CopyFrom(const Surface& source, PixelArea from, std::int32_t x,
                               std::int32_t y) {
  // The cast is unchecked: the caller must pass only surfaces of this class.
  const auto& other = static_cast<const DrawableSurface&>(source);
  SendHeld();
  Changed();
  // A copy within one surface is not held: CopyOutlined would record a cell in the very surface it
  // then writes to, and nothing would clear that cell afterwards.
  if (!screen_ && !other.screen_ && &other != this && contexts_.held) {
    *contexts_.held = {&other, this, from, x, y};
    return;
  }
  Copy(other, other.Current(), from, x, y);
}

// Called only with a copy held. On false the held copy is left in place, for Fill to send before
// it draws the areas itself. On success Changed isn't needed, as CopyFrom called it on this target
// when it held the copy.
bool DrawableSurface::CopyOutlined(std::span<const PixelArea> areas, std::uint32_t pixel) {
  const HeldCopy& held = *contexts_.held;
  const PixelArea block{held.x, held.y, held.from.width, held.from.height};
  std::array<PixelArea, 4> outline;
  const std::size_t sides = OutlineOf(block, outline);
  // The sides must also come in the order OutlineOf lists them; the same four in another order
  // take the two-request path.
  if (held.target != this || areas.size() != sides) return false;
  for (std::size_t i = 0; i < sides; ++i)
    if (!Same(areas[i], outline[i])) return false;
  // The outline where the twin has it: around the cell.
  for (std::size_t i = 0; i < sides; ++i) {
    // For a cell at (64,0) copied to (200,100), the top side at (200,100) moves to 200 + 64 - 200
    // = 64 and 100 + 0 - 100 = 0.
    outline[i].x += held.from.x - held.x;
    outline[i].y += held.from.y - held.y;
  }
  Drawable twin = held.source->OutlinedCell(held.from, {outline.data(), sides}, pixel);
  if (!twin) return false;
  // `held` refers to the shared record, so what the copy still needs is taken out before the
  // record is emptied.
  const PixelArea from = held.from;
  const DrawableSurface& source = *held.source;
  *contexts_.held = {};
  Copy(source, twin, from, block.x, block.y);
  return true;
}

// The twin with `cell` drawn as this surface has it, inside `outline` of `pixel`; none when the
// server has no room for a twin.
Drawable DrawableSurface::OutlinedCell(PixelArea cell, std::span<const PixelArea> outline,
                                       std::uint32_t pixel) const {
  ::Display* display = transfer_.connection.display;
  if (!twin_) {
    if (twinRefused_) return 0;
    const Connection& c = transfer_.connection;
    // The trap waits for the server's answer, a cost paid once per surface: afterwards either the
    // twin exists or twinRefused_ stops further attempts.
    ErrorTrap trap(display);
    twin_ = XCreatePixmap(display, c.root, unsigned(width_), unsigned(height_), unsigned(c.depth));
    if (trap.Failed()) {
      twinRefused_ = true;
      return twin_ = 0;
    }
  }
  const std::uint64_t key = CellKey(cell);
  // A cell already drawn with this outline colour needs no request here, which is the gain when
  // the same block is copied again and again. With another colour the old entry overlaps the cell,
  // so it is erased and the cell drawn anew.
  if (auto found = outlined_.find(key); found != outlined_.end() && found->second == pixel)
    return twin_;
  // Cells drawn over in part no longer hold what they held.
  std::erase_if(outlined_, [&](const auto& drawn) { return Overlap(CellOf(drawn.first), cell); });
  // The cell is copied before its outline is filled, or the copy would wipe the outline out. It
  // keeps its position, so twin and pixmap share coordinates.
  XCopyArea(display, pixmap_, twin_, contexts_.plain, cell.x, cell.y, unsigned(cell.width),
            unsigned(cell.height), cell.x, cell.y);
  XRectangle sides[4];
  for (std::size_t i = 0; i < outline.size(); ++i) sides[i] = Rectangle(outline[i]);
  XSetForeground(display, contexts_.plain, pixel);
  XFillRectangles(display, twin_, contexts_.plain, sides, int(outline.size()));
  outlined_[key] = pixel;
  return twin_;
}

void DrawableSurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  // This has to be tried before SendHeld, which would empty the record it works from.
  if (contexts_.held && contexts_.held->target && CopyOutlined(areas, pixel)) return;
  SendHeld();
  Changed();
  // An outline's four sides go as one request.
  XRectangle rectangles[4];
  // Stays empty, without an allocation, for up to four areas; five or more use it in place of the
  // fixed array.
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
  // The held copy may be meant for this very surface, whose pixmap doesn't show it yet.
  SendHeld();
  GetPixels(transfer_, Current(), Placed(area), pixels);
}

void DrawableSurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  // A held copy out of this surface must take the old pixels, and one into it must land beneath
  // the new ones.
  SendHeld();
  Changed();
  PutPixels(transfer_, Current(), contexts_.plain, Placed(area), pixels);
}

std::unique_ptr<Surface> MakePixmapSurface(const Transfer& transfer, const Contexts& contexts,
                                           std::int32_t width, std::int32_t height) {
  const Connection& c = transfer.connection;
  Pixmap pixmap;
  {
    // XCreatePixmap returns an id even when the server refuses the pixmap; the refusal arrives
    // later as an X error, which Failed waits for.
    ErrorTrap trap(c.display);
    pixmap = XCreatePixmap(c.display, c.root, unsigned(width), unsigned(height), unsigned(c.depth));
    if (trap.Failed()) return nullptr;
  }
  // From here the surface owns the pixmap and frees it in its destructor.
  auto surface = std::make_unique<DrawableSurface>(ServerKind(), transfer, contexts, width, height,
                                                   pixmap, nullptr);
  PixelArea all{0, 0, width, height};
  // A new pixmap's contents are undefined until drawn, so it is filled with 0, which is black.
  surface->Fill({&all, 1}, 0);
  return surface;
}

}  // namespace platform::portable::x11
