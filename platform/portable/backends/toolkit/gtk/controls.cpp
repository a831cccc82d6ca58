/*
 * Turns control descriptions into GTK widgets. MakeControl picks a maker by kind and, when asked,
 * wraps the widget in an event box; MakeScale and MakeLink are separate ways in, for a scroll bar
 * with end labels and for a label shown as a link. Text with an access key is first rewritten by
 * MnemonicText into GTK's notation. Colours and cursors that depend on the theme or the screen are
 * set from signal handlers, once the widget is realized.
 */
#include "platform/portable/backends/toolkit/gtk/controls.h"

#include <cmath>

#include "common/dialog_rules.h"
#include "platform/portable/backends/toolkit/gtk/pictures.h"
#include "platform/portable/backends/toolkit/gtk/readable_colour.h"
#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"
#include "platform/resource_ids.h"

namespace gtk_toolkit {
namespace {

using platform::ControlDescription;
using platform::ControlKind;
using platform::TextAlignment;
namespace rules = dialog_rules;

// Returns the address of a shared picture, not a copy; MakeLink relies on this when it compares
// the result with &kHandCursor. An absent or unknown id gives null.
const Picture* ProgramPicture(const std::optional<platform::ResourceId>& id) {
  if (id && id->value == platform::kProgramIcon.value) return &kProgramIcon;
  if (id && id->value == platform::kHandCursor.value) return &kHandCursor;
  return nullptr;
}

// Colour, underline and weight as the form gives them. The text keeps the desktop's font face
// and size: the form names a Windows face that a Linux desktop does not have.
void ApplyLook(GtkLabel* label, const ControlDescription& control) {
  PangoAttrList* attributes = pango_attr_list_new();
  if (control.textColour) {
    const platform::COLORREF colour = *control.textColour;
    // A COLORREF holds red in its lowest byte, then green, then blue. Multiplying by 0x101 spreads
    // a byte over Pango's 16 bits, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    auto channel = [colour](int shift) {
      return static_cast<guint16>(((colour >> shift) & 0xFF) * 0x101);
    };
    pango_attr_list_insert(attributes,
                           pango_attr_foreground_new(channel(0), channel(8), channel(16)));
  }
  if (control.font) {
    if (control.font->underline)
      pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_attr_list_insert(attributes,
                           pango_attr_weight_new(static_cast<PangoWeight>(control.font->weight)));
  }
  gtk_label_set_attributes(label, attributes);
  // The label holds its own reference to the list, so this one must be dropped. The attributes in
  // it belong to the list and are not freed singly.
  pango_attr_list_unref(attributes);
}

GtkAlign Placement(TextAlignment alignment) {
  return alignment == TextAlignment::Centre ? GTK_ALIGN_CENTER : GTK_ALIGN_START;
}

GtkWidget* MakeLabel(const ControlDescription& control) {
  // Without an access key the text goes in unchanged, since gtk_label_new gives an underscore no
  // special meaning.
  GtkWidget* label = rules::AccessKey(control.text)
                         ? gtk_label_new_with_mnemonic(MnemonicText(control.text).c_str())
                         : gtk_label_new(control.text.c_str());
  const bool centred = control.alignment == TextAlignment::Centre;
  // The first setting places the text inside the widget; justification only lines up several lines
  // with one another, so both are needed.
  gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5f : 0.0f);
  gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
  // A label that sizes itself to its text takes its natural size at its place; the others
  // fill their cells as their fixed boxes do.
  gtk_widget_set_halign(label, control.autoSize ? Placement(control.alignment) : GTK_ALIGN_FILL);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  ApplyLook(GTK_LABEL(label), control);
  return label;
}

GtkWidget* MakeButton(const ControlDescription& control) {
  GtkWidget* button = rules::AccessKey(control.text)
                          ? gtk_button_new_with_mnemonic(MnemonicText(control.text).c_str())
                          : gtk_button_new_with_label(control.text.c_str());
  // This only lets the button become the default; the window still has to be told to use it.
  if (control.role == platform::ButtonRole::Default) gtk_widget_set_can_default(button, TRUE);
  return button;
}

