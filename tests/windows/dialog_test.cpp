// The dialog toolkit on the real system: the setup form as a real dialog box, inspected while it
// is shown, and driven by the messages its controls send.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/resource_ids.h"
#include "platform/runtime.h"
#include "platform/win32/handles.h"
#include "settings/frm_setup_form.h"

#include <windows.h>

namespace {

// KeyboardFollowsTheDialogRules starts its own timer on the same window with the next number,
// since a timer with an equal number would replace this one.
constexpr UINT_PTR kInspectTimer = 77;

// Runs `inspect` once the form is shown and its modal loop runs, then unloads the form unless
// it is to be kept open (for the messages that `inspect` posted).
struct ShownDialog {
  std::function<void(platform::DialogForm&, HWND)> inspect;
  bool keepOpen = false;
  // Counts the timer ticks that found the dialog still invisible. The 200th goes on regardless,
  // after about two seconds at 10 ms a tick, so a dialog that is not shown fails its test instead
  // of hanging it.
  int waits = 0;
  // A test may fill in its handlers before Show, which adds its own step to the load handler.
  platform::DialogEvents events;
  platform::DialogForm* form = nullptr;
  // Set just before `inspect` runs. Tests check it afterwards, because expectations inside an
  // `inspect` that was not called could not fail.
  bool shown = false;
};

// A timer callback gets no pointer of the caller's, so the dialog being shown is found here. It is
// set by Show for the length of one modal loop.
ShownDialog* current = nullptr;

void CALLBACK Inspect(HWND dialog, UINT, UINT_PTR timer, DWORD) {
  // The modal loop shows the dialog once its queue is first empty; a timer may come sooner.
  if (!IsWindowVisible(dialog) && ++current->waits < 200) return;
  // Stopped before `inspect`, so that it runs once for each show.
  KillTimer(dialog, timer);
  current->shown = true;
  current->inspect(*current->form, dialog);
  // Unloading ends the modal loop, which lets Show return.
  if (!current->keepOpen) current->form->Unload();
}

// Shows the form modally and returns ShowModal's result. The checks run inside that call: the load
// handler starts a timer, and the modal loop delivers its ticks to Inspect.
bool Show(ShownDialog& dialog) {
  current = &dialog;
  // Copied before the handler is replaced, so that the test's own load handler still runs, and
  // runs before the timer starts.
  auto load = dialog.events.load;
  dialog.events.load = [&dialog, load](platform::DialogForm& form) {
    dialog.form = &form;
    if (load) load(form);
    SetTimer(platform::win32::ToNative<HWND>(form.Handle()), kInspectTimer, 10, Inspect);
  };
  bool result = platform::ShowModal(setup_form::Description(), dialog.events);
  current = nullptr;
  return result;
}

// Finds the first child with this class, in any letter case, and exactly this text; null if there
// is none. Controls are told apart by this pair alone, so a test has to name a pair that is unique
// in the form.
HWND Child(HWND dialog, const char* windowClass, const char* text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[64] = {};
    char caption[128] = {};
    GetClassNameA(child, name, sizeof name);
    GetWindowTextA(child, caption, sizeof caption);
    if (lstrcmpiA(name, windowClass) == 0 && std::string(caption) == text) return child;
  }
  return nullptr;
}

HWND ScrollBar(HWND dialog) {
  return Child(dialog, "ScrollBar", "");
}

// Halves round to the even neighbour in the default rounding mode. At 96 dots per inch a pixel is
// 15 twips and 5985 twips are 399 pixels; at 120 it is 12 twips, and 630 / 12 = 52.5 gives 52.
int Pixels(int twips, double twipsPerPixel) {
  return static_cast<int>(std::nearbyint(twips / twipsPerPixel));
}

RECT ClientRectOf(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // GetWindowRect answers in screen coordinates. The rectangle is passed as its two corner points
  // to bring it into the parent's client area, where the form's positions are counted.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LONG Style(HWND window) {
  return GetWindowLongA(window, GWL_STYLE);
}

