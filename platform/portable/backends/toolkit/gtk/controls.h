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

}  // namespace gtk_toolkit
