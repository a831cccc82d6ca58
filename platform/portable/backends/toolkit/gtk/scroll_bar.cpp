#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/dialog_rules.h"

namespace gtk_toolkit {
namespace {

constexpr guint kFirstRepeatMs = 350;
constexpr guint kRepeatMs = 50;
// Arrows as small as the bar is high and a square thumb, as a Windows scroll bar has them, so
// that most of the bar is trough.
constexpr char kArrowLook[] = "button { padding: 0; min-width: 16px; min-height: 16px; }";
constexpr char kThumbLook[] = "slider { min-width: 16px; }";

void Style(GtkWidget* widget, const char* css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

struct Arrow {
  GtkAdjustment* adjustment;
  const platform::ScrollSettings* scroll;
  int direction;  // -1 towards the minimum, 1 towards the maximum
  guint repeat = 0;
};

void Step(const Arrow& arrow) {
  const auto request = arrow.direction < 0 ? dialog_rules::ScrollRequest::LineLeft
                                           : dialog_rules::ScrollRequest::LineRight;
  gtk_adjustment_set_value(
      arrow.adjustment,
      dialog_rules::ScrolledValue(*arrow.scroll, ValueOf(arrow.adjustment), request));
}

void StopRepeating(Arrow& arrow) {
  if (arrow.repeat != 0) g_source_remove(arrow.repeat);
  arrow.repeat = 0;
}

gboolean Repeat(gpointer data) {
  auto& arrow = *static_cast<Arrow*>(data);
  Step(arrow);
  arrow.repeat = g_timeout_add(kRepeatMs, Repeat, data);
  return G_SOURCE_REMOVE;
}

gboolean ArrowPressed(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& arrow = *static_cast<Arrow*>(data);
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  Step(arrow);
  StopRepeating(arrow);
  arrow.repeat = g_timeout_add(kFirstRepeatMs, Repeat, data);
  return FALSE;
}

gboolean ArrowReleased(GtkWidget*, GdkEventButton*, gpointer data) {
  StopRepeating(*static_cast<Arrow*>(data));
  return FALSE;
}

GtkWidget* NewArrow(GtkAdjustment* adjustment, const platform::ScrollSettings& scroll,
                    int direction) {
  GtkWidget* button = gtk_button_new_from_icon_name(
      direction < 0 ? "pan-start-symbolic" : "pan-end-symbolic", GTK_ICON_SIZE_MENU);
  gtk_widget_set_can_focus(button, FALSE);
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "flat");
  Style(button, kArrowLook);
  auto* arrow = new Arrow{adjustment, &scroll, direction};
  g_signal_connect(button, "button-press-event", G_CALLBACK(ArrowPressed), arrow);
  g_signal_connect(button, "button-release-event", G_CALLBACK(ArrowReleased), arrow);
  g_signal_connect(button, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* arrow = static_cast<Arrow*>(data);
                     StopRepeating(*arrow);
                     delete arrow;
                   }),
                   arrow);
  return button;
}

gboolean KeyPressed(GtkWidget* bar, GdkEventKey* key, gpointer data) {
  const auto& scroll = *static_cast<const platform::ScrollSettings*>(data);
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(bar));
  std::optional<std::int16_t> moved = ValueAfterKey(scroll, ValueOf(adjustment), key->keyval);
  if (!moved) return FALSE;
  gtk_adjustment_set_value(adjustment, *moved);
  return TRUE;
}

}  // namespace

std::optional<std::int16_t> ValueAfterKey(const platform::ScrollSettings& scroll,
                                          std::int16_t value, guint key) {
  using enum dialog_rules::ScrollRequest;
  static constexpr std::pair<guint, dialog_rules::ScrollRequest> kRequests[] = {
      {GDK_KEY_Left, LineLeft},
      {GDK_KEY_KP_Left, LineLeft},
      {GDK_KEY_Up, LineLeft},
      {GDK_KEY_KP_Up, LineLeft},
      {GDK_KEY_Right, LineRight},
      {GDK_KEY_KP_Right, LineRight},
      {GDK_KEY_Down, LineRight},
      {GDK_KEY_KP_Down, LineRight},
      {GDK_KEY_Page_Up, PageLeft},
      {GDK_KEY_KP_Page_Up, PageLeft},
      {GDK_KEY_Page_Down, PageRight},
      {GDK_KEY_KP_Page_Down, PageRight},
      {GDK_KEY_Home, Home},
      {GDK_KEY_KP_Home, Home},
      {GDK_KEY_End, End},
      {GDK_KEY_KP_End, End},
  };
  for (const auto& [requestKey, request] : kRequests)
    if (requestKey == key) return dialog_rules::ScrolledValue(scroll, value, request);
  return std::nullopt;
}

GtkAdjustment* NewAdjustment(const platform::ScrollSettings& scroll) {
  const double value = std::clamp(scroll.value, scroll.minimum, scroll.maximum);
  return gtk_adjustment_new(value, scroll.minimum, scroll.maximum, scroll.arrowStep,
                            scroll.pageStep, 0.0);
}

std::int16_t ValueOf(GtkAdjustment* adjustment) {
  return static_cast<std::int16_t>(std::lround(gtk_adjustment_get_value(adjustment)));
}

ScrollBar NewScrollBar(const platform::ScrollSettings& scroll) {
  GtkAdjustment* adjustment = NewAdjustment(scroll);
  GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, adjustment);
  gtk_range_set_round_digits(GTK_RANGE(bar), 0);
  gtk_widget_set_can_focus(bar, TRUE);
  gtk_widget_set_hexpand(bar, TRUE);
  gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
  Style(bar, kThumbLook);
  // The settings belong to the form, which outlives its widgets.
  g_signal_connect(bar, "key-press-event", G_CALLBACK(KeyPressed),
                   const_cast<platform::ScrollSettings*>(&scroll));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(box), NewArrow(adjustment, scroll, -1), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), NewArrow(adjustment, scroll, 1), FALSE, FALSE, 0);
  return {box, bar};
}

void GiveRangesWindowsClicks() {
  g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE,
               "gtk-enable-animations", FALSE, nullptr);
}

}  // namespace gtk_toolkit
