// What the GTK toolkit adds to the dialog's rules that the scripted toolkit cannot show: the
// places a GTK dialog gives the controls, the grid that keeps the form's arrangement, the scroll
// bar's Windows meaning, readable link colours, access-key texts and the pictures drawn from the
// program's pixel maps. None of it needs a display.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/backends/toolkit/gtk/arrangement.h"
#include "platform/portable/backends/toolkit/gtk/controls.h"
#include "platform/portable/backends/toolkit/gtk/grid_layout.h"
#include "platform/portable/backends/toolkit/gtk/pictures.h"
#include "platform/portable/backends/toolkit/gtk/readable_colour.h"
#include "platform/portable/backends/toolkit/gtk/scroll_bar.h"
#include "settings/frm_setup_form.h"

namespace {

using gtk_toolkit::GridCell;

// Checks the toolkit's plain functions on the setup form's description and on small made-up
// inputs, without opening a window. Many expected names and numbers come from that description, so
// a change to the form has to be followed here. Apart, Names, BlockSizeBar and PixelOf turn
// results into values that compare directly. Apart takes a start and a length on one axis, and
// ranges that only touch count as apart: 0 to 5 and 5 to 8 do not overlap.
bool Apart(int start, int length, int otherStart, int otherLength) {
  return start + length <= otherStart || otherStart + otherLength <= start;
}

// Compares controls by name and keeps their order, so a failed check prints readable lists instead
// of pointers.
std::vector<std::string> Names(const std::vector<const platform::ControlDescription*>& controls) {
  std::vector<std::string> names;
  for (const auto* control : controls) names.push_back(control->name);
  return names;
}

TEST(GtkArrangement, ButtonsGoToTheBottomScaleTakesItsEndLabelsAndTheLinkTakesTheFocusLast) {
  const auto& form = setup_form::Description();
  // The function passed in tells which controls have a click handler; here only lblURL does, which
  // makes it a link.
  const auto arranged =
      gtk_toolkit::Arrange(form, [](const std::string& name) { return name == "lblURL"; });
  // The buttons are listed with Cancel first, while the focus order below starts with cmdOk: the
  // two orders are independent.
  EXPECT_EQ(Names(arranged.actions), (std::vector<std::string>{"cmdCancel", "cmdOk"}));
  // An ASSERT, because the next line indexes the list; the same goes for the end labels, which are
  // read through pointers.
  ASSERT_EQ(arranged.scales.size(), 1u);
  const auto& ends = arranged.scales[0];
  ASSERT_TRUE(ends.start && ends.end);
  EXPECT_EQ(ends.start->text, "Large");
  EXPECT_EQ(ends.end->text, "Small");
  EXPECT_EQ(Names(arranged.links), (std::vector<std::string>{"lblURL"}));
  EXPECT_EQ(Names(arranged.focusOrder),
            (std::vector<std::string>{"cmdOk", "cmdCancel", "hscrBlocks", "lblURL"}));

  // The body holds its own copies of the controls, so the scale's place can differ from the one in
  // the form's description.
  std::vector<std::string> body;
  for (const auto& control : arranged.body.controls) {
    body.push_back(control.name);
    if (control.name == "hscrBlocks") {
      EXPECT_EQ(control.left, ends.start->left) << "the scale spans its end labels";
      // The right edge of the scale must meet the right edge of the end label, not its left.
      EXPECT_EQ(control.left + control.width, ends.end->left + ends.end->width);
    }
  }
  // The two buttons are gone from the body, while the scale and the link keep their places among
  // the other controls.
  EXPECT_EQ(body, (std::vector<std::string>{"Image1", "Label1", "Label2", "Label3", "hscrBlocks",
                                            "Frame1", "lblURL"}));
}

TEST(GtkArrangement, WithoutAClickHandlerTheAddressStaysALabelAndLeavesTheTabOrder) {
  // No control has a click handler here, so lblURL has nothing to activate and must not be a stop
  // for the Tab key.
  const auto arranged =
      gtk_toolkit::Arrange(setup_form::Description(), [](const std::string&) { return false; });
  EXPECT_TRUE(arranged.links.empty());
  EXPECT_EQ(Names(arranged.focusOrder),
            (std::vector<std::string>{"cmdOk", "cmdCancel", "hscrBlocks"}));
}

TEST(GtkReadableColour, AFaintLinkTakesTheLeastOfTheTextColourThatMakesItReadable) {
  const gtk_toolkit::Colour light{0.965, 0.961, 0.957}, dark{0.208, 0.208, 0.208};
  const gtk_toolkit::Colour black{0.18, 0.204, 0.212}, white{0.933, 0.933, 0.925};
  const gtk_toolkit::Colour lightLink{0.106, 0.416, 0.796}, darkLink{0.208, 0.518, 0.894};
  // Adwaita's own link is readable on its background and stays exactly as it is.
  const auto kept = gtk_toolkit::ReadableOn(lightLink, light, black);
  // Compared exactly, because a colour that is readable already must come back untouched, not
  // mixed with a share of zero that could round.
  EXPECT_EQ(kept.red, lightLink.red);
  EXPECT_EQ(kept.blue, lightLink.blue);
  // Adwaita-dark's is 3.3:1: mixed towards the white text just past 4.5:1, still blue.
  EXPECT_LT(gtk_toolkit::Contrast(darkLink, dark), 4.5);
  const auto mixed = gtk_toolkit::ReadableOn(darkLink, dark, white);
  EXPECT_GE(gtk_toolkit::Contrast(mixed, dark), 4.5);
  // The upper bound catches a mix that jumps straight to the text colour, which would pass the
  // check for 4.5 as well.
  EXPECT_LT(gtk_toolkit::Contrast(mixed, dark), 5.5) << "more of the text than it needed";
  // The link's own gap between blue and red is 0.894 - 0.208 = 0.686 and the text's is about zero,
  // so the gap shrinks as more text colour is mixed in.
  EXPECT_GT(mixed.blue - mixed.red, 0.1) << "no longer a link colour";
  // A background that nothing reads on gives the theme's text colour itself.
  const auto grey = gtk_toolkit::ReadableOn(darkLink, {0.5, 0.5, 0.5}, {0.55, 0.55, 0.55});
  EXPECT_EQ(grey.red, 0.55);
}

TEST(GtkGrid, ControlsApartOnTheFormAreApartAndInTheSameOrderOnTheGrid) {
  const auto& form = setup_form::Description();
  const auto layout = gtk_toolkit::LayOutGrid(form);
  // Cell number i belongs to control number i, which the loops below rely on.
  ASSERT_EQ(layout.cells.size(), form.controls.size());
  for (std::size_t a = 0; a < form.controls.size(); ++a) {
    // Runs over ordered pairs, so each pair is seen both ways round and the one-sided checks below
    // cover left and right, above and below.
    for (std::size_t b = 0; b < form.controls.size(); ++b) {
      if (a == b) continue;
      const auto& ca = form.controls[a];
      const auto& cb = form.controls[b];
      const GridCell& ga = layout.cells[a];
      const GridCell& gb = layout.cells[b];
      SCOPED_TRACE(ca.name + " and " + cb.name);
      // Touching edges count as apart, so neighbours on the form may share a grid line but no
      // track.
      if (ca.left + ca.width <= cb.left) {
        EXPECT_LE(ga.column + ga.columns, gb.column);
      }
      if (ca.top + ca.height <= cb.top) {
        EXPECT_LE(ga.row + ga.rows, gb.row);
      }
      const bool apartOnForm = Apart(ca.left, ca.width, cb.left, cb.width) ||
                               Apart(ca.top, ca.height, cb.top, cb.height);
      const bool apartOnGrid = Apart(ga.column, ga.columns, gb.column, gb.columns) ||
                               Apart(ga.row, ga.rows, gb.row, gb.rows);
      // Holds in both directions: controls that overlap on the form must also share a cell on the
      // grid, and the others must not.
      EXPECT_EQ(apartOnGrid, apartOnForm);
    }
  }
}

TEST(GtkGrid, TracksAddUpToTheClientAreaInPixels) {
  const auto& form = setup_form::Description();
  const auto layout = gtk_toolkit::LayOutGrid(form);
  // Form units are twips, 1440 to the inch, so 15 per pixel is 96 dots per inch, 12 is 120 and 7.5
  // is 192.
  for (double perPixel : {15.0, 12.0, 7.5}) {
    SCOPED_TRACE(perPixel);
    auto columns = gtk_toolkit::TrackPixels(layout.columnEdges, perPixel);
    auto rows = gtk_toolkit::TrackPixels(layout.rowEdges, perPixel);
    // Each track is the difference of two rounded edges, so the sum collapses to the last edge
    // minus the first, and rounding errors cannot add up.
    EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0),
              static_cast<int>(std::nearbyint(form.clientWidth / perPixel)));
    EXPECT_EQ(std::accumulate(rows.begin(), rows.end(), 0),
              static_cast<int>(std::nearbyint(form.clientHeight / perPixel)));
  }
  // At 96 dots per inch the setup dialog's client area is 399 x 161.
  auto columns = gtk_toolkit::TrackPixels(layout.columnEdges, 15.0);
  EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0), 399);
}

