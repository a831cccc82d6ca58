// The dialog toolkit on Windows: a modal dialog box built from real controls at the positions
// that the form gives in twips.
#include "platform/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/dialog_rules.h"
#include "platform/runtime.h"
#include "platform/win32/handles.h"

#include <windows.h>

namespace platform {
namespace {

constexpr int kFirstControlId = 100;
constexpr double kPointsPerInch = 72.0;
constexpr char kDefaultFontName[] = "MS Sans Serif";
constexpr double kDefaultFontPoints = 8.0;

using dialog_rules::TwipsToPixels;

struct ShownControl {
  const ControlDescription* description;
  ::HWND window;
  int id;
};

class Win32Form final : public DialogForm {
 public:
  Win32Form(const FormDescription& form, const DialogEvents& events)
      : form_(form), events_(events) {}

  ~Win32Form() override {
    for (::HFONT font : fonts_) ::DeleteObject(font);
  }

  std::int16_t ScrollValue(std::string_view name) const override {
    const ShownControl* control = Find(name);
    if (control == nullptr) return 0;
    return static_cast<std::int16_t>(::GetScrollPos(control->window, SB_CTL));
  }

  void SetScrollValue(std::string_view name, std::int16_t value) override {
    const ShownControl* control = Find(name);
    if (control == nullptr || control->description->kind != ControlKind::HorizontalScrollBar)
      return;
    const ScrollSettings& scroll = control->description->scroll;
    ::SetScrollPos(control->window, SB_CTL, std::clamp(value, scroll.minimum, scroll.maximum),
                   TRUE);
  }

  void Unload() override { ::EndDialog(dialog_, 1); }

  HWND Handle() const override { return win32::FromNative<HWND>(dialog_); }

  static INT_PTR CALLBACK Procedure(::HWND dialog, ::UINT message, ::WPARAM wParam,
                                    ::LPARAM lParam) {
    if (message == WM_INITDIALOG) ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* form = reinterpret_cast<Win32Form*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    if (form == nullptr) return FALSE;
    return form->OnMessage(dialog, message, wParam, lParam);
  }

 private:
  INT_PTR OnMessage(::HWND dialog, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        dialog_ = dialog;
        Build();
        if (events_.load) events_.load(*this);
        // The dialog manager then gives the focus to the first tab stop: controls are made in
        // tab-index order, so that is the lowest tab index that can take the focus.
        return TRUE;
      case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
      case WM_HSCROLL:
        Scroll(reinterpret_cast<::HWND>(lParam), LOWORD(wParam));
        return TRUE;
      case WM_CTLCOLORSTATIC:
        return Colour(reinterpret_cast<::HDC>(wParam), reinterpret_cast<::HWND>(lParam));
      case WM_SETCURSOR:
        return SetControlCursor(reinterpret_cast<::HWND>(wParam));
      case WM_CLOSE:
        Unload();
        return TRUE;
      default:
        return FALSE;
    }
  }

  const ShownControl* Find(std::string_view name) const {
    for (const auto& control : controls_)
      if (control.description->name == name) return &control;
    return nullptr;
  }

  const ShownControl* FindByWindow(::HWND window) const {
    for (const auto& control : controls_)
      if (control.window == window) return &control;
    return nullptr;
  }

  const ShownControl* FindId(int id) const {
    for (const auto& control : controls_)
      if (control.id == id) return &control;
    return nullptr;
  }

