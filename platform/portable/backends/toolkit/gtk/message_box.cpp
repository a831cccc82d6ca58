/*
 * Shows a text in a modal GTK dialog and blocks in a nested main loop until it is answered.
 * ShowMessageBoxOnDisplay first makes sure that GTK has a display, then takes the same path
 * without a parent.
 */
#include "platform/portable/backends/toolkit/gtk/message_box.h"

#include "platform/portable/backends/toolkit/gtk/layout_report.h"

namespace gtk_toolkit {
namespace {

// The widgets still belong to the dialog, so the result is good only while the dialog lives.
NamedWidgets MessageLabels(GtkWidget* dialog) {
  NamedWidgets labels;
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child != nullptr; child = child->next) {
    GtkWidget* widget = GTK_WIDGET(child->data);
    // The message area also holds a label for secondary text, which stays hidden when there is
    // none.
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
      labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)), widget);
  }
  // Frees the list cells only, not the widgets.
  g_list_free(children);
  return labels;
}

}  // namespace

void ShowMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption) {
  GtkDialogFlags flags = parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags{};
  // The text goes through "%s" so that a percent sign in it is printed as it is.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(flags | GTK_DIALOG_MODAL),
                                             GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog),
                          parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Must come before gtk_dialog_run, which maps the window.
  ReportLayoutWhenMapped(dialog, MessageLabels(dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window go from the screen before the program goes on (or ends).
  while (gtk_events_pending()) gtk_main_iteration();
}

bool ShowMessageBoxOnDisplay(const std::string& text, const std::string& caption) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  ShowMessageBox(nullptr, text, caption);
  return true;
}

}  // namespace gtk_toolkit
