// Xlib for the x11 display's own files only: its macros (None, Status, Bool, ...) must not reach
// the rest of the portable layer.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
