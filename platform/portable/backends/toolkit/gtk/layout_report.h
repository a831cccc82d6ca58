// For tests: with TESSARY_REPORT_LAYOUT=1 in the environment, every window this toolkit shows
// prints, once it is mapped, one line per widget to standard output:
//   <window title>|<name>|x y width height|natural width height
// (logical pixels, relative to the window; a control in a box of its own gives the box under
// its name and itself as "<name>:inner"), so that a test can check that nothing was given
// less than its natural size and that nothing overlaps.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace gtk_toolkit {

using NamedWidgets = std::vector<std::pair<std::string, GtkWidget*>>;

// Prints the widgets' lines when the window is mapped, if the environment asks for it.
void ReportLayoutWhenMapped(GtkWidget* window, NamedWidgets widgets);

}  // namespace gtk_toolkit
