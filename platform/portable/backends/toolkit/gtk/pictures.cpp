/*
 * Turns the built-in RGBA pictures into GTK objects in stages: pixels to pixbuf, pixbuf to
 * enlarged surface, surface to cursor. Each stage frees what it made on the way and gives null on
 * failure, except the cursor, which falls back to the theme's.
 */
#include "platform/portable/backends/toolkit/gtk/pictures.h"

#include <algorithm>

namespace gtk_toolkit {

GdkPixbuf* NewPixbuf(const Picture& picture) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.width, picture.height);
  if (pixbuf == nullptr) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Copied row by row because a pixbuf may pad its rows: the stride can exceed width * 4.
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.rgba + y * picture.width * 4, picture.width * 4, pixels + y * stride);
  return pixbuf;
}

cairo_surface_t* NewSurface(const Picture& picture, int scale) {
  scale = std::max(1, scale);
  GdkPixbuf* pixbuf = NewPixbuf(picture);
  if (pixbuf == nullptr) return nullptr;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, picture.width * scale, picture.height * scale,
                                              GDK_INTERP_NEAREST);
  g_object_unref(pixbuf);
  if (scaled == nullptr) return nullptr;
  // The surface carries the scale, so a picture 32 wide at scale 2 has 64 device pixels but still
  // measures 32. That is why NewCursor passes the hot spot unscaled.
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(scaled, scale, nullptr);
  g_object_unref(scaled);
  return surface;
}

GdkCursor* NewCursor(GdkDisplay* display, const Picture& picture, int scale) {
  GdkCursor* cursor = nullptr;
  if (cairo_surface_t* surface = NewSurface(picture, scale)) {
    cursor = gdk_cursor_new_from_surface(display, surface, picture.hotX, picture.hotY);
    cairo_surface_destroy(surface);
  }
  return cursor != nullptr ? cursor : gdk_cursor_new_from_name(display, "pointer");
}

}  // namespace gtk_toolkit
