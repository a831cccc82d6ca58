/*
 * Pins down the dialog behaviour that the portable code has to work out for itself: focus order,
 * access keys, Enter, unit conversion, label clicks and scrolling. The form rules take a
 * FormDescription and answer with pointers to its controls, so the form has to outlive the
 * answers. Label clicks are the one rule with memory, kept in a LabelPresses object; the scroll
 * rule gets the current value passed in with each request.
 */
#include "common/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/frm_setup_form.h"

namespace {

using platform::ControlDescription;

// Reads through the pointers at once and copies the names, so the result stays valid without the
// form.
std::vector<std::string> Names(const std::vector<const ControlDescription*>& controls) {
  std::vector<std::string> names;
  for (const ControlDescription* control : controls) names.push_back(control->name);
  return names;
}

ControlDescription Control(std::string name, platform::ControlKind kind, std::string text,
                           int tabIndex) {
  ControlDescription control;
  control.name = std::move(name);
  control.kind = kind;
  control.text = std::move(text);
  control.tabIndex = tabIndex;
  return control;
}

TEST(DialogRules, TheSetupFormsFocusOrderAndAccessKey) {
  const platform::FormDescription form = setup_form::Description();
  EXPECT_EQ(Names(dialog_rules::TabOrder(form)),
            (std::vector<std::string>{"cmdOk", "cmdCancel", "hscrBlocks"}));
  dialog_rules::AccessKeyTarget alt = dialog_rules::AccessKeyTargetOf(form, 'B');
  ASSERT_NE(alt.control, nullptr);
  EXPECT_EQ(alt.control->name, "cmdCancel") << "the next that takes the focus after tab index 5";
  EXPECT_FALSE(alt.clicks);
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, 'q').control, nullptr);
  // With no control focused, Enter goes to the form's default button.
  EXPECT_EQ(dialog_rules::EnterTarget(form, nullptr)->name, "cmdOk");
}

TEST(DialogRules, AccessKeysButtonsAndEnter) {
  platform::FormDescription form;
  // Tab indexes deliberately differ from the order in the list: stop has 1 and go has 2, so a
  // result in list order would fail. The labels' indexes, 9 and 0, lie outside the buttons' and
  // decide where their access keys lead.
  form.controls = {Control("go", platform::ControlKind::PushButton, "&Go", 2),
                   Control("stop", platform::ControlKind::PushButton, "Stop", 1),
                   Control("last", platform::ControlKind::Label, "&Last", 9),
                   Control("amp", platform::ControlKind::Label, "A && B &x", 0)};
  form.controls[1].role = platform::ButtonRole::Cancel;
  EXPECT_EQ(Names(dialog_rules::TabOrder(form)), (std::vector<std::string>{"stop", "go"}));
  dialog_rules::AccessKeyTarget go = dialog_rules::AccessKeyTargetOf(form, 'g');
  // Compares addresses, not names: the target must be the form's own control and no copy. The
  // small g also finds the capital in "&Go".
  EXPECT_EQ(go.control, &form.controls[0]);
  EXPECT_TRUE(go.clicks) << "a button's own access key clicks it";
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, 'L').control, &form.controls[1])
      << "none follows the label: back to the first";
  // The label amp has tab index 0, so the next control that takes the focus is stop, with 1. Its
  // && is a literal ampersand, and the key is the x after the single one.
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, 'x').control, &form.controls[1]);
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, ' ').control, nullptr) << "&& is no access key";
  // A focused button takes Enter itself, here even one with the Cancel role.
  EXPECT_EQ(dialog_rules::EnterTarget(form, &form.controls[1]), &form.controls[1]);
  EXPECT_EQ(dialog_rules::EnterTarget(form, &form.controls[2]), nullptr) << "no default button";
}

TEST(DialogRules, TwipsBecomeTheNearestPixel) {
  EXPECT_EQ(dialog_rules::TwipsToPixels(5985, 15.0), 399);
  EXPECT_EQ(dialog_rules::TwipsToPixels(2415, 12.0), 201);  // 201.25
  EXPECT_EQ(dialog_rules::TwipsToPixels(225, 10.0), 22);    // 22.5: to even
  EXPECT_EQ(dialog_rules::TwipsToPixels(195, 10.0), 20);    // 19.5: to even
}

TEST(DialogRules, ALabelClicksOnceForADoubleClick) {
  dialog_rules::LabelPresses presses(400, 4);
  struct Press {
    std::uint32_t ms;
    int x, y;
    bool clicks;
  } sequence[] = {
      {1000, 10, 10, true},   // a first press
      {1200, 11, 12, false},  // its double click's second half
      {1300, 11, 12, true},   // a third press starts afresh
      {1800, 11, 12, true},   // later than the double-click time
      {1900, 30, 12, true},   // soon, but too far away
      {2000, 30, 12, false},
  };
  // Order matters, because one object sees all the rows and judges each against what came before.
  // The press at 1300 is only 100 ms after the one at 1200 and on the same spot, yet it clicks,
  // since a swallowed press does not start a new pair.
  for (const Press& p : sequence) EXPECT_EQ(presses.Clicks(p.ms, p.x, p.y), p.clicks) << p.ms;
}

TEST(DialogRules, ScrollRequestsMoveByTheirStepsWithinTheRange) {
  // The setup form's bar: 3 to 40, arrows by 1, pages by 8.
  platform::ScrollSettings bar;
  bar.minimum = 3;
  bar.maximum = 40;
  bar.arrowStep = 1;
  bar.pageStep = 8;
  using dialog_rules::ScrollRequest;
  // The thumb position counts only for Thumb requests. Results are held to 3..40: a page left from
  // 9 would be 1 and gives 3, a page right from 39 would be 47 and gives 40. A start outside the
  // range is pulled in too: 77 less 1 is 76, which gives 40.
  struct Case {
    int from;
    ScrollRequest request;
    int thumb;
    std::int16_t to;
  } cases[] = {
      {9, ScrollRequest::LineLeft, 0, 8},    {9, ScrollRequest::LineRight, 0, 10},
      {9, ScrollRequest::PageLeft, 0, 3},    {20, ScrollRequest::PageLeft, 0, 12},
      {9, ScrollRequest::PageRight, 0, 17},  {9, ScrollRequest::Home, 0, 3},
      {9, ScrollRequest::End, 0, 40},        {9, ScrollRequest::Thumb, 25, 25},
      {3, ScrollRequest::LineLeft, 0, 3},    {40, ScrollRequest::LineRight, 0, 40},
      {39, ScrollRequest::PageRight, 0, 40}, {9, ScrollRequest::Thumb, 99, 40},
      {9, ScrollRequest::Thumb, -5, 3},      {77, ScrollRequest::LineLeft, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " request " + std::to_string(int(c.request)));
    EXPECT_EQ(dialog_rules::ScrolledValue(bar, c.from, c.request, c.thumb), c.to);
  }
  bar.maximum = 32767;
  bar.arrowStep = 32767;
  // 32767 + 32767 is 65534, which in 16 bits would read as -2 and end at the minimum, 3.
  EXPECT_EQ(dialog_rules::ScrolledValue(bar, 32767, ScrollRequest::LineRight), 32767)
      << "a step past the 16-bit range stops at the maximum instead of wrapping round";
}

}  // namespace