TEST(Dialog, IsAFixedCentredModalDialogWithoutTaskbarButton) {
  ShownDialog dialog;
  dialog.inspect = [](platform::DialogForm&, HWND window) {
    EXPECT_TRUE(IsWindowVisible(window));
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Screen Tessary");
    const LONG style = Style(window);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    // WS_CAPTION is made of two bits, so the whole mask is compared; a plain test for non-zero
    // would pass with a mere border.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(exStyle & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
    // Owned by a window that is never shown: no taskbar button, and no window of the program's
    // own is disabled by the modal loop.
    HWND owner = GetWindow(window, GW_OWNER);
    EXPECT_NE(owner, nullptr);
    EXPECT_FALSE(IsWindowVisible(owner));

    RECT client;
    GetClientRect(window, &client);
    // The form's size is that of its client area, without the frame: 399 by 161 pixels at 96 dots
    // per inch.
    EXPECT_EQ(client.right, Pixels(5985, platform::TwipsPerPixelX()));
    EXPECT_EQ(client.bottom, Pixels(2415, platform::TwipsPerPixelY()));
    RECT frame;
    GetWindowRect(window, &frame);
    // Left plus right is twice the centre, which equals the screen's width when centred. An odd
    // remainder cannot be split evenly, hence the tolerance of one.
    EXPECT_LE(std::abs(frame.left + frame.right - GetSystemMetrics(SM_CXSCREEN)), 1);
    EXPECT_LE(std::abs(frame.top + frame.bottom - GetSystemMetrics(SM_CYSCREEN)), 1);

    // GetFocus sees the focus of the calling thread, which works here because the timer runs in
    // the dialog's own modal loop.
    EXPECT_EQ(GetFocus(), GetDlgItem(window, IDOK)) << "the lowest tab index takes the focus";
  };
  EXPECT_TRUE(Show(dialog));
  EXPECT_TRUE(dialog.shown);
}

TEST(Dialog, ControlsSitAtTheirPositionsInTabOrder) {
  ShownDialog dialog;
  // An empty handler is enough to give the address a click event; its SS_NOTIFY style is checked
  // below.
  dialog.events.clicks["lblURL"] = [](platform::DialogForm&) {};
  dialog.inspect = [](platform::DialogForm&, HWND window) {
    const double x = platform::TwipsPerPixelX();
    const double y = platform::TwipsPerPixelY();
    struct Case {
      const char* windowClass;
      const char* text;
      int left, top, width, height;  // twips
      LONG kind;                     // the low style bits that make the control's kind
      LONG kindMask;
    } cases[] = {
        {"Button", "Ok", 4680, 180, 1005, 345, BS_DEFPUSHBUTTON, BS_TYPEMASK},
        {"Button", "Cancel", 4680, 585, 1005, 345, BS_PUSHBUTTON, BS_TYPEMASK},
        {"ScrollBar", "", 2475, 585, 1140, 285, SBS_HORZ, SBS_VERT},
        {"Button", "", 405, 1665, 5235, 150, BS_GROUPBOX, BS_TYPEMASK},
        {"Static", "&Block size", 855, 630, 735, 195, SS_LEFT, SS_TYPEMASK},
        {"Static", "Large", 1890, 630, 420, 195, SS_LEFT, SS_TYPEMASK},
        {"Static", "Small", 3780, 630, 375, 195, SS_LEFT, SS_TYPEMASK},
        {"Static", "", 225, 180, 480, 480, SS_ICON, SS_TYPEMASK},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.windowClass) + " '" + c.text + "'");
      HWND control = Child(window, c.windowClass, c.text);
      // ASSERT leaves just this lambda. The form is still unloaded by Inspect, and the failure is
      // still recorded.
      ASSERT_NE(control, nullptr);
      RECT rect = ClientRectOf(control);
      EXPECT_EQ(rect.left, Pixels(c.left, x));
      EXPECT_EQ(rect.top, Pixels(c.top, y));
      // A static control with an icon takes its size from the icon, so only its position is
      // compared.
      if ((c.kind & c.kindMask) != SS_ICON) {
        EXPECT_EQ(rect.right - rect.left, Pixels(c.width, x));
        EXPECT_EQ(rect.bottom - rect.top, Pixels(c.height, y));
      }
      // The kind is a number held in the low bits and not a set of flags, so it is masked out and
      // compared as a whole.
      EXPECT_EQ(Style(control) & c.kindMask, c.kind);
    }
    // Labels that size themselves keep their left edge; the centred address keeps its centre.
    struct Sized {
      const char* text;
      int left;
    } sized[] = {{"Screen Tessary v1.0b2", 855}, {"Copyright (c) 2026 Merrowin", 2520}};
    for (const auto& label : sized) {
      HWND control = Child(window, "Static", label.text);
      ASSERT_NE(control, nullptr) << label.text;
      EXPECT_EQ(ClientRectOf(control).left, Pixels(label.left, x));
    }
    // Sized to the text as drawn in the label's own font.
    for (const char* text : {sized[0].text, sized[1].text, setup_form::kHomePage}) {
      HWND control = Child(window, "Static", text);
      ASSERT_NE(control, nullptr) << text;
      HDC dc = GetDC(control);
      // A fresh device context carries the system's default font, so the label's font has to be
      // selected before measuring. The previous object is put back before the context is released.
      HGDIOBJ previous =
          SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
      SIZE extent{};
      GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
      SelectObject(dc, previous);
      ReleaseDC(control, dc);
      RECT rect = ClientRectOf(control);
      EXPECT_EQ(rect.right - rect.left, extent.cx) << text;
      EXPECT_EQ(rect.bottom - rect.top, extent.cy) << text;
    }
    HWND address = Child(window, "Static", setup_form::kHomePage);
    ASSERT_NE(address, nullptr);
    RECT rect = ClientRectOf(address);
    // The centre is 1470 + 3105 / 2 = 3022 twips, which is pixel 201 at 96 dots per inch. Left
    // plus right is twice the centre, so the tolerance of 2 allows one pixel of shift.
    EXPECT_LE(std::abs(rect.left + rect.right - 2 * Pixels(1470 + 3105 / 2, x)), 2);
    EXPECT_EQ(Style(address) & SS_TYPEMASK, SS_CENTER);
    EXPECT_TRUE(Style(address) & SS_NOTIFY) << "the address takes clicks";

    HWND ok = GetDlgItem(window, IDOK);
    HWND cancel = GetDlgItem(window, IDCANCEL);
    HWND scroll = ScrollBar(window);
    // The three stops form a ring, from Ok to Cancel to the scroll bar and back; the labels are
    // not part of it.
    EXPECT_EQ(GetNextDlgTabItem(window, ok, FALSE), cancel);
    EXPECT_EQ(GetNextDlgTabItem(window, cancel, FALSE), scroll);
    EXPECT_EQ(GetNextDlgTabItem(window, scroll, FALSE), ok);

    SCROLLINFO info{};
    // GetScrollInfo goes by the size and the mask, so both are set before the call.
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(scroll, SB_CTL, &info);
    // No load handler is given here, so these are the values that the form's own description
    // starts with.
    EXPECT_EQ(info.nMin, 3);
    EXPECT_EQ(info.nMax, 40);
    EXPECT_EQ(info.nPos, 9);
  };
  EXPECT_TRUE(Show(dialog));
  EXPECT_TRUE(dialog.shown);
}

