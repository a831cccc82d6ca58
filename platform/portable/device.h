// What the portable layer needs from the machine it runs on: a screen, input, time and the
// user-facing services. The headless device serves tests; a real display is another device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/portable/bitmap.h"
#include "platform/types.h"

namespace platform::portable {

// An input message for the window that has the input (the active window).
struct InputEvent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct ShellRequest {
  HWND owner;
  std::optional<std::string> operation;
  std::string file;
  std::optional<std::string> parameters;
  std::optional<std::string> directory;
  int showCommand;
};

class Device {
 public:
  virtual ~Device() = default;

  virtual Bitmap& Screen() = 0;
  virtual double DpiX() const = 0;
  virtual double DpiY() const = 0;
  virtual COLORREF SysColor(int colourIndex) const = 0;

  // Milliseconds since the device started.
  virtual std::uint32_t NowMs() = 0;
  // Waits for the next input event until the deadline (none: as long as it takes). Gives nothing
  // when the deadline passed first, or when no input can ever come.
  virtual std::optional<InputEvent> WaitForInput(std::optional<std::uint32_t> deadlineMs) = 0;

  virtual std::string ArgumentText() = 0;
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
  // Returns the shell's result: above 32 on success.
  virtual std::uint32_t OpenWithShell(const ShellRequest& request) = 0;
  [[noreturn]] virtual void End() = 0;

  // The cursor shown over the program's windows changed; a null cursor hides it.
  virtual void ChangeCursor(HCURSOR cursor) = 0;
};

Device& CurrentDevice();
void InstallDevice(std::unique_ptr<Device> device);

// The argument text of a device started with argv: the arguments after the program's path,
// joined by single blanks; empty when there are none.
std::string JoinArguments(int argc, char** argv);

}  // namespace platform::portable
