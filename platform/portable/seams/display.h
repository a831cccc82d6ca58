// The screen the portable layer draws on and the input it reads: the machine's display, or the
// headless one of the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/portable/seams/monitors.h"
#include "platform/portable/seams/surface.h"
#include "platform/types.h"

namespace platform::portable {

// An input message for the window that has the input (the active window).
struct InputEvent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the window manager tells a display about one of its windows.
struct WindowNotice {
  HWND window;
  RECT rect;  // on the screen
  DWORD style;
  DWORD exStyle;
  bool visible;
  bool topmost;
};

// What the program asks of the display it opens.
struct DisplayRequest {
  // Draw in a window a host of savers made instead of windows of the program's own: the window
  // numbered `hostWindow`, or with none the one the host's environment names, or the root.
  bool hosted = false;
  std::optional<std::uint32_t> hostWindow;
  // Cover this one monitor as if it were the whole screen: the screen is the monitor's size,
  // the window covers the monitor and nothing else, the snapshot is the monitor's picture. None:
  // the whole display. Not with a host's window.
  std::optional<Monitor> monitor = std::nullopt;
  // Take the keyboard, the pointer and the focus while a window is shown. False: draw only,
  // another process of the run takes the input; its window appearing counts as the mouse
  // message of a window shown under the pointer, wherever on the display the pointer is.
  bool takesInput = true;
  // Not hosted: one window of the program's own that is not the whole screen, managed like any
  // other, ended by a key or by closing it; the screen's picture is shrunk to it.
  bool trialWindow = false;
  // The frames presented each second, shown in a corner over each frame.
  bool showFramesPerSecond = false;
  // Set when the display opened but what names the host's window names none the program can
  // draw in: the caller's mistake, not the display's.
  bool* badHostWindow = nullptr;
  // Set when the request's monitor cannot be had: its area lies outside the display, or the
  // display does not have it (any more): its output gone, or the picture or the cover of it
  // refused. Set while the display runs too, as it ends the run.
  enum class MonitorFault { NoFault, OffDisplay, Gone };
  MonitorFault* monitorFault = nullptr;
};

class Display {
 public:
  virtual ~Display() = default;

  // What the display DC reads from and draws on.
  virtual Surface& Screen() = 0;
  // A surface that copies to and from the screen cheaply; null when none can be made.
  virtual std::unique_ptr<Surface> MakeCompatibleSurface(std::int32_t width,
                                                         std::int32_t height) = 0;

  virtual double DpiX() const = 0;
  virtual double DpiY() const = 0;
  virtual COLORREF SysColor(int colourIndex) const = 0;

  // Milliseconds since the display was opened.
  virtual std::uint32_t NowMs() = 0;
  // Waits for the next input event until the deadline (none: as long as it takes). Gives nothing
  // when the deadline passed first, or when no input can ever come. Focus taken away by another
  // program comes as WM_ACTIVATE with WA_INACTIVE; a window's picture lost on the screen comes as
  // WM_PAINT.
  virtual std::optional<InputEvent> WaitForInput(std::optional<std::uint32_t> deadlineMs) = 0;

  // The cursor shown over the program's windows changed; a null cursor hides it.
  virtual void ChangeCursor(HCURSOR cursor) = 0;

  // The window manager's notices; a display that shows no windows of its own ignores them.
  virtual void WindowCreated(const WindowNotice& /*window*/) {}
  virtual void WindowChanged(const WindowNotice& /*window*/) {}  // shown, hidden, moved, raised
  virtual void WindowDestroyed(HWND /*window*/) {}
  // Something was drawn on the display DC within `area` of the screen.
  virtual void ScreenDrawn(PixelArea /*area*/) {}

  // The host whose window the display draws in keeps settings of its own for the program (as
  // XScreenSaver does, with its daemon running): they decide over the stored ones.
  virtual bool HostHasOwnSettings() const { return false; }

  // What opening leaves for after the display has answered because it may take longer than the
  // wait for that answer allows (the host's image loader); an end signal meanwhile ends the run.
  virtual void CompleteOpening() {}

  // What a program that never chose one is told is missing.
  static constexpr const char* kSeamName = "display";
};

}  // namespace platform::portable
