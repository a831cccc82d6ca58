/*
 * Answers a toolkit's questions about a form from its description: which control the focus goes to
 * next, what an access key or Enter acts on, whether a press on a label counts, and where a scroll
 * bar lands. The focus rules build on each other: TabOrder filters InTabIndexOrder by TakesFocus,
 * and a label's access key searches TabOrder. The lists and results point into the form's own
 * controls, so the form must outlive them and its control list must not change meanwhile. Only
 * LabelPresses keeps state between calls.
 */
#include "common/dialog_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace dialog_rules {

using platform::ButtonRole;
using platform::ControlDescription;
using platform::ControlKind;
using platform::FormDescription;

bool TakesFocus(const ControlDescription& control) {
  return (control.kind == ControlKind::PushButton ||
          control.kind == ControlKind::HorizontalScrollBar) &&
         control.tabIndex != platform::kNoTabIndex;
}

std::vector<const ControlDescription*> InTabIndexOrder(const FormDescription& form) {
  std::vector<const ControlDescription*> ordered;
  for (const ControlDescription& control : form.controls) ordered.push_back(&control);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
  return ordered;
}

std::vector<const ControlDescription*> TabOrder(const FormDescription& form) {
  std::vector<const ControlDescription*> order = InTabIndexOrder(form);
  std::erase_if(order, [](auto* control) { return !TakesFocus(*control); });
  return order;
}

const ControlDescription* NextInTabOrder(const std::vector<const ControlDescription*>& order,
                                         const ControlDescription* from, bool forwards) {
  if (order.empty()) return nullptr;
  auto at = std::find(order.begin(), order.end(), from);
  // A control that is not found counts as index 0, so Tab from it goes to the second control and
  // Shift+Tab to the last.
  std::size_t index = at == order.end() ? 0 : std::size_t(at - order.begin());
  std::size_t count = order.size();
  // Going back adds count - 1 instead of subtracting 1, since the index is unsigned: from 0 of 3,
  // (0 + 2) % 3 gives 2.
  return order[(index + (forwards ? 1 : count - 1)) % count];
}

std::optional<char> AccessKey(std::string_view text) {
  // Stops one short of the end, so a final '&' marks nothing and text[i + 1] is always in range.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A doubled '&' is a literal one; both are skipped, so "Save && E&xit" gives 'x'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return std::nullopt;
}

AccessKeyTarget AccessKeyTargetOf(const FormDescription& form, char letter) {
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  for (const ControlDescription& control : form.controls) {
    // The first control in the form's order with this letter decides, even when it is neither a
    // button nor a label and the key then does nothing. A text without an access key is an empty
    // optional, which equals no letter.
    if (AccessKey(control.text) != letter) continue;
    if (control.kind == ControlKind::PushButton) return {&control, true};
    if (control.kind != ControlKind::Label) return {};
    return {LabelAccessTarget(form, control), false};
  }
  return {};
}

const ControlDescription* LabelAccessTarget(const FormDescription& form,
                                            const ControlDescription& label) {
  std::vector<const ControlDescription*> order = TabOrder(form);
  if (order.empty()) return nullptr;
  // With tab indexes 1, 4 and 6 in the order, a label at 4 leads to 6, and one at 7 goes round to
  // 1.
  for (const ControlDescription* candidate : order)
    if (candidate->tabIndex > label.tabIndex) return candidate;
  return order.front();
}

const ControlDescription* ButtonWithRole(const FormDescription& form, ButtonRole role) {
  for (const ControlDescription& control : form.controls)
    if (control.kind == ControlKind::PushButton && control.role == role) return &control;
  return nullptr;
}

const ControlDescription* EnterTarget(const FormDescription& form,
                                      const ControlDescription* focused) {
  if (focused && focused->kind == ControlKind::PushButton) return focused;
  return ButtonWithRole(form, ButtonRole::Default);
}

bool LabelPresses::Clicks(std::uint32_t timeMs, int x, int y) {
  // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms. A press exactly at the time or distance limit still belongs to the pair.
  const bool secondHalf = pairOpen_ && timeMs - lastMs_ <= doubleClickMs_ &&
                          std::abs(x - lastX_) <= distance_ && std::abs(y - lastY_) <= distance_;
  if (secondHalf) {
    // Closing the pair makes a third quick press count as a new click.
    pairOpen_ = false;
    return false;
  }
  pairOpen_ = true;
  lastMs_ = timeMs;
  lastX_ = x;
  lastY_ = y;
  return true;
}

namespace {

int Target(const platform::ScrollSettings& scroll, int value, ScrollRequest request, int thumb) {
  switch (request) {
    case ScrollRequest::LineLeft:
      return value - scroll.arrowStep;
    case ScrollRequest::LineRight:
      return value + scroll.arrowStep;
    case ScrollRequest::PageLeft:
      return value - scroll.pageStep;
    case ScrollRequest::PageRight:
      return value + scroll.pageStep;
    case ScrollRequest::Home:
      return scroll.minimum;
    case ScrollRequest::End:
      return scroll.maximum;
    case ScrollRequest::Thumb:
      return thumb;
  }
  return value;
}

}  // namespace

std::int16_t ScrolledValue(const platform::ScrollSettings& scroll, int value, ScrollRequest request,
                           int thumb) {
  const int target = Target(scroll, value, request, thumb);
  // Clamped as an int before it is narrowed, so a step past the 16-bit range cannot wrap to the
  // other end. The minimum must not exceed the maximum, as std::clamp requires.
  return static_cast<std::int16_t>(std::clamp(target, int{scroll.minimum}, int{scroll.maximum}));
}

int TwipsToPixels(int twips, double twipsPerPixel) {
  return static_cast<int>(std::nearbyint(twips / twipsPerPixel));
}

}  // namespace dialog_rules