TEST(GtkGrid, EdgesRoundToWholePixelsOneByOne) {
  // The edges fall at 0, 0.47, 0.53, 1 and 2 pixels and round to 0, 0, 1, 1 and 2, which gives
  // tracks of 0, 1, 0 and 1. Rounding the lengths 7, 1, 7 and 15 instead would give 0, 0, 0 and 1,
  // a pixel short.
  EXPECT_EQ(gtk_toolkit::TrackPixels({0, 7, 8, 15, 30}, 15.0), (std::vector<int>{0, 1, 0, 1}));
}

TEST(GtkGrid, AControlWithoutSizeAndOneOutsideTheClientAreaStillGetACell) {
  platform::FormDescription form;
  form.clientWidth = 100;
  form.clientHeight = 100;
  platform::ControlDescription empty;
  empty.left = 50;
  empty.top = 50;
  platform::ControlDescription beyond;
  beyond.left = 90;
  beyond.top = 0;
  beyond.width = 30;
  beyond.height = 10;
  form.controls = {empty, beyond};
  const auto layout = gtk_toolkit::LayOutGrid(form);
  // Both sides of the client area are edges, as are both sides of each control. The empty
  // control's two sides fall together at 50, and the other one ends at 90 + 30 = 120, past the
  // client width of 100.
  EXPECT_EQ(layout.columnEdges, (std::vector<int>{0, 50, 90, 100, 120}));
  EXPECT_EQ(layout.cells[0].column, 1);
  // Its sides are one and the same edge, which would span no track; it gets the one from 50 to 90.
  EXPECT_EQ(layout.cells[0].columns, 1);
  EXPECT_EQ(layout.cells[1].column, 2);
  // Covers the tracks 90 to 100 and 100 to 120, since the client area's edge cuts it in two.
  EXPECT_EQ(layout.cells[1].columns, 2);
}

