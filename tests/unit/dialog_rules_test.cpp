#include "common/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/frm_setup_form.h"

namespace {

using platform::ControlDescription;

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
  EXPECT_EQ(dialog_rules::EnterTarget(form, nullptr)->name, "cmdOk");
}

TEST(DialogRules, AccessKeysButtonsAndEnter) {
  platform::FormDescription form;
  form.controls = {Control("go", platform::ControlKind::PushButton, "&Go", 2),
                   Control("stop", platform::ControlKind::PushButton, "Stop", 1),
                   Control("last", platform::ControlKind::Label, "&Last", 9),
                   Control("amp", platform::ControlKind::Label, "A && B &x", 0)};
  form.controls[1].role = platform::ButtonRole::Cancel;
  EXPECT_EQ(Names(dialog_rules::TabOrder(form)), (std::vector<std::string>{"stop", "go"}));
  dialog_rules::AccessKeyTarget go = dialog_rules::AccessKeyTargetOf(form, 'g');
  EXPECT_EQ(go.control, &form.controls[0]);
  EXPECT_TRUE(go.clicks) << "a button's own access key clicks it";
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, 'L').control, &form.controls[1])
      << "none follows the label: back to the first";
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, 'x').control, &form.controls[1]);
  EXPECT_EQ(dialog_rules::AccessKeyTargetOf(form, ' ').control, nullptr) << "&& is no access key";
  EXPECT_EQ(dialog_rules::EnterTarget(form, &form.controls[1]), &form.controls[1]);
  EXPECT_EQ(dialog_rules::EnterTarget(form, &form.controls[2]), nullptr) << "no default button";
}

TEST(DialogRules, TwipsBecomeTheNearestPixel) {
  EXPECT_EQ(dialog_rules::TwipsToPixels(5985, 15.0), 399);
  EXPECT_EQ(dialog_rules::TwipsToPixels(2415, 12.0), 201);  // 201.25
  EXPECT_EQ(dialog_rules::TwipsToPixels(225, 10.0), 22);    // 22.5: to even
  EXPECT_EQ(dialog_rules::TwipsToPixels(195, 10.0), 20);    // 19.5: to even
}

}  // namespace
