/*
 * Builds the description of the setup window as plain data and hands out one shared copy.
 * Description() calls Build() on its first use; Build() fills in the window's size, caption and
 * icon, then appends the controls one after another through Control(), which sets the fields they
 * have in common. What only some controls need, such as a role, a colour or a scroll range, is set
 * on the last control right after it is appended.
 */
#include "settings/frm_setup_form.h"

#include "platform/resource_ids.h"
#include "settings/block_counts.h"

namespace setup_form {
namespace {

using platform::ButtonRole;
using platform::ControlDescription;
using platform::ControlKind;

// A COLORREF is laid out as 0x00BBGGRR, so the blue byte stands above green and red.
constexpr platform::COLORREF kPureBlue = 0x00FF0000;

ControlDescription Control(const char* name, ControlKind kind, const char* text, int left, int top,
                           int width, int height, int tabIndex) {
  ControlDescription control;
  control.name = name;
  control.kind = kind;
  control.text = text;
  control.left = left;
  control.top = top;
  control.width = width;
  control.height = height;
  control.tabIndex = tabIndex;
  return control;
}

platform::FormDescription Build() {
  platform::FormDescription form;
  form.name = "frmSetup";
  form.caption = "Screen Tessary";
  form.clientWidth = 5985;
  form.clientHeight = 2415;
  form.icon = platform::kProgramIcon;

  auto& c = form.controls;
  c.push_back(
      Control("Image1", ControlKind::Picture, "", 225, 180, 480, 480, platform::kNoTabIndex));
  // back() is the control just appended, so settings like this must stay directly below their
  // push_back.
  c.back().picture = platform::kProgramIcon;

  c.push_back(
      Control("Label1", ControlKind::Label, "Screen Tessary v1.0b2", 855, 225, 1605, 195, 1));
  c.back().autoSize = true;
  c.push_back(Control("Label2", ControlKind::Label, "Copyright (c) 2026 Merrowin", 2520, 225, 2055,
                      195, 2));
  c.back().autoSize = true;

  c.push_back(Control("cmdOk", ControlKind::PushButton, "Ok", 4680, 180, 1005, 345, 0));
  c.back().role = ButtonRole::Default;
  c.push_back(Control("cmdCancel", ControlKind::PushButton, "Cancel", 4680, 585, 1005, 345, 6));
  c.back().role = ButtonRole::Cancel;

  c.push_back(Control("Label3", ControlKind::Label, "&Block size", 855, 630, 735, 195, 5));
  c.push_back(Control("Label4", ControlKind::Label, "Large", 1890, 630, 420, 195, 8));
  c.push_back(Control("hscrBlocks", ControlKind::HorizontalScrollBar, "", 2475, 585, 1140, 285, 7));
  // Fewer columns make larger blocks, so the low end of the bar is the one beside "Large" and the
  // high end the one beside "Small".
  c.back().scroll = {settings::kFewestChosenColumns, settings::kMostChosenColumns, 1, 8,
                     static_cast<std::int16_t>(settings::kDefaultColumns)};
  c.push_back(Control("Label5", ControlKind::Label, "Small", 3780, 630, 375, 195, 9));

  c.push_back(Control("Frame1", ControlKind::Frame, "", 405, 1665, 5235, 150, 4));

  c.push_back(Control("lblURL", ControlKind::Label, kHomePage, 1470, 1980, 3105, 195, 3));
  c.back().textColour = kPureBlue;
  c.back().font = platform::FontDescription{"MS Sans Serif", 8.25, 400, true};
  c.back().alignment = platform::TextAlignment::Centre;
  c.back().autoSize = true;
  c.back().cursor = platform::kHandCursor;
  return form;
}

}  // namespace

const platform::FormDescription& Description() {
  static const platform::FormDescription form = Build();
  return form;
}

}  // namespace setup_form
