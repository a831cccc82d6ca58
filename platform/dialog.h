// A modal dialog described as data, shown by the platform's dialog toolkit, with the events that
// the dialog's own logic handles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform {

enum class ControlKind {
  Picture,              // shows an icon; never takes the focus
  Label,                // text; never takes the focus; "&X" marks an access key
  PushButton,           // takes the focus
  HorizontalScrollBar,  // takes the focus
  Frame,                // a group border; never takes the focus
};

enum class ButtonRole { None, Default, Cancel };
enum class TextAlignment { Left, Centre };

struct FontDescription {
  std::string name;
  double points = 8.25;
  int weight = 400;
  bool underline = false;
};

// Windows' meaning: arrows move by arrowStep, a click in the trough or a page key by pageStep.
struct ScrollSettings {
  std::int16_t minimum = 0;
  std::int16_t maximum = 100;
  std::int16_t arrowStep = 1;
  std::int16_t pageStep = 10;
  std::int16_t value = 0;
};

inline constexpr int kNoTabIndex = -1;

// Positions and sizes are in twips within the client area.
struct ControlDescription {
  std::string name;
  ControlKind kind = ControlKind::Label;
  std::string text;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int tabIndex = kNoTabIndex;
  ButtonRole role = ButtonRole::None;
  ScrollSettings scroll;                // scroll bars only
  std::optional<COLORREF> textColour;   // none: the dialog's default
  std::optional<FontDescription> font;  // none: the dialog's default
  TextAlignment alignment = TextAlignment::Left;
  bool autoSize = false;              // labels grow or shrink to their text
  std::optional<ResourceId> cursor;   // the program's cursor resource over this control
  std::optional<ResourceId> picture;  // the program's icon resource of a picture
};

struct FormDescription {
  std::string name;
  std::string caption;
  int clientWidth = 0;  // twips
  int clientHeight = 0;
  std::optional<ResourceId> icon;  // the program's icon resource for the window
  std::vector<ControlDescription> controls;
};

// What the dialog's logic may do with the form while it is shown.
class DialogForm {
 public:
  virtual ~DialogForm() = default;
  virtual std::int16_t ScrollValue(std::string_view control) const = 0;
  // A value outside the scroll bar's range is brought to its nearer end.
  virtual void SetScrollValue(std::string_view control, std::int16_t value) = 0;
  // Ends the modal show once the running handler returns.
  virtual void Unload() = 0;
  // The logic could not store what the user chose. A toolkit whose platform tells the user so
  // shows it before the handler goes on; by default nothing is shown, as the dialog then closes
  // as after a success.
  virtual void SaveFailed() {}
  virtual HWND Handle() const = 0;
};

using DialogHandler = std::function<void(DialogForm&)>;

// A close request from the title bar always unloads the form: no form handles it.
struct DialogEvents {
  DialogHandler load;                           // before the form becomes visible
  std::map<std::string, DialogHandler> clicks;  // by control name
};

// Shows the form modally, centred on the screen, and returns once it has been unloaded.
// Returns false when the form could not be shown at all.
bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner = HWND{});

}  // namespace platform
