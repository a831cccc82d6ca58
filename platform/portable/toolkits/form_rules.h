// A dialog's keyboard rules over its form description, the same for every toolkit: which
// controls take the focus and in what order, access keys, and the default and cancel buttons.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace platform::portable::form_rules {

bool TakesFocus(const ControlDescription& control);

// The controls that take the focus, by tab index; the first has the focus when the form shows.
std::vector<const ControlDescription*> TabOrder(const FormDescription& form);

// Where Tab (forwards) or Shift+Tab moves the focus from `from` within `order`, wrapping round;
// from a control outside the order: as from the first. Null when the order is empty.
const ControlDescription* NextInTabOrder(const std::vector<const ControlDescription*>& order,
                                         const ControlDescription* from, bool forwards);

// The letter after a single '&', folded to lower case; none when the text has no access key.
std::optional<char> AccessKey(const std::string& text);

// Where a label's access key sends the focus: the next control after the label in tab-index
// order that can take it, else the first one. Null when nothing takes the focus.
const ControlDescription* AccessKeyTarget(const FormDescription& form,
                                          const ControlDescription& label);

// The push button with that role, or null.
const ControlDescription* WithRole(const FormDescription& form, ButtonRole role);

}  // namespace platform::portable::form_rules
