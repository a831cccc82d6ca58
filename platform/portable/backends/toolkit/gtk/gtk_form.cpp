#include "platform/portable/backends/toolkit/gtk/gtk_form.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/dialog_rules.h"
#include "platform/portable/backends/toolkit/gtk/arrangement.h"
#include "platform/portable/backends/toolkit/gtk/controls.h"
#include "platform/portable/backends/toolkit/gtk/grid_layout.h"
#include "platform/portable/backends/toolkit/gtk/layout_report.h"
#include "platform/portable/backends/toolkit/gtk/message_box.h"
#include "platform/portable/backends/toolkit/gtk/pictures.h"
#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/resource_ids.h"

namespace gtk_toolkit {
namespace {

using platform::ButtonRole;
using platform::ControlDescription;
using platform::ControlKind;
namespace rules = dialog_rules;

constexpr double kTwipsPerInch = 1440.0;
constexpr double kDefaultDotsPerInch = 96.0;
// GTK's dialogs: 12 pixels round the action row, 6 between its buttons.
constexpr int kActionMargin = 12;
constexpr int kActionSpacing = 6;
constexpr char kSaveFailed[] =
    "The block size could not be saved: the settings file cannot be read or written.";

std::map<platform::HWND, GtkWidget*>& OpenWindows() {
  static std::map<platform::HWND, GtkWidget*> windows;
  return windows;
}

// Twips follow the fonts' resolution, as on Windows, where the form grows with the text size.
double TwipsPerPixel(GtkWidget* window) {
  double dotsPerInch = gdk_screen_get_resolution(gtk_widget_get_screen(window));
  if (dotsPerInch <= 0) dotsPerInch = kDefaultDotsPerInch;
  return kTwipsPerInch / dotsPerInch;
}

// An empty widget that holds a grid track open at its size on the form.
GtkWidget* TrackHolder(int width, int height) {
  GtkWidget* holder = gtk_drawing_area_new();
  gtk_widget_set_size_request(holder, width, height);
  return holder;
}

bool IsArrow(guint key) {
  switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
      return true;
    default:
      return false;
  }
}

// The desktop's own double-click time and distance.
rules::LabelPresses PressesOf(GtkWidget* widget) {
  gint time = 400, distance = 5;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time,
               "gtk-double-click-distance", &distance, nullptr);
  return rules::LabelPresses(std::uint32_t(time), distance);
}

struct Click {
  GtkForm* form;
  const ControlDescription* control;
  rules::LabelPresses presses;  // read by links only
};

}  // namespace

GtkWindow* WindowOf(platform::HWND handle) {
  auto found = OpenWindows().find(handle);
  return found == OpenWindows().end() ? nullptr : GTK_WINDOW(found->second);
}

GtkForm::GtkForm(const platform::FormDescription& form, const platform::DialogEvents& events,
                 platform::HWND handle)
    : form_(form),
      events_(events),
      handle_(handle),
      arrangement_(Arrange(
          form, [&events](const std::string& name) { return events.clicks.count(name) != 0; })) {}