// Returns a copy, so a test may change the settings without touching the form's description.
platform::ScrollSettings BlockSizeBar() {
  for (const auto& control : setup_form::Description().controls)
    if (control.name == "hscrBlocks") return control.scroll;
  // ASSERT macros need a function that returns void; this one marks the test failed and goes on
  // with default settings.
  ADD_FAILURE() << "no scroll bar";
  return {};
}

TEST(GtkScrollBar, AdjustmentRunsFromMinimumToMaximumWithTheFormsSteps) {
  GtkAdjustment* adjustment = gtk_toolkit::NewAdjustment(BlockSizeBar());
  // A new adjustment has a floating reference. Sinking it makes the test the owner, so the unref
  // at the end frees it.
  g_object_ref_sink(adjustment);
  EXPECT_EQ(gtk_adjustment_get_lower(adjustment), 3);
  EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 40);
  // GTK holds the value to the upper end less the page size; a page size of 8 would stop the thumb
  // at 32.
  EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), 0) << "the thumb reaches the maximum";
  EXPECT_EQ(gtk_adjustment_get_step_increment(adjustment), 1);
  EXPECT_EQ(gtk_adjustment_get_page_increment(adjustment), 8);
  EXPECT_EQ(gtk_toolkit::ValueOf(adjustment), 9);
  gtk_adjustment_set_value(adjustment, 40);
  EXPECT_EQ(gtk_toolkit::ValueOf(adjustment), 40);
  // Past the upper end, so the adjustment holds it at 40.
  gtk_adjustment_set_value(adjustment, 99);
  EXPECT_EQ(gtk_toolkit::ValueOf(adjustment), 40);
  gtk_adjustment_set_value(adjustment, 9.6);
  EXPECT_EQ(gtk_toolkit::ValueOf(adjustment), 10) << "a dragged thumb gives whole values";
  g_object_unref(adjustment);

  platform::ScrollSettings outside = BlockSizeBar();
  // A starting value outside the range must be brought into it when the adjustment is made, not
  // only when it is moved later.
  outside.value = 77;
  adjustment = gtk_toolkit::NewAdjustment(outside);
  g_object_ref_sink(adjustment);
  EXPECT_EQ(gtk_toolkit::ValueOf(adjustment), 40);
  g_object_unref(adjustment);
}

