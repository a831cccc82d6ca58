/*
 * Answers keyboard questions from a form's control list, scanning it afresh on each call and
 * keeping no state. One filter decides which controls count, and the sorted list built from it
 * serves both Tab movement and label access keys. The pointers handed out lead into the form's own
 * controls, so they hold only while that list stays alive and unchanged.
 */
#include "platform/portable/toolkits/form_rules.h"

#include <algorithm>
#include <cctype>

namespace platform::portable::form_rules {

bool TakesFocus(const ControlDescription& control) {
  return (control.kind == ControlKind::PushButton ||
          control.kind == ControlKind::HorizontalScrollBar) &&
         control.tabIndex != kNoTabIndex;
}

std::vector<const ControlDescription*> TabOrder(const FormDescription& form) {
  std::vector<const ControlDescription*> order;
  for (const auto& control : form.controls)
    if (TakesFocus(control)) order.push_back(&control);
  // Stable, so controls that share a tab index keep their order in the form.
  std::stable_sort(order.begin(), order.end(),
                   [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
  return order;
}

const ControlDescription* NextInTabOrder(const std::vector<const ControlDescription*>& order,
                                         const ControlDescription* from, bool forwards) {
  if (order.empty()) return nullptr;
  auto at = std::find(order.begin(), order.end(), from);
  // An unknown control counts as index 0: of three controls, forwards gives index 1, and backwards
  // gives (0 + 2) % 3 = 2.
  std::size_t index = at == order.end() ? 0 : std::size_t(at - order.begin());
  std::size_t count = order.size();
  return order[(index + (forwards ? 1 : count - 1)) % count];
}

std::optional<char> AccessKey(const std::string& text) {
  // Stopping one short keeps a final '&' from reading past the text. "A&&B&C" skips the doubled
  // pair and gives 'c'.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return std::nullopt;
}

const ControlDescription* AccessKeyTarget(const FormDescription& form,
                                          const ControlDescription& label) {
  auto order = TabOrder(form);
  if (order.empty()) return nullptr;
  for (auto* candidate : order)
    if (candidate->tabIndex > label.tabIndex) return candidate;
  return order.front();
}

const ControlDescription* WithRole(const FormDescription& form, ButtonRole role) {
  // Tab indexes play no part: a button that cannot take the focus is still found.
  for (const auto& control : form.controls)
    if (control.kind == ControlKind::PushButton && control.role == role) return &control;
  return nullptr;
}

}  // namespace platform::portable::form_rules