GtkForm::~GtkForm() {
  OpenWindows().erase(handle_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
  // Let the window leave the screen before the program goes on.
  while (gtk_events_pending()) gtk_main_iteration();
}

void GtkForm::Run(GtkWindow* owner) {
  Build();
  if (owner) gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
  OpenWindows()[handle_] = window_;
  if (events_.load) events_.load(*this);
  if (unloaded_) return;
  gtk_widget_show_all(window_);
  // The focus shows from the start, not only after the first key.
  gtk_window_set_focus_visible(GTK_WINDOW(window_), TRUE);
  while (!unloaded_) gtk_main_iteration();
}

void GtkForm::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, form_.caption.c_str());
  if (form_.icon && form_.icon->value == platform::kProgramIcon.value) {
    GdkPixbuf* icon = NewPixbuf(kProgramIcon);
    gtk_window_set_icon(window, icon);
    if (icon) g_object_unref(icon);
  }
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A fixed dialog border: a caption and a close box, no minimize or maximize box. Window
  // managers that minimise it anyway (openbox does) list it in the taskbar and in Alt+Tab, so
  // the dialog keeps its taskbar entry: without it a minimised dialog could not be found again.
  g_signal_connect(
      window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        GdkWindow* native = gtk_widget_get_window(widget);
        gdk_window_set_functions(native, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        gdk_window_set_decorations(
            native, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
      }),
      nullptr);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(KeyPressed), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(CloseRequested), this);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(content), BuildGrid(), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(content), BuildActions(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content);
  ConnectMnemonics();

  if (!arrangement_.focusOrder.empty())
    if (const Shown* first = Find(arrangement_.focusOrder.front()->name))
      gtk_window_set_focus(window, first->widget);
  if (const ControlDescription* ok = rules::ButtonWithRole(form_, ButtonRole::Default))
    if (const Shown* shown = Find(ok->name)) gtk_window_set_default(window, shown->widget);

  NamedWidgets report;
  for (const Shown& shown : shown_) {
    report.emplace_back(shown.description->name, shown.attached);
    if (shown.attached != shown.widget)
      report.emplace_back(shown.description->name + ":inner", shown.widget);
  }
  ReportLayoutWhenMapped(window_, std::move(report));
}

void GtkForm::ConnectClick(GtkWidget* widget, const char* signal, GCallback handler,
                           const ControlDescription& control) {
  auto* click = new Click{this, &control, PressesOf(widget)};
  g_signal_connect_data(
      widget, signal, handler, click,
      [](gpointer data, GClosure*) { delete static_cast<Click*>(data); }, GConnectFlags{});
}

// The buttons with a role along the bottom, right-aligned, as GTK's dialogs have them.
GtkWidget* GtkForm::BuildActions() {
  GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(row), kActionSpacing);
  gtk_widget_set_margin_start(row, kActionMargin);
  gtk_widget_set_margin_end(row, kActionMargin);
  gtk_widget_set_margin_bottom(row, kActionMargin);
  gtk_widget_set_margin_top(row, kActionSpacing);
  const double perPixel = TwipsPerPixel(window_);
  for (const ControlDescription* control : arrangement_.actions) {
    GtkWidget* button = MakeControl(*control, false, 1).shown;
    // At least as wide as on the form, so that the row keeps the form's proportions.
    gtk_widget_set_size_request(button, rules::TwipsToPixels(control->width, perPixel), -1);
    ConnectClick(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* c = static_cast<Click*>(data);
                   c->form->Fire(c->control);
                 }),
                 *control);
    gtk_container_add(GTK_CONTAINER(row), button);
    shown_.push_back({control, button, button});
  }
  return row;
}