TEST(Dialog, AddressIsPureBlueUnderlinedWithTheHandCursor) {
  ShownDialog dialog;
  dialog.inspect = [](platform::DialogForm&, HWND window) {
    HWND address = Child(window, "Static", setup_form::kHomePage);
    EXPECT_NE(address, nullptr);
    HDC dc = GetDC(address);
    // Asks the dialog for the label's colours in the way the label does when it paints. The dialog
    // sets them in the given device context, where the text colour can then be read.
    SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(address));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    ReleaseDC(address, dc);

    LOGFONTA font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageA(address, WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    GetObjectA(handle, sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_TRUE(font.lfUnderline);
    HDC screen = GetDC(nullptr);
    // A negative height measures the characters without the leading above them. At 96 dots per
    // inch 8.25 points are 8.25 * 96 / 72 = 11 pixels, so the height is -11.
    EXPECT_EQ(font.lfHeight,
              -static_cast<LONG>(std::nearbyint(8.25 * GetDeviceCaps(screen, LOGPIXELSY) / 72.0)));
    ReleaseDC(nullptr, screen);

    // The hand of the program's resources; this test program has none, so the system's.
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(TESSARY_HAND_CURSOR));
    if (hand == nullptr) hand = LoadCursorA(nullptr, IDC_HAND);
    // The arrow is set first, so that a hand found afterwards must come from the message and not
    // from where the mouse happened to be.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // The system sends this message to the parent with the child under the mouse in wParam. A
    // result other than zero says that the dialog has set the cursor itself.
    EXPECT_TRUE(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(address),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), hand);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(window, IDOK)),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), hand) << "only the address shows the hand";
  };
  EXPECT_TRUE(Show(dialog));
}

