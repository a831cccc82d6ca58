// A GTK scroll bar with the Windows meaning of its settings: values from the minimum to the
// maximum itself (no page size), the arrows and arrow keys move by the arrow step, the trough
// and the page keys by the page step, and values are whole numbers.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "platform/dialog.h"

namespace gtk_toolkit {

// A new floating adjustment for the settings.
GtkAdjustment* NewAdjustment(const platform::ScrollSettings& scroll);
// The adjustment's value as the scroll bar's 16-bit one.
std::int16_t ValueOf(GtkAdjustment* adjustment);

// Where a key moves a focused scroll bar from `value`, as Windows' scroll bar does: the arrows by
// the arrow step (left and up towards the minimum), the page keys by the page step, Home and End
// to the ends; none when the key is not the scroll bar's.
std::optional<std::int16_t> ValueAfterKey(const platform::ScrollSettings& scroll,
                                          std::int16_t value, guint key);

struct ScrollBar {
  GtkWidget* box;  // the arrows and the bar, side by side
  GtkWidget* bar;  // the scroll bar itself: it takes the focus and holds the value
};

// A horizontal scroll bar on a new adjustment between two arrow buttons. Pressing an arrow moves
// by the arrow step at once and again while it is held, as a Windows scroll bar's arrows do (GTK's
// own arrows glide while held and barely move on a click). The bar takes the focus and follows
// ValueAfterKey (GTK gives its scroll bars no keys of their own).
ScrollBar NewScrollBar(const platform::ScrollSettings& scroll);

// A click in the trough pages towards the pointer instead of jumping there, and moves without
// animation, for every range of the process (GTK's settings are the screen's: the dialog is the
// program's only window).
void GiveRangesWindowsClicks();

}  // namespace gtk_toolkit
