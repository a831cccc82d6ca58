// The keyboard rules of a dialog, over its description alone, so that every toolkit that shows a
// form gives the focus, the tab order, access keys and the button roles the same meaning.
#pragma once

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

// A form's twips on a display of that many twips per pixel, to the nearest pixel.
int TwipsToPixels(int twips, double twipsPerPixel);

}  // namespace dialog_rules
