/*
 * Prints the place and size of a window's named widgets once GTK has laid them out.
 * ReportLayoutWhenMapped hands a heap-allocated Report to the window's map-event, and OnMapped
 * prints from it.
 */
#include "platform/portable/backends/toolkit/gtk/layout_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gtk_toolkit {
namespace {

struct Report {
  GtkWidget* window;
  NamedWidgets widgets;
};

void Print(const Report& report) {
  const char* title = gtk_window_get_title(GTK_WINDOW(report.window));
  for (const auto& [name, widget] : report.widgets) {
    int x = 0, y = 0;
    // The widget's own corner (0, 0) expressed in the window's coordinates.
    gtk_widget_translate_coordinates(widget, report.window, 0, 0, &x, &y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GtkRequisition natural;
    gtk_widget_get_preferred_size(widget, nullptr, &natural);
    std::printf("%s|%s|%d %d %d %d|%d %d\n", title ? title : "", name.c_str(), x, y,
                allocation.width, allocation.height, natural.width, natural.height);
  }
  // Output to a pipe is buffered, so without this a test would wait for the lines while the dialog
  // is open.
  std::fflush(stdout);
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  Print(*static_cast<Report*>(data));
  // FALSE lets the event's other handlers run.
  return FALSE;
}

}  // namespace

void ReportLayoutWhenMapped(GtkWidget* window, NamedWidgets widgets) {
  const char* wanted = std::getenv("TESSARY_REPORT_LAYOUT");
  if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return;
  // The signal connection owns the report and deletes it when it goes, at the latest with the
  // window.
  auto* report = new Report{window, std::move(widgets)};
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(OnMapped), report,
      [](gpointer data, GClosure*) { delete static_cast<Report*>(data); }, GConnectFlags{});
}

}  // namespace gtk_toolkit
