// A GTK scale with the Windows meaning of a scroll bar's settings: values from the minimum to the
// maximum itself (no page size), the arrow keys move by the arrow step, the trough and the page
// keys by the page step, and values are whole numbers.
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

// A horizontal scale on a new adjustment that shows its value above the slider and the texts of
// its two ends under them. It takes the focus and follows ValueAfterKey rather than GTK's own
// keys, whose up and down run the other way.
GtkWidget* NewScale(const platform::ScrollSettings& scroll, const char* startText,
                    const char* endText);

// A click in the trough pages towards the pointer instead of jumping there, and moves without
// animation, for every range of the process (GTK's settings are the screen's: the dialog is the
// program's only window).
void GiveRangesWindowsClicks();

}  // namespace gtk_toolkit