GtkWidget* GtkForm::BuildGrid() {
  GtkWidget* grid = gtk_grid_new();
  const platform::FormDescription& body = arrangement_.body;
  const GridLayout layout = LayOutGrid(body);
  const double perPixel = TwipsPerPixel(window_);
  const std::vector<int> columns = TrackPixels(layout.columnEdges, perPixel);
  const std::vector<int> rows = TrackPixels(layout.rowEdges, perPixel);
  // Past the last track: one row and one column of holders that keep every track at least at
  // its size on the form, so the form's spacing stays where the text fits.
  const int holderRow = static_cast<int>(rows.size());
  const int holderColumn = static_cast<int>(columns.size());
  for (int i = 0; i < holderColumn; ++i)
    gtk_grid_attach(GTK_GRID(grid), TrackHolder(columns[i], 0), i, holderRow, 1, 1);
  for (int i = 0; i < holderRow; ++i)
    gtk_grid_attach(GTK_GRID(grid), TrackHolder(0, rows[i]), holderColumn, i, 1, 1);

  const int scale = gtk_widget_get_scale_factor(window_);
  for (std::size_t i = 0; i < body.controls.size(); ++i) {
    const ControlDescription& control = *Described(body.controls[i].name);
    const bool link = std::find(arrangement_.links.begin(), arrangement_.links.end(), &control) !=
                      arrangement_.links.end();
    MadeControl made{nullptr, nullptr};
    if (link) {
      made.widget = made.shown = MakeLink(control);
      // A click on the address leaves the focus where it was, so Enter stays Ok's.
      gtk_widget_set_focus_on_click(made.widget, FALSE);
      // A click, or Enter or Space with the link focused; GDK reports each press of a double
      // click, and the link opens once for it, as the form's label does.
      ConnectClick(made.widget, "activate-link",
                   G_CALLBACK(+[](GtkLinkButton*, gpointer data) -> gboolean {
                     auto* c = static_cast<Click*>(data);
                     GdkEvent* event = gtk_get_current_event();
                     bool fires = true;
                     if (event && event->type == GDK_BUTTON_RELEASE)
                       fires = c->presses.Clicks(event->button.time, int(event->button.x_root),
                                                 int(event->button.y_root));
                     if (event) gdk_event_free(event);
                     if (fires) c->form->Fire(c->control);
                     return TRUE;  // never GTK's own opening
                   }),
                   control);
    } else if (control.kind == ControlKind::HorizontalScrollBar) {
      const ScaleEnds* ends = nullptr;
      for (const ScaleEnds& each : arrangement_.scales)
        if (each.scale == &control) ends = &each;
      made.widget = made.shown =
          MakeScale(control, ends ? ends->start : nullptr, ends ? ends->end : nullptr);
    } else {
      made = MakeControl(control, control.cursor.has_value(), scale);
      if (control.kind == ControlKind::PushButton) {
        ConnectClick(made.shown, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                       auto* c = static_cast<Click*>(data);
                       c->form->Fire(c->control);
                     }),
                     control);
      } else if (control.kind == ControlKind::Label && rules::AccessKey(control.text)) {
        // The access key of a label hands the focus on and clicks nothing.
        if (const ControlDescription* target = rules::LabelAccessTarget(form_, control))
          ConnectClick(made.shown, "mnemonic-activate",
                       G_CALLBACK(+[](GtkWidget*, gboolean, gpointer data) -> gboolean {
                         auto* c = static_cast<Click*>(data);
                         if (const Shown* reached = c->form->Find(c->control->name))
                           gtk_widget_grab_focus(reached->widget);
                         return TRUE;
                       }),
                       *target);
      }
    }
    const GridCell& cell = layout.cells[i];
    gtk_grid_attach(GTK_GRID(grid), made.widget, cell.column, cell.row, cell.columns, cell.rows);
    shown_.push_back({&control, made.shown, made.widget});
  }
  return grid;
}

// The mnemonic widgets, once every control exists, so the label tells what its key reaches.
void GtkForm::ConnectMnemonics() {
  for (const Shown& shown : shown_) {
    const ControlDescription& control = *shown.description;
    if (control.kind != ControlKind::Label || !rules::AccessKey(control.text)) continue;
    if (const ControlDescription* target = rules::LabelAccessTarget(form_, control))
      if (const Shown* reached = Find(target->name))
        gtk_label_set_mnemonic_widget(GTK_LABEL(shown.widget), reached->widget);
  }
}

const ControlDescription* GtkForm::Described(std::string_view name) const {
  for (const ControlDescription& control : form_.controls)
    if (control.name == name) return &control;
  return nullptr;
}

const GtkForm::Shown* GtkForm::Find(std::string_view name) const {
  for (const Shown& shown : shown_)
    if (shown.description->name == name) return &shown;
  return nullptr;
}

const ControlDescription* GtkForm::Focused() const {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  for (const Shown& shown : shown_)
    if (shown.widget == focus) return shown.description;
  return nullptr;
}

void GtkForm::Fire(const ControlDescription* control) {
  if (control == nullptr || unloaded_) return;
  auto handler = events_.clicks.find(control->name);
  if (handler != events_.clicks.end() && handler->second) handler->second(*this);
}

