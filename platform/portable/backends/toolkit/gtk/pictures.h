// The program's pictures for GTK: its icon and its hand cursor, as pixels made at build time
// from the same pixel maps as the Windows resources.
#pragma once

#include <gtk/gtk.h>

namespace gtk_toolkit {

struct Picture {
  int width;
  int height;
  int hotX;  // the cursor's hot spot; 0 for the icon
  int hotY;
  const unsigned char* rgba;  // rows top first, 4 bytes a pixel, not premultiplied
};

extern const Picture kProgramIcon;
extern const Picture kHandCursor;

// A new pixbuf of the picture; the caller unrefs it.
GdkPixbuf* NewPixbuf(const Picture& picture);
// The picture at `scale` device pixels a pixel, each pixel a square block so that the small
// picture stays sharp; the caller destroys it.
cairo_surface_t* NewSurface(const Picture& picture, int scale);
// The cursor of the picture, or the theme's pointing hand when the display cannot show it.
GdkCursor* NewCursor(GdkDisplay* display, const Picture& picture, int scale);

}  // namespace gtk_toolkit