TEST(Dialog, ScrollBarRequestsMoveByTheirSteps) {
  ShownDialog dialog;
  dialog.inspect = [](platform::DialogForm& form, HWND window) {
    HWND scroll = ScrollBar(window);
    // Each request starts from the value the last one left, so the order matters. From 9: one
    // right is 10, a page of 8 is 18, one left is 17, a page back is 9; then come the two ends,
    // and the end of scrolling changes nothing.
    struct Step {
      int request;
      std::int16_t expected;
    } steps[] = {{SB_LINERIGHT, 10}, {SB_PAGERIGHT, 18}, {SB_LINELEFT, 17}, {SB_PAGELEFT, 9},
                 {SB_RIGHT, 40},     {SB_LEFT, 3},       {SB_ENDSCROLL, 3}};
    for (const auto& step : steps) {
      SendMessageA(window, WM_HSCROLL, MAKEWPARAM(step.request, 0),
                   reinterpret_cast<LPARAM>(scroll));
      // The form's value and the control's own position are both read, since a change has to reach
      // the two of them.
      EXPECT_EQ(form.ScrollValue("hscrBlocks"), step.expected) << "request " << step.request;
      EXPECT_EQ(GetScrollPos(scroll, SB_CTL), step.expected);
    }
    // Values set by the program are held to the range 3 to 40 as well.
    form.SetScrollValue("hscrBlocks", 50);
    EXPECT_EQ(form.ScrollValue("hscrBlocks"), 40);
    form.SetScrollValue("hscrBlocks", -2);
    EXPECT_EQ(form.ScrollValue("hscrBlocks"), 3);
  };
  EXPECT_TRUE(Show(dialog));
}

TEST(Dialog, ControlsReportClicksAndTheCloseBoxUnloads) {
  int ok = 0, cancel = 0, address = 0;
  ShownDialog dialog;
  dialog.events.clicks["cmdOk"] = [&](platform::DialogForm&) { ++ok; };
  dialog.events.clicks["cmdCancel"] = [&](platform::DialogForm&) { ++cancel; };
  dialog.events.clicks["lblURL"] = [&](platform::DialogForm&) { ++address; };
  dialog.inspect = [&](platform::DialogForm&, HWND window) {
    HWND label = Child(window, "Static", setup_form::kHomePage);
    // Sends the dialog what a control sends its parent: the control's number in the low word, the
    // notification in the high word.
    auto command = [&](int id, int notification, HWND from) {
      SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, notification),
                   reinterpret_cast<LPARAM>(from));
    };
    command(IDOK, BN_CLICKED, GetDlgItem(window, IDOK));
    command(IDCANCEL, BN_CLICKED, GetDlgItem(window, IDCANCEL));
    // A notification from the address that is not a click must not be counted as one.
    command(GetDlgCtrlID(label), STN_ENABLE, label);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(address, 0);
    // The mouse on the label as the system delivers it: the second press of a double click
    // comes as WM_LBUTTONDBLCLK. A double click is one click; each single click is one.
    auto press = [&](UINT message) {
      const LPARAM at = MAKELPARAM(4, 4);
      SendMessageA(label, message, MK_LBUTTON, at);
      SendMessageA(label, WM_LBUTTONUP, 0, at);
    };
    // Together the two calls give the label down, up, double click, up, as a real double click
    // would.
    press(WM_LBUTTONDOWN);
    press(WM_LBUTTONDBLCLK);
    EXPECT_EQ(address, 1) << "a double click";
    press(WM_LBUTTONDOWN);
    EXPECT_EQ(address, 2) << "a single click";
    press(WM_LBUTTONDOWN);
    EXPECT_EQ(address, 3) << "another single click";
    // No close handler: a close from the title bar unloads the form.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  };
  // The posted close has to do the closing, so Inspect must not unload the form first.
  dialog.keepOpen = true;
  EXPECT_TRUE(Show(dialog));
  EXPECT_TRUE(dialog.shown);
}

// Keys as the keyboard delivers them: each to the control that has the focus when it comes.
struct KeyPress {
  UINT message;  // WM_KEYDOWN, or WM_SYSCHAR for an access key
  WPARAM key;
};

struct Keyboard {
  std::vector<KeyPress> keys;
  // The index of the key to press next, and so also the number of keys pressed so far.
  std::size_t next = 0;
  std::vector<std::string> focus;  // after each key that left the dialog open
};

// Reached by PressNext, which like Inspect gets no pointer of the caller's. Set for the length of
// one case.
Keyboard* keyboard = nullptr;