std::int16_t GtkForm::ScrollValue(std::string_view name) const {
  const Shown* shown = Find(name);
  if (shown == nullptr || shown->description->kind != ControlKind::HorizontalScrollBar) return 0;
  return ValueOf(gtk_range_get_adjustment(GTK_RANGE(shown->widget)));
}

void GtkForm::SetScrollValue(std::string_view name, std::int16_t value) {
  const Shown* shown = Find(name);
  if (shown == nullptr || shown->description->kind != ControlKind::HorizontalScrollBar) return;
  const platform::ScrollSettings& scroll = shown->description->scroll;
  gtk_adjustment_set_value(gtk_range_get_adjustment(GTK_RANGE(shown->widget)),
                           std::clamp(value, scroll.minimum, scroll.maximum));
}

void GtkForm::SaveFailed() {
  std::optional<std::string> why = platform::portable::CurrentRegistryStore().SaveRefusal();
  std::string text = why ? "The block size could not be saved: " + *why + "." : kSaveFailed;
  ShowMessageBox(GTK_WINDOW(window_), text, form_.caption);
}

// Tab follows the form's tab order, not the places on the screen; Esc clicks the cancel
// button; Enter and Space click by the form's rules here rather than through GTK's own
// activation, which a Wayland virtual keyboard's keys never reached; arrows on a button or the
// link move nothing, as each control is a group of its own. Alt with a letter and Alt+F4 are
// handled here too: a Wayland compositor binds no Alt+F4 (an X window manager does, and then this
// never sees it), and GTK's own access keys missed a virtual keyboard's Alt.
bool GtkForm::OnKey(const GdkEventKey& key) {
  if (key.state & GDK_MOD1_MASK) return OnAltKey(key);
  const ControlDescription* focused = Focused();
  const bool onLink = focused && std::find(arrangement_.links.begin(), arrangement_.links.end(),
                                           focused) != arrangement_.links.end();
  switch (key.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (const ControlDescription* target =
              onLink ? focused : rules::EnterTarget(form_, focused)) {
        Fire(target);
        return true;
      }
      return false;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (focused && (onLink || focused->kind == ControlKind::PushButton)) {
        Fire(focused);
        return true;
      }
      return false;
    case GDK_KEY_Escape:
      if (const ControlDescription* cancel = rules::ButtonWithRole(form_, ButtonRole::Cancel)) {
        Fire(cancel);
        return true;
      }
      return false;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab: {
      const bool forwards = key.keyval != GDK_KEY_ISO_Left_Tab && !(key.state & GDK_SHIFT_MASK);
      if (const ControlDescription* next =
              rules::NextInTabOrder(arrangement_.focusOrder, focused, forwards))
        if (const Shown* shown = Find(next->name)) gtk_widget_grab_focus(shown->widget);
      return true;
    }
    default:
      return IsArrow(key.keyval) && focused && focused->kind != ControlKind::HorizontalScrollBar;
  }
}

bool GtkForm::OnAltKey(const GdkEventKey& key) {
  if (key.keyval == GDK_KEY_F4) {
    Unload();  // as the close box: Cancel's unloading, nothing saved
    return true;
  }
  const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_lower(key.keyval));
  if (character == 0 || character > 0x7F) return false;
  const rules::AccessKeyTarget target = rules::AccessKeyTargetOf(form_, char(character));
  if (!target.control) return false;
  if (const Shown* reached = Find(target.control->name)) gtk_widget_grab_focus(reached->widget);
  if (target.clicks) Fire(target.control);
  return true;
}

gboolean GtkForm::KeyPressed(GtkWidget*, GdkEventKey* key, gpointer form) {
  return static_cast<GtkForm*>(form)->OnKey(*key);
}

// The close box, Alt+F4 and the window menu unload the form as Cancel would, saving nothing.
gboolean GtkForm::CloseRequested(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkForm*>(data)->Unload();
  return TRUE;
}

}  // namespace gtk_toolkit
