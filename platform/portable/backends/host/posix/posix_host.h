// The host of the native Linux program: its arguments, standard error for messages until a
// toolkit that can show them is open, the desktop's opener for addresses, and exit.
#pragma once

#include <functional>
#include <string>

#include "platform/portable/seams/host.h"

namespace platform::portable {

class PosixHost final : public Host {
 public:
  // Shows the box and returns once it is dismissed; false when it cannot be shown (no display),
  // and the host then writes the line to standard error.
  using MessageBoxPresenter =
      std::function<bool(const std::string& text, const std::string& caption)>;
  // Opens the request's file with the desktop's handler; gives the shell's result.
  using ShellOpener = std::function<std::uint32_t(const ShellRequest& request)>;

  // The argument text as the program already has it.
  explicit PosixHost(std::string argumentText);

  std::string ArgumentText() override { return arguments_; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  std::uint32_t OpenWithShell(const ShellRequest& request) override;
  [[noreturn]] void End() override;

  // A toolkit that can show message boxes takes them over; none: standard error again.
  void SetMessageBoxPresenter(MessageBoxPresenter presenter) { presenter_ = std::move(presenter); }
  // A toolkit that knows the desktop's handlers opens addresses; none: xdg-open again.
  void SetShellOpener(ShellOpener opener) { opener_ = std::move(opener); }

 private:
  std::string arguments_;
  MessageBoxPresenter presenter_;
  ShellOpener opener_;
};

// The posix host the program runs on, or null when the host is another.
PosixHost* CurrentPosixHost();

}  // namespace platform::portable