GtkWidget* MakePicture(const ControlDescription& control, int scale) {
  const Picture* picture = ProgramPicture(control.picture);
  // A picture that is unknown or cannot be drawn still yields an empty image, so the control has a
  // widget. The image keeps its own reference to the surface, hence the release below.
  cairo_surface_t* surface = picture ? NewSurface(*picture, scale) : nullptr;
  GtkWidget* image = surface ? gtk_image_new_from_surface(surface) : gtk_image_new();
  if (surface) cairo_surface_destroy(surface);
  gtk_widget_set_halign(image, GTK_ALIGN_START);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  return image;
}

// A frame with no caption shows only its border: on this small height, a separator line.
GtkWidget* MakeFrame(const ControlDescription& control) {
  if (!control.text.empty()) return gtk_frame_new(control.text.c_str());
  // The longer side gives the line's direction: 300 by 2 is drawn across, 2 by 300 upright, and a
  // square counts as across.
  const bool across = control.width >= control.height;
  GtkWidget* line =
      gtk_separator_new(across ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_valign(line, across ? GTK_ALIGN_CENTER : GTK_ALIGN_FILL);
  gtk_widget_set_halign(line, across ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
  return line;
}

// The program's cursor over the box once it has a window, at the screen's scale.
void ShowCursorOver(GtkWidget* box, const Picture& cursor) {
  // Before "realize" there is no GdkWindow to put a cursor on. Only the picture's address is
  // handed over, so the picture must outlive the box, as the shared ones from ProgramPicture do.
  g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     GdkCursor* shown =
                         NewCursor(gtk_widget_get_display(widget), *static_cast<Picture*>(data),
                                   gtk_widget_get_scale_factor(widget));
                     gdk_window_set_cursor(gtk_widget_get_window(widget), shown);
                     if (shown) g_object_unref(shown);
                   }),
                   const_cast<Picture*>(&cursor));
}

// GtkLinkButton puts the theme's pointing hand on its input window each time the pointer enters;
// the program's own goes there after it.
gboolean ShowProgramCursor(GtkWidget* link, GdkEventCrossing*, gpointer) {
  GdkCursor* shown =
      NewCursor(gtk_widget_get_display(link), kHandCursor, gtk_widget_get_scale_factor(link));
  gdk_window_set_cursor(gtk_button_get_event_window(GTK_BUTTON(link)), shown);
  if (shown) g_object_unref(shown);
  // FALSE lets the event go on to other handlers.
  return FALSE;
}

Colour ColourOf(const GdkRGBA& rgba) {
  return {rgba.red, rgba.green, rgba.blue};
}

// Some themes' link colour is too faint on their own background (Adwaita's dark variant: 3.3:1);
// there the link takes the least of the theme's text colour that makes it readable.
void KeepLinkReadable(GtkWidget* link, gpointer) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(link));
  GtkWidget* window = gtk_widget_get_toplevel(link);
  // The style can change before the link sits in a window, and then the topmost widget is no
  // toplevel. Nothing is done in that case; "realize" runs this again later.
  if (!GTK_IS_LABEL(label) || !gtk_widget_is_toplevel(window)) return;
  // Drops the colour set by an earlier run, so that an early return below leaves the link in the
  // theme's own colour.
  gtk_label_set_attributes(GTK_LABEL(label), nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(label);
  GdkRGBA colour, text;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  GtkStyleContext* windowStyle = gtk_widget_get_style_context(window);
  gtk_style_context_get_color(windowStyle, GTK_STATE_FLAG_NORMAL, &text);
  GdkRGBA* background = nullptr;
  // The lookup allocates the colour it returns, which is why it is freed once ReadableOn has used
  // it.
  gtk_style_context_get(windowStyle, GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &background, nullptr);
  if (background == nullptr) return;
  const Colour shown = ReadableOn(ColourOf(colour), ColourOf(*background), ColourOf(text));
  gdk_rgba_free(background);
  auto channel = [](double value) { return static_cast<guint16>(std::lround(value * 0xFFFF)); };
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(
      attributes,
      pango_attr_foreground_new(channel(shown.red), channel(shown.green), channel(shown.blue)));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

// Escapes characters such as & and < that Pango markup would read as syntax. A null label gives an
// empty string.
std::string Markup(const ControlDescription* label) {
  if (label == nullptr) return {};
  char* escaped = g_markup_escape_text(label->text.c_str(), -1);
  std::string text = escaped;
  g_free(escaped);
  return text;
}

}  // namespace

