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

// A horizontal scroll bar on a new adjustment, with arrow buttons at both ends, that takes the
// focus and follows ValueAfterKey (GTK gives its scroll bars no keys of their own).
GtkWidget* NewScrollBar(const platform::ScrollSettings& scroll);

// A click in the trough pages towards the pointer instead of jumping there, for every range of
// the process (GTK's setting for the whole screen: the dialog is the program's only window).
void ClickInTroughPages();

}  // namespace gtk_toolkit
