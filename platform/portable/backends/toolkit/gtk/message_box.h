// The program's message box on GTK: the text, a single OK button, no icon, the caption as its
// title; modal, and it returns once the user has dismissed it.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace gtk_toolkit {

void ShowMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption);

// The same before any dialog was shown: opens GTK on the default display first. False when no
// display can be opened (nothing is shown then).
bool ShowMessageBoxOnDisplay(const std::string& text, const std::string& caption);

}  // namespace gtk_toolkit
