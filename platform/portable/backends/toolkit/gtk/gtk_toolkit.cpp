#include "platform/portable/backends/toolkit/gtk/gtk_toolkit.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/portable/backends/toolkit/gtk/gtk_form.h"
#include "platform/portable/backends/toolkit/gtk/message_box.h"
#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"

namespace gtk_toolkit {
namespace {

namespace portable = platform::portable;

constexpr std::uint32_t kShellSuccess = 42;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kFirstFormHandle = 0x6D000001;

class GtkToolkit final : public portable::Toolkit {
 public:
  bool ShowModal(const platform::FormDescription& form, const platform::DialogEvents& events,
                 platform::HWND owner) override {
    GtkForm shown(form, events, static_cast<platform::HWND>(nextHandle_++));
    shown.Run(WindowOf(owner));
    return true;
  }

 private:
  std::uint32_t nextHandle_ = kFirstFormHandle;
};

// The address as a URI: one with a scheme stays as it is, anything else is a file's path.
std::string UriOf(const std::string& file) {
  if (char* scheme = g_uri_parse_scheme(file.c_str())) {
    g_free(scheme);
    return file;
  }
  GFile* path = g_file_new_for_path(file.c_str());
  char* uri = g_file_get_uri(path);
  std::string result = uri ? uri : "";
  g_free(uri);
  g_object_unref(path);
  return result;
}

// The desktop's handler for the address, started by GIO with the address as one argument: no
// shell ever reads it.
std::uint32_t OpenWithHandler(const portable::ShellRequest& request) {
  const std::string uri = UriOf(request.file);
  if (uri.empty()) return kFileNotFound;
  GError* error = nullptr;
  gboolean opened =
      gtk_init_check(nullptr, nullptr)
          ? gtk_show_uri_on_window(WindowOf(request.owner), uri.c_str(), GDK_CURRENT_TIME, &error)
          : g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return opened ? kShellSuccess : kFileNotFound;
}

// The theme's focus ring is a faint dotted line; the dialog is driven from the keyboard as much
// as with the mouse, so the focused control gets a solid ring in the text's own colour, which the
// themes keep readable on their background. The scale's end texts are the block size's only
// explanation: they keep the text's full colour where themes dim them.
// A scale draws its focus around the trough, in the trough's own (dimmed) colour.
constexpr char kReadableLook[] =
    "button:focus, scale:focus {"
    " outline-style: solid; outline-width: 2px; outline-color: currentColor; }"
    "scale:focus trough {"
    " outline-style: solid; outline-width: 2px; outline-color: @theme_fg_color; }"
    "scale marks, scale mark { color: @theme_fg_color; }";

void LookReadable() {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kReadableLook, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

std::unique_ptr<portable::Toolkit> Open(std::string& whyNot) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = std::getenv("DISPLAY");
    whyNot = name && *name ? std::string("cannot open the display ") + name
                           : "no display (DISPLAY is not set)";
    return nullptr;
  }
  GiveRangesWindowsClicks();
  LookReadable();
  return std::make_unique<GtkToolkit>();
}

void ServeHost(portable::PosixHost& host) {
  host.SetMessageBoxPresenter(ShowMessageBoxOnDisplay);
  host.SetShellOpener(OpenWithHandler);
}

}  // namespace gtk_toolkit
