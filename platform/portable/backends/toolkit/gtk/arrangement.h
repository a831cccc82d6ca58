// How a form's controls take the places a GTK dialog has for them: the buttons with a role go to
// the action row along the bottom in GTK's order (the affirmative one last), a scroll bar takes
// the labels that stand at its two ends as the marks of a scale, a clickable label becomes a link
// that takes the focus after the controls of the tab order, and everything else stays on the grid
// of the form's own edges.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace gtk_toolkit {

struct ScaleEnds {
  const platform::ControlDescription* scale = nullptr;
  const platform::ControlDescription* start = nullptr;  // by the minimum, or null
  const platform::ControlDescription* end = nullptr;    // by the maximum, or null
};

struct Arrangement {
  // What stays on the grid, with each scale widened over its end labels.
  platform::FormDescription body;
  // Left to right: buttons without a role, then Cancel, then the default button.
  std::vector<const platform::ControlDescription*> actions;
  std::vector<ScaleEnds> scales;
  std::vector<const platform::ControlDescription*> links;
  // Where Tab goes: the form's tab order, then the links.
  std::vector<const platform::ControlDescription*> focusOrder;
};

// `clickable` says which labels have a click handler.
Arrangement Arrange(const platform::FormDescription& form,
                    const std::function<bool(const std::string&)>& clickable);

}  // namespace gtk_toolkit
