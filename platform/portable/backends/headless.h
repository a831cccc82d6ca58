// The headless device: a memory screen and scripted input on a virtual clock, for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/backends/display/headless/headless_display.h"
#include "platform/portable/backends/host/headless/headless_host.h"
#include "platform/types.h"

namespace headless {

// As at the start of a new process (ResetProcess), then on the headless display and host with an
// empty memory registry: a screen of the given size and resolution, filled with black; the
// virtual clock at 0.
void Reset(int width, int height, double dpi = 96.0);

HeadlessDisplay& Display();
HeadlessHost& Host();

void SetScreenPicture(const std::vector<platform::COLORREF>& pixels);  // row-major
std::vector<platform::COLORREF> ScreenPicture();
platform::COLORREF ScreenPixel(int x, int y);
void SetSysColor(int colourIndex, platform::COLORREF colour);
void SetArgumentText(const std::string& text);

// Delivered to the active window by GetMessageA once the virtual clock reaches atMs.
void ScriptInput(std::uint32_t atMs, platform::UINT message, platform::WPARAM wParam = 0,
                 platform::LPARAM lParam = 0);
std::uint32_t NowMs();

const std::vector<MessageBoxShown>& MessageBoxes();
const std::vector<platform::portable::ShellRequest>& ShellRequests();

// Time spent inside the program (a slow frame): the virtual clock moves on without input.
void AdvanceClock(std::uint32_t ms);

// The cursor the device shows now; null while hidden.
platform::HCURSOR CurrentCursor();
bool CursorShown();

struct WindowState {
  std::string className;
  platform::RECT rect;  // on the screen
  platform::DWORD style;
  platform::DWORD exStyle;
  bool visible;
  bool active;
  bool topmost;
};
// Live windows in the order of their creation.
std::vector<platform::HWND> Windows();
std::optional<WindowState> WindowInfo(platform::HWND window);
// Registered by the program's own module (InstanceHandle()).
bool ClassRegistered(const std::string& className);
// The period of a running timer, none when it does not run.
std::optional<platform::UINT> TimerPeriod(platform::HWND window, platform::UINT_PTR timerId);

}  // namespace headless
