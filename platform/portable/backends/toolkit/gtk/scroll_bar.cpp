/*
 * Makes GTK scales that behave like Windows scroll bars. NewScale puts the widget on an adjustment
 * from NewAdjustment and connects KeyPressed, which reads the value through ValueOf, asks
 * ValueAfterKey for the new one and writes it back. The step itself is computed by dialog_rules,
 * as in the scripted toolkit.
 */
#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/dialog_rules.h"

namespace gtk_toolkit {
namespace {

gboolean KeyPressed(GtkWidget* bar, GdkEventKey* key, gpointer data) {
  const auto& scroll = *static_cast<const platform::ScrollSettings*>(data);
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(bar));
  std::optional<std::int16_t> moved = ValueAfterKey(scroll, ValueOf(adjustment), key->keyval);
  // Keys that are not the scroll bar's, such as Tab, go on to GTK.
  if (!moved) return FALSE;
  gtk_adjustment_set_value(adjustment, *moved);
  // TRUE keeps GTK's own key handling from moving the slider a second time.
  return TRUE;
}

}  // namespace

std::optional<std::int16_t> ValueAfterKey(const platform::ScrollSettings& scroll,
                                          std::int16_t value, guint key) {
  using enum dialog_rules::ScrollRequest;
  // The keypad's keys have key values of their own, so each movement is listed for both.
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
  // Differs from returning an unchanged value: a listed key counts as handled even when the slider
  // is already at its end.
  return std::nullopt;
}

GtkAdjustment* NewAdjustment(const platform::ScrollSettings& scroll) {
  // std::clamp needs minimum <= maximum.
  const double value = std::clamp(scroll.value, scroll.minimum, scroll.maximum);
  // GTK stops a range at its upper bound less the page size; the final 0.0 makes the maximum
  // itself reachable.
  return gtk_adjustment_new(value, scroll.minimum, scroll.maximum, scroll.arrowStep,
                            scroll.pageStep, 0.0);
}

std::int16_t ValueOf(GtkAdjustment* adjustment) {
  // Rounds rather than cuts off: 7.6 becomes 8, where a bare cast would give 7.
  return static_cast<std::int16_t>(std::lround(gtk_adjustment_get_value(adjustment)));
}

GtkWidget* NewScale(const platform::ScrollSettings& scroll, const char* startText,
                    const char* endText) {
  GtkWidget* scale = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, NewAdjustment(scroll));
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  // The block size is a size, not a number to read: the ends' texts say which way is which.
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  // Rounds the values a drag produces, which is needed even though no value is drawn.
  gtk_range_set_round_digits(GTK_RANGE(scale), 0);
  if (startText) gtk_scale_add_mark(GTK_SCALE(scale), scroll.minimum, GTK_POS_BOTTOM, startText);
  if (endText) gtk_scale_add_mark(GTK_SCALE(scale), scroll.maximum, GTK_POS_BOTTOM, endText);
  gtk_widget_set_can_focus(scale, TRUE);
  gtk_widget_set_hexpand(scale, TRUE);
  gtk_widget_set_valign(scale, GTK_ALIGN_CENTER);
  // The settings belong to the form, which outlives its widgets.
  g_signal_connect(scale, "key-press-event", G_CALLBACK(KeyPressed),
                   const_cast<platform::ScrollSettings*>(&scroll));
  return scale;
}

// Needs GTK's default screen, so call it after GTK has opened the display.
void GiveRangesWindowsClicks() {
  g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE,
               "gtk-enable-animations", FALSE, nullptr);
}

}  // namespace gtk_toolkit
