// What the program asks of the system it runs on besides a display: usable before any display
// is opened, and without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace platform::portable {

struct ShellRequest {
  HWND owner;
  std::optional<std::string> operation;
  std::string file;
  std::optional<std::string> parameters;
  std::optional<std::string> directory;
  int showCommand;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual std::string ArgumentText() = 0;
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
  // Returns the shell's result: above 32 on success.
  virtual std::uint32_t OpenWithShell(const ShellRequest& request) = 0;
  [[noreturn]] virtual void End() = 0;

  // What a program that never chose one is told is missing.
  static constexpr const char* kSeamName = "host";
};

}  // namespace platform::portable
