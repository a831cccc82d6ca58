// A form shown with GTK: a dialog window of the form's controls arranged as GTK's dialogs are
// (arrangement.h), with the dialog's keyboard rules, handled modally until the logic unloads it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/portable/backends/toolkit/gtk/arrangement.h"

namespace gtk_toolkit {

class GtkForm final : public platform::DialogForm {
 public:
  GtkForm(const platform::FormDescription& form, const platform::DialogEvents& events,
          platform::HWND handle);
  ~GtkForm() override;
  GtkForm(const GtkForm&) = delete;
  GtkForm& operator=(const GtkForm&) = delete;

  // Runs the load handler, shows the form (owned by `owner` when that is a window) and handles
  // it until it is unloaded.
  void Run(GtkWindow* owner);

  std::int16_t ScrollValue(std::string_view control) const override;
  void SetScrollValue(std::string_view control, std::int16_t value) override;
  void Unload() override { unloaded_ = true; }
  void SaveFailed() override;
  platform::HWND Handle() const override { return handle_; }

 private:
  struct Shown {
    const platform::ControlDescription* description;
    GtkWidget* widget;    // the control itself
    GtkWidget* attached;  // what the grid holds: the control, or its box
  };

  void Build();
  GtkWidget* BuildGrid();
  GtkWidget* BuildActions();
  void ConnectMnemonics();
  void ConnectClick(GtkWidget* widget, const char* signal, GCallback handler,
                    const platform::ControlDescription& control);
  const platform::ControlDescription* Described(std::string_view name) const;
  const Shown* Find(std::string_view name) const;
  const platform::ControlDescription* Focused() const;
  void Fire(const platform::ControlDescription* control);
  bool OnKey(const GdkEventKey& key);

  static gboolean KeyPressed(GtkWidget*, GdkEventKey* key, gpointer form);
  bool OnAltKey(const GdkEventKey& key);
  static gboolean CloseRequested(GtkWidget*, GdkEvent*, gpointer form);

  const platform::FormDescription& form_;
  const platform::DialogEvents& events_;
  platform::HWND handle_;
  GtkWidget* window_ = nullptr;
  std::vector<Shown> shown_;
  Arrangement arrangement_;
  bool unloaded_ = false;
};

// The window of the shown form with that handle, or null.
GtkWindow* WindowOf(platform::HWND handle);

}  // namespace gtk_toolkit