GtkWidget* MakeScale(const ControlDescription& control, const ControlDescription* start,
                     const ControlDescription* end) {
  // The strings are kept in locals so that their c_str pointers last through the call. Null rather
  // than "" tells NewScale that a side has no label at all.
  const std::string startText = Markup(start), endText = Markup(end);
  return NewScale(control.scroll, start ? startText.c_str() : nullptr,
                  end ? endText.c_str() : nullptr);
}

GtkWidget* MakeLink(const ControlDescription& control) {
  // The text serves as the URI too, and GTK would show that URI as a tooltip, so the tooltip is
  // switched off.
  GtkWidget* link = gtk_link_button_new_with_label(control.text.c_str(), control.text.c_str());
  gtk_widget_set_has_tooltip(link, FALSE);
  gtk_widget_set_halign(link, Placement(control.alignment));
  gtk_widget_set_valign(link, GTK_ALIGN_CENTER);
  g_signal_connect(link, "realize", G_CALLBACK(KeepLinkReadable), nullptr);
  // A theme change alters the colours after the link is realized, so the check has to run again.
  g_signal_connect(link, "style-updated", G_CALLBACK(KeepLinkReadable), nullptr);
  if (ProgramPicture(control.cursor) == &kHandCursor)
    g_signal_connect_after(link, "enter-notify-event", G_CALLBACK(ShowProgramCursor), nullptr);
  return link;
}

// Doubles underscores, which GTK would otherwise take as key marks, and turns & into one:
// "&Save_as" becomes "_Save__as". A doubled & stands for itself, so "A && B" becomes "A & B", and
// a lone & at the end is kept.
std::string MnemonicText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&' && i + 1 < text.size()) {
      out += text[i + 1] == '&' ? '&' : '_';
      // Skips the second & of a pair, which would otherwise be read as the start of a new mark.
      if (text[i + 1] == '&') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

MadeControl MakeControl(const ControlDescription& control, bool boxed, int scale) {
  GtkWidget* shown = nullptr;
  switch (control.kind) {
    case ControlKind::Picture:
      shown = MakePicture(control, scale);
      break;
    case ControlKind::Label:
      shown = MakeLabel(control);
      break;
    case ControlKind::PushButton:
      shown = MakeButton(control);
      break;
    case ControlKind::HorizontalScrollBar:
      shown = NewScale(control.scroll, nullptr, nullptr);
      break;
    case ControlKind::Frame:
      shown = MakeFrame(control);
      break;
  }
  // The first widget is the outer one and the second the control itself; without a box they are
  // the same.
  if (!boxed) return {shown, shown};
  // The box takes the clicks and shows the cursor over the text only, where the label sits.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), shown);
  // The box copies the widget's alignment; left at the default fill, it would stretch over the
  // whole cell and take clicks beside the text.
  gtk_widget_set_halign(box, gtk_widget_get_halign(shown));
  gtk_widget_set_valign(box, gtk_widget_get_valign(shown));
  if (const Picture* cursor = ProgramPicture(control.cursor)) ShowCursorOver(box, *cursor);
  return {box, shown};
}

}  // namespace gtk_toolkit
