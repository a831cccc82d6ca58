/*
 * Sorts a form's controls into the groups a dialog is built from. A first pass collects action
 * buttons, scales with their end labels, and links; a second copies what remains into the body.
 * The actions, scales and links point into the caller's form, so that form must outlive the result
 * and its control list must not change meanwhile.
 */
#include "platform/portable/backends/toolkit/gtk/arrangement.h"

#include <algorithm>

#include "common/dialog_rules.h"

namespace gtk_toolkit {
namespace {

using platform::ButtonRole;
using platform::ControlDescription;
using platform::ControlKind;

// Boxes that merely touch do not share a row: one from 10 to 20 and one from 20 to 30 fail the
// test.
bool SharesRow(const ControlDescription& a, const ControlDescription& b) {
  return a.top < b.top + b.height && b.top < a.top + a.height;
}

// A plain label on the scroll bar's row, the nearest one on that side.
const ControlDescription* EndLabel(const platform::FormDescription& form,
                                   const ControlDescription& bar, bool before,
                                   const std::function<bool(const std::string&)>& clickable) {
  const ControlDescription* nearest = nullptr;
  int gap = 0;
  for (const ControlDescription& control : form.controls) {
    if (control.kind != ControlKind::Label || !SharesRow(control, bar) ||
        dialog_rules::AccessKey(control.text) || clickable(control.name))
      continue;
    // With a bar at 100, a label at 40 that is 50 wide ends at 90, a distance of 10. A label that
    // overlaps the bar, or lies on its other side, comes out negative.
    const int distance =
        before ? bar.left - (control.left + control.width) : control.left - (bar.left + bar.width);
    if (distance < 0) continue;
    if (nearest == nullptr || distance < gap) nearest = &control, gap = distance;
  }
  return nearest;
}

int ActionRank(ButtonRole role) {
  return role == ButtonRole::Cancel ? 1 : role == ButtonRole::Default ? 2 : 0;
}

}  // namespace

Arrangement Arrange(const platform::FormDescription& form,
                    const std::function<bool(const std::string&)>& clickable) {
  Arrangement arranged;
  std::vector<const ControlDescription*> taken;
  for (const ControlDescription& control : form.controls) {
    if (control.kind == ControlKind::PushButton && control.role != ButtonRole::None)
      arranged.actions.push_back(&control);
    if (control.kind == ControlKind::HorizontalScrollBar) {
      ScaleEnds ends{&control, EndLabel(form, control, true, clickable),
                     EndLabel(form, control, false, clickable)};
      if (ends.start) taken.push_back(ends.start);
      if (ends.end) taken.push_back(ends.end);
      arranged.scales.push_back(ends);
    }
    if (control.kind == ControlKind::Label && clickable(control.name))
      arranged.links.push_back(&control);
  }
  // The sort must be stable so that buttons of equal rank keep the form's order.
  std::stable_sort(arranged.actions.begin(), arranged.actions.end(),
                   [](const ControlDescription* a, const ControlDescription* b) {
                     return ActionRank(a->role) < ActionRank(b->role);
                   });

  arranged.body = form;
  arranged.body.controls.clear();
  for (const ControlDescription& control : form.controls) {
    const bool action = std::find(arranged.actions.begin(), arranged.actions.end(), &control) !=
                        arranged.actions.end();
    // Controls are matched by address, so two with equal contents stay distinct. Links are not
    // removed here and keep their place in the body.
    if (action || std::find(taken.begin(), taken.end(), &control) != taken.end()) continue;
    ControlDescription placed = control;
    for (const ScaleEnds& ends : arranged.scales) {
      if (ends.scale != &control) continue;
      // A start label at 40 and an end label at 310 that is 30 wide give the scale left 40 and
      // width 300. A side without a label keeps the bar's own edge.
      const int left = ends.start ? ends.start->left : control.left;
      const int right = ends.end ? ends.end->left + ends.end->width : control.left + control.width;
      placed.left = left;
      placed.width = right - left;
    }
    arranged.body.controls.push_back(std::move(placed));
  }

  arranged.focusOrder = dialog_rules::TabOrder(form);
  arranged.focusOrder.insert(arranged.focusOrder.end(), arranged.links.begin(),
                             arranged.links.end());
  return arranged;
}

}  // namespace gtk_toolkit
