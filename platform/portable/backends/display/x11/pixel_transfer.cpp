/*
 * Moves 32-bit pixels between client memory and an X drawable. Both directions first ask whether
 * the buffer lies in a shared segment, and if so let the server work on that memory directly. If
 * it does not, or the image record cannot be made, the pixels travel through the connection.
 * Writing through a segment ends with a full sync, while writing through the connection needs a
 * flush alone, because Xlib has copied the pixels by then.
 */
#include "platform/portable/backends/display/x11/pixel_transfer.h"

#include <cstring>

namespace platform::portable::x11 {
namespace {

// Widened before multiplying, so a large area does not overflow int: 1920 by 1080 gives 8294400
// bytes.
std::size_t Bytes(PixelArea area) {
  return std::size_t(area.width) * std::size_t(area.height) * sizeof(std::uint32_t);
}

// The image record only describes pixels that belong to someone else: never freed with it.
void Discard(XImage* image) {
  // XDestroyImage frees whatever data points to, so the pointer has to be cleared first.
  image->data = nullptr;
  XDestroyImage(image);
}

XImage* SharedImage(const Transfer& transfer, const SharedMemory::Place& place, PixelArea area) {
  const Connection& c = transfer.connection;
  XImage* image = XShmCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, nullptr,
                                  place.segment, unsigned(area.width), unsigned(area.height));
  // Xlib works out the offset it sends from data minus shmaddr, so data must point into this same
  // segment.
  if (image) image->data = place.segment->shmaddr + place.offset;
  return image;
}

}  // namespace

void PutPixels(const Transfer& transfer, Drawable drawable, GC gc, PixelArea area,
               const std::uint32_t* pixels) {
  const Connection& c = transfer.connection;
  SharedMemory::Place place{};
  if (transfer.shared && transfer.shared->Find(pixels, Bytes(area), place)) {
    if (XImage* image = SharedImage(transfer, place, area)) {
      XShmPutImage(c.display, drawable, gc, image, 0, 0, area.x, area.y, unsigned(area.width),
                   unsigned(area.height), False);
      Discard(image);
      // The server reads the segment when it handles the request; the next frame must not be
      // drawn into it before.
      XSync(c.display, False);
      return;
    }
  }
  XImage* image =
      XCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, 0,
                   const_cast<char*>(reinterpret_cast<const char*>(pixels)), unsigned(area.width),
                   unsigned(area.height), 32, area.width * int(sizeof(std::uint32_t)));
  if (!image) return;
  XPutImage(c.display, drawable, gc, image, 0, 0, area.x, area.y, unsigned(area.width),
            unsigned(area.height));
  // XPutImage has already copied the pixels into the request, so the caller may reuse them at
  // once.
  Discard(image);
  XFlush(c.display);
}

void GetPixels(const Transfer& transfer, Drawable drawable, PixelArea area, std::uint32_t* pixels) {
  const Connection& c = transfer.connection;
  const std::size_t count = std::size_t(area.width) * std::size_t(area.height);
  SharedMemory::Place place{};
  bool done = false;
  if (transfer.shared && transfer.shared->Find(pixels, Bytes(area), place)) {
    if (XImage* image = SharedImage(transfer, place, area)) {
      // This waits for the server's reply, so the pixels are in place on return and no XSync is
      // needed.
      done = XShmGetImage(c.display, drawable, image, area.x, area.y, AllPlanes);
      Discard(image);
    }
  }
  if (!done) {
    XImage* image = XGetImage(c.display, drawable, area.x, area.y, unsigned(area.width),
                              unsigned(area.height), AllPlanes, ZPixmap);
    if (!image) return;  // nothing readable there: the pixels keep their values
    // Copied row by row, since the server's row length may include padding.
    for (int j = 0; j < area.height; ++j)
      std::memcpy(pixels + std::size_t(j) * area.width,
                  image->data + std::size_t(j) * image->bytes_per_line,
                  std::size_t(area.width) * sizeof(std::uint32_t));
    // Xlib allocated these pixels, so here they are freed together with the record.
    XDestroyImage(image);
  }
  // A 24-bit screen leaves the top byte to chance.
  if (c.depth == 24)
    for (std::size_t i = 0; i < count; ++i) pixels[i] &= 0x00FFFFFFu;
}

}  // namespace platform::portable::x11
