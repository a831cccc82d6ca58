// One GTK widget for each kind of control the form describes.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/dialog.h"

namespace gtk_toolkit {

// A Windows text with "&" access keys as a GTK mnemonic text: "&B" becomes "_B", "&&" a plain
// "&", and an underscore of the text stays one.
std::string MnemonicText(const std::string& text);

struct MadeControl {
  GtkWidget* widget;  // what the grid holds
  GtkWidget* shown;   // the control itself: the label inside a clickable box, for instance
};

// The control's widget. A `boxed` one sits in a box of its own that takes clicks and can show a
// cursor of its own; `scale` is the screen's device pixels a pixel, for the pictures.
MadeControl MakeControl(const platform::ControlDescription& control, bool boxed, int scale);

// A scroll bar as a scale with the texts of the labels by its ends (either may be null).
GtkWidget* MakeScale(const platform::ControlDescription& control,
                     const platform::ControlDescription* start,
                     const platform::ControlDescription* end);

// A clickable label as a link in the theme's link colour that takes the focus; what a click or
// Enter on it does is its owner's to connect ("activate-link", returning TRUE).
GtkWidget* MakeLink(const platform::ControlDescription& control);

}  // namespace gtk_toolkit