  ::HFONT MakeFont(const FontDescription& font) {
    ::HDC screen = ::GetDC(nullptr);
    int dotsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    if (dotsPerInch <= 0) dotsPerInch = 96;
    int height = -static_cast<int>(std::nearbyint(font.points * dotsPerInch / kPointsPerInch));
    ::HFONT made = ::CreateFontA(height, 0, 0, 0, font.weight, FALSE, font.underline, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
    if (made != nullptr) fonts_.push_back(made);
    return made;
  }

  // The label's text extent in its font, as the static control will draw it.
  ::SIZE TextSize(const ControlDescription& label, ::HFONT font, bool prefix) const {
    ::HDC screen = ::GetDC(nullptr);
    ::HGDIOBJ previous = ::SelectObject(screen, font);
    ::RECT bounds{0, 0, 0, 0};
    ::DrawTextA(screen, label.text.c_str(), -1, &bounds,
                DT_CALCRECT | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    return ::SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
  }

  void Build() {
    const double perPixelX = TwipsPerPixelX();
    const double perPixelY = TwipsPerPixelY();
    ::HINSTANCE instance = ::GetModuleHandleA(nullptr);

    ::SetWindowTextA(dialog_, form_.caption.c_str());
    if (form_.icon) {
      auto id = MAKEINTRESOURCEA(form_.icon->value);
      ::HANDLE big = ::LoadImageA(instance, id, IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                  ::GetSystemMetrics(SM_CYICON), 0);
      ::HANDLE smallIcon = ::LoadImageA(instance, id, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                        ::GetSystemMetrics(SM_CYSMICON), 0);
      if (big) ::SendMessageA(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<::LPARAM>(big));
      if (smallIcon)
        ::SendMessageA(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<::LPARAM>(smallIcon));
    }

    // The client area at the form's size, the window centred on the screen.
    ::RECT frame{0, 0, TwipsToPixels(form_.clientWidth, perPixelX),
                 TwipsToPixels(form_.clientHeight, perPixelY)};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(dialog_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(dialog_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);

    ::HFONT dialogFont =
        MakeFont(FontDescription{kDefaultFontName, kDefaultFontPoints, 400, false});

    // Window order is tab order: the dialog manager's Tab and access keys follow it.
    std::vector<const ControlDescription*> ordered = dialog_rules::InTabIndexOrder(form_);

    int nextId = kFirstControlId;
    for (const ControlDescription* control : ordered) {
      int id = control->role == ButtonRole::Default  ? IDOK
               : control->role == ButtonRole::Cancel ? IDCANCEL
                                                     : nextId++;
      ::HFONT font = control->font ? MakeFont(*control->font) : dialogFont;
      int left = TwipsToPixels(control->left, perPixelX);
      int top = TwipsToPixels(control->top, perPixelY);
      int w = TwipsToPixels(control->width, perPixelX);
      int h = TwipsToPixels(control->height, perPixelY);
      const char* windowClass = "STATIC";
      // Each control a group of its own: the dialog manager's arrow keys move the focus within a
      // group, and would hand it from a button to a label.
      DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP;
      std::string text = control->text;
      switch (control->kind) {
        case ControlKind::Picture:
          style |= SS_ICON | SS_CENTERIMAGE;
          text.clear();
          break;
        case ControlKind::Label: {
          const bool prefix = control->text.find('&') != std::string::npos;
          style |= control->alignment == TextAlignment::Centre ? SS_CENTER : SS_LEFT;
          if (!prefix) style |= SS_NOPREFIX;
          if (events_.clicks.count(control->name)) style |= SS_NOTIFY;
          // A label that sizes itself takes its text's size. Any other is at least as large as
          // its text: the font does not grow with the resolution exactly as the twips do, and
          // a label too narrow would cut its text short.
          ::SIZE size = TextSize(*control, font, prefix);
          const int width = control->autoSize ? size.cx : std::max<int>(w, size.cx);
          // A centred label keeps its centre, the others their left edge.
          if (control->alignment == TextAlignment::Centre) left += (w - width) / 2;
          w = width;
          h = control->autoSize ? size.cy : std::max<int>(h, size.cy);
          break;
        }
        case ControlKind::PushButton:
          windowClass = "BUTTON";
          style |= WS_TABSTOP |
                   (control->role == ButtonRole::Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
          break;
        case ControlKind::HorizontalScrollBar:
          windowClass = "SCROLLBAR";
          style |= WS_TABSTOP | SBS_HORZ;
          text.clear();
          break;
        case ControlKind::Frame:
          windowClass = "BUTTON";
          style |= BS_GROUPBOX;
          break;
      }
      ::HWND window =
          ::CreateWindowExA(0, windowClass, text.c_str(), style, left, top, w, h, dialog_,
                            reinterpret_cast<::HMENU>(std::intptr_t{id}), instance, nullptr);
      if (window == nullptr) continue;
      ::SendMessageA(window, WM_SETFONT, reinterpret_cast<::WPARAM>(font), FALSE);
      if (control->kind == ControlKind::HorizontalScrollBar) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS;
        info.nMin = control->scroll.minimum;
        info.nMax = control->scroll.maximum;
        info.nPos = control->scroll.value;
        ::SetScrollInfo(window, SB_CTL, &info, FALSE);
      }
      if (control->kind == ControlKind::Picture && control->picture) {
        ::HANDLE icon = ::LoadImageA(instance, MAKEINTRESOURCEA(control->picture->value),
                                     IMAGE_ICON, 32, 32, 0);
        if (icon) ::SendMessageA(window, STM_SETICON, reinterpret_cast<::WPARAM>(icon), 0);
      }
      if (control->cursor) {
        cursors_.push_back(
            {window, ::LoadCursorA(instance, MAKEINTRESOURCEA(control->cursor->value))});
        // Until the program carries its own, the system's hand stands in.
        if (cursors_.back().cursor == nullptr)
          cursors_.back().cursor = ::LoadCursorA(nullptr, IDC_HAND);
      }
      controls_.push_back({control, window, id});
    }
  }

  void Command(int id, int notification) {
    const ShownControl* control = FindId(id);
    if (control == nullptr) return;
    // Enter and Esc arrive as the default and cancel buttons' ids, with no notification. A
    // label reports the second press of a double click as STN_DBLCLK, not as a click: the
    // double click is one click, and the form handles no double clicks.
    if (notification != BN_CLICKED) return;
    auto handler = events_.clicks.find(control->description->name);
    if (handler != events_.clicks.end() && handler->second) handler->second(*this);
  }

  void Scroll(::HWND window, int request) {
    const ShownControl* control = FindByWindow(window);
    if (control == nullptr) return;
    const ScrollSettings& scroll = control->description->scroll;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS | SIF_TRACKPOS;
    ::GetScrollInfo(window, SB_CTL, &info);
    using enum dialog_rules::ScrollRequest;
    static constexpr std::pair<int, dialog_rules::ScrollRequest> kRequests[] = {
        {SB_LINELEFT, LineLeft},   {SB_LINERIGHT, LineRight}, {SB_PAGELEFT, PageLeft},
        {SB_PAGERIGHT, PageRight}, {SB_THUMBTRACK, Thumb},    {SB_THUMBPOSITION, Thumb},
        {SB_LEFT, Home},           {SB_RIGHT, End},
    };
    for (const auto& [code, rule] : kRequests)
      if (code == request)
        ::SetScrollPos(window, SB_CTL,
                       dialog_rules::ScrolledValue(scroll, info.nPos, rule, info.nTrackPos), TRUE);
  }

  INT_PTR Colour(::HDC dc, ::HWND window) {
    const ShownControl* control = FindByWindow(window);
    if (control == nullptr || !control->description->textColour) return FALSE;
    COLORREF colour = *control->description->textColour;
    ::SetTextColor(dc, RGB(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
  }

  INT_PTR SetControlCursor(::HWND window) {
    for (const auto& entry : cursors_) {
      if (entry.window != window) continue;
      ::SetCursor(entry.cursor);
      ::SetWindowLongPtrA(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    return FALSE;
  }

  struct ControlCursor {
    ::HWND window;
    ::HCURSOR cursor;
  };

  const FormDescription& form_;
  const DialogEvents& events_;
  ::HWND dialog_ = nullptr;
  std::vector<ShownControl> controls_;
  std::vector<ControlCursor> cursors_;
  std::vector<::HFONT> fonts_;
};

// An empty dialog template: the controls are made when the dialog initialises, in pixels.
std::vector<WORD> EmptyTemplate() {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK;
  header->dwExtendedStyle = 0;
  header->cdit = 0;
  // Menu, class and title follow as empty entries.
  return words;
}

}  // namespace

bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner) {
  ::HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // A dialog owned by a hidden window gets no taskbar button.
  ::HWND hiddenOwner = nullptr;
  ::HWND nativeOwner = win32::ToNative<::HWND>(owner);
  if (nativeOwner == nullptr) {
    hiddenOwner = ::CreateWindowExA(0, "STATIC", form.caption.c_str(), WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, instance, nullptr);
    nativeOwner = hiddenOwner;
  }
  std::vector<WORD> dialogTemplate = EmptyTemplate();
  Win32Form shown(form, events);
  INT_PTR result = ::DialogBoxIndirectParamA(
      instance, reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), nativeOwner,
      &Win32Form::Procedure, reinterpret_cast<::LPARAM>(&shown));
  if (hiddenOwner != nullptr) ::DestroyWindow(hiddenOwner);
  return result != -1 && result != 0;
}

}  // namespace platform