TEST(GtkScrollBar, KeysAskForTheScrollRequestsOfWindowsKeys) {
  struct Case {
    guint key;
    std::optional<std::int16_t> to;  // from 9, on the setup form's bar
  };
  // From 9 an arrow key moves by 1 and a page key by 8. Page Down gives 17, while Page Up would
  // give 1 and stops at the minimum of 3. No value means the key asks for no scrolling.
  const Case cases[] = {
      {GDK_KEY_Right, 10},
      {GDK_KEY_Down, 10},
      {GDK_KEY_KP_Right, 10},
      {GDK_KEY_Left, 8},
      {GDK_KEY_Up, 8},
      {GDK_KEY_KP_Left, 8},
      {GDK_KEY_Page_Down, 17},
      {GDK_KEY_Page_Up, 3},
      {GDK_KEY_Home, 3},
      {GDK_KEY_End, 40},
      {GDK_KEY_Return, std::nullopt},
      {GDK_KEY_Tab, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gdk_keyval_name(c.key));
    EXPECT_EQ(gtk_toolkit::ValueAfterKey(BlockSizeBar(), 9, c.key), c.to);
  }
}

TEST(GtkControls, AccessKeysBecomeMnemonicsAndOtherTextStaysAsItIs) {
  // GTK marks the access key with an underscore, so one that is plain text has to be doubled.
  // Ampersands are read from the left: in &&&Go the first two make one plain ampersand and the
  // third marks the G. One at the very end has no letter to mark and stays.
  const std::pair<std::string, std::string> cases[] = {
      {"&Block size", "_Block size"},
      {"Salt && pepper", "Salt & pepper"},
      {"snake_case", "snake__case"},
      {"trailing&", "trailing&"},
      {"&&&Go", "&_Go"},
  };
  for (const auto& [text, mnemonic] : cases) EXPECT_EQ(gtk_toolkit::MnemonicText(text), mnemonic);
}

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Rgba PixelOf(const gtk_toolkit::Picture& picture, int x, int y) {
  // Rows follow each other without padding, four bytes to a pixel: (3, 1) in a picture 32 wide
  // starts at byte (32 + 3) * 4 = 140. The point must lie inside the picture, as nothing checks
  // it.
  const unsigned char* p = picture.rgba + (y * picture.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(GtkPictures, DrawnFromTheProgramsPixelMaps) {
  const auto& icon = gtk_toolkit::kProgramIcon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  EXPECT_EQ(PixelOf(icon, 0, 0), (Rgba{0, 0, 0, 0})) << "transparent";
  EXPECT_EQ(PixelOf(icon, 1, 0), (Rgba{0, 0, 0, 255})) << "a tile's outline";
  EXPECT_EQ(PixelOf(icon, 2, 1), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(PixelOf(icon, 3, 1), (Rgba{255, 0, 0, 255})) << "palette index 9, red";

  const auto& hand = gtk_toolkit::kHandCursor;
  EXPECT_EQ(hand.hotX, 5);
  EXPECT_EQ(hand.hotY, 1);
  // The outline pixel lies just above the hot spot, and the hot spot itself is white, so a picture
  // shifted by one row fails here.
  EXPECT_EQ(PixelOf(hand, 5, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelOf(hand, 5, 1), (Rgba{255, 255, 255, 255}));
  // Only the alpha is compared, since the colour of a transparent pixel does not show.
  EXPECT_EQ(PixelOf(hand, 0, 0).a, 0);

  GdkPixbuf* pixbuf = gtk_toolkit::NewPixbuf(icon);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  // Steps down by the pixbuf's own row stride, which may be longer than width * 4, and then three
  // pixels to the right, to reach (3, 1).
  const guchar* first = gdk_pixbuf_get_pixels(pixbuf) + gdk_pixbuf_get_rowstride(pixbuf) + 3 * 4;
  // The red pixel is opaque and not grey, so swapped channels or a lost alpha would show.
  EXPECT_EQ((Rgba{first[0], first[1], first[2], first[3]}), PixelOf(icon, 3, 1));
  g_object_unref(pixbuf);
}

}  // namespace
