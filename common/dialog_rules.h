// The keyboard rules of a dialog, over its description alone, so that every toolkit that shows a
// form gives the focus, the tab order, access keys and the button roles the same meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dialog.h"

namespace dialog_rules {

// Push buttons and scroll bars with a tab index; labels, pictures and frames never.
bool TakesFocus(const platform::ControlDescription& control);

// Every control in tab-index order, controls of equal index in the form's order.
std::vector<const platform::ControlDescription*> InTabIndexOrder(
    const platform::FormDescription& form);
// The controls that take the focus, in the order Tab visits them; the first has the focus when
// the form is shown.
std::vector<const platform::ControlDescription*> TabOrder(const platform::FormDescription& form);

// Where Tab (forwards) or Shift+Tab moves the focus from `from` within `order`, wrapping round;
// from a control outside the order: as from the first. Null when the order is empty.
const platform::ControlDescription* NextInTabOrder(
    const std::vector<const platform::ControlDescription*>& order,
    const platform::ControlDescription* from, bool forwards);

// The letter after a single '&', folded to lower case; none when the text has no access key.
std::optional<char> AccessKey(std::string_view text);
// Where an access key goes: a push button takes the focus and is clicked; a label hands the focus
// to the next control after it in tab-index order that takes it (the first one when none
// follows). A null control: the key does nothing.
struct AccessKeyTarget {
  const platform::ControlDescription* control = nullptr;
  bool clicks = false;
};
AccessKeyTarget AccessKeyTargetOf(const platform::FormDescription& form, char letter);
// Where a label's access key sends the focus; null when nothing takes it.
const platform::ControlDescription* LabelAccessTarget(const platform::FormDescription& form,
                                                      const platform::ControlDescription& label);

const platform::ControlDescription* ButtonWithRole(const platform::FormDescription& form,
                                                   platform::ButtonRole role);
// Enter clicks the push button that has the focus, otherwise the default button.
const platform::ControlDescription* EnterTarget(const platform::FormDescription& form,
                                                const platform::ControlDescription* focused);

// A label's Click fires once for a double click: a press that comes within the double-click
// time and distance of a press that fired is the double click's second half; the press after
// that starts afresh. Toolkits that report every press feed them all through this.
class LabelPresses {
 public:
  LabelPresses(std::uint32_t doubleClickMs, int doubleClickDistance)
      : doubleClickMs_(doubleClickMs), distance_(doubleClickDistance) {}
  // Whether this press (at its time in ms and its place in pixels) is a click.
  bool Clicks(std::uint32_t timeMs, int x, int y);

 private:
  std::uint32_t doubleClickMs_;
  int distance_;
  bool pairOpen_ = false;
  std::uint32_t lastMs_ = 0;
  int lastX_ = 0, lastY_ = 0;
};

// What a horizontal scroll bar is asked to do, in the words of Windows' scroll requests: a line
// (an arrow or arrow key) or a page (the trough or a page key) towards the minimum (Left) or the
// maximum (Right), to either end, or to where the thumb was dragged.
enum class ScrollRequest { LineLeft, LineRight, PageLeft, PageRight, Home, End, Thumb };
// Where a request moves a scroll bar from `value`: by the arrow or page step, to the minimum or
// the maximum, or to `thumb`; never outside the minimum and the maximum.
std::int16_t ScrolledValue(const platform::ScrollSettings& scroll, int value, ScrollRequest request,
                           int thumb = 0);

// A form's twips on a display of that many twips per pixel, to the nearest pixel.
int TwipsToPixels(int twips, double twipsPerPixel);

}  // namespace dialog_rules