std::string FocusName(HWND dialog) {
  HWND focus = GetFocus();
  if (focus == GetDlgItem(dialog, IDOK)) return "cmdOk";
  if (focus == GetDlgItem(dialog, IDCANCEL)) return "cmdCancel";
  // Without the null test, no focus and no scroll bar would compare equal and be reported as the
  // scroll bar.
  if (focus != nullptr && focus == ScrollBar(dialog)) return "hscrBlocks";
  char name[64] = {};
  GetClassNameA(focus, name, sizeof name);
  return std::string("other ") + name;
}

// Each tick first records where the previous key left the focus and then posts the next key, so a
// key has one timer interval to take effect.
void CALLBACK PressNext(HWND dialog, UINT, UINT_PTR, DWORD) {
  if (keyboard->next > 0) keyboard->focus.push_back(FocusName(dialog));
  // Reached only if the dialog outlived its last key. Ending it here keeps the test from hanging,
  // and the extra entry in `focus` makes the comparison fail.
  if (keyboard->next == keyboard->keys.size()) {
    EndDialog(dialog, 1);  // the last key should have closed it
    return;
  }
  const KeyPress& press = keyboard->keys[keyboard->next++];
  // Posted and not sent, so that the key passes through the modal loop, where Tab, Enter and
  // access keys are handled before a control sees them.
  PostMessageA(GetFocus(), press.message, press.key, 1);
}

TEST(Dialog, KeyboardFollowsTheDialogRules) {
  constexpr KeyPress kTab{WM_KEYDOWN, VK_TAB}, kEnter{WM_KEYDOWN, VK_RETURN},
      kLeft{WM_KEYDOWN, VK_LEFT}, kRight{WM_KEYDOWN, VK_RIGHT}, kUp{WM_KEYDOWN, VK_UP},
      kPageDown{WM_KEYDOWN, VK_NEXT}, kPageUp{WM_KEYDOWN, VK_PRIOR}, kHome{WM_KEYDOWN, VK_HOME},
      kEnd{WM_KEYDOWN, VK_END}, kAltB{WM_SYSCHAR, 'b'};
  const std::string ok = "cmdOk", cancel = "cmdCancel", scroll = "hscrBlocks";
  // Each case is one show of the dialog; the last key closes it.
  struct Case {
    const char* name;
    std::vector<KeyPress> keys;
    std::vector<std::string> focus;  // after each key but the last
    std::string clicked;
    // The scroll value when the closing button was clicked. The second case goes 9, 10, 11, 10,
    // 18, 26, 18. The third is held at 40, then at 3, and one step right makes it 4.
    int value;
  } cases[] = {
      {"Tab order, an arrow on a button, the access key, Enter on a focused Cancel",
       {kTab, kTab, kTab, kRight, kLeft, kAltB, kEnter},
       {cancel, scroll, ok, ok, ok, cancel},
       cancel,
       9},
      {"arrows by one and pages by eight, Enter on the scroll bar",
       {kTab, kTab, kRight, kRight, kUp, kPageDown, kPageDown, kPageUp, kEnter},
       {cancel, scroll, scroll, scroll, scroll, scroll, scroll, scroll},
       ok,
       18},
      {"the ends hold",
       {kTab, kTab, kEnd, kRight, kPageDown, kHome, kLeft, kPageUp, kRight, kEnter},
       {cancel, scroll, scroll, scroll, scroll, scroll, scroll, scroll, scroll},
       ok,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard keys;
    keys.keys = c.keys;
    keyboard = &keys;
    std::string clicked;
    int value = 0;
    ShownDialog dialog;
    auto click = [&](const char* name) {
      // The name is captured by value because the parameter is gone once `click` returns; the
      // results are captured by reference, as they outlive the dialog.
      return [&, name](platform::DialogForm& form) {
        clicked = name;
        // Read before Unload, while the form still has its controls.
        value = form.ScrollValue("hscrBlocks");
        form.Unload();
      };
    };
    dialog.events.clicks["cmdOk"] = click("cmdOk");
    dialog.events.clicks["cmdCancel"] = click("cmdCancel");
    dialog.keepOpen = true;
    dialog.inspect = [](platform::DialogForm&, HWND window) {
      // Starts the keys once the dialog is visible, so the first Tab finds the focus on Ok.
      SetTimer(window, kInspectTimer + 1, 20, PressNext);
    };
    EXPECT_TRUE(Show(dialog));
    keyboard = nullptr;
    EXPECT_EQ(keys.next, c.keys.size());
    EXPECT_EQ(keys.focus, c.focus);
    EXPECT_EQ(clicked, c.clicked);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
