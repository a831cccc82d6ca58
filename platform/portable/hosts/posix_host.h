// The host of the native Linux program: its arguments, standard error for messages until a
// toolkit that can show them is open, the desktop's opener for addresses, and exit.
#pragma once

#include <functional>
#include <string>

#include "platform/portable/host.h"

namespace platform::portable {

class PosixHost final : public Host {
 public:
  using MessageBoxPresenter =
      std::function<void(const std::string& text, const std::string& caption)>;

  PosixHost(int argc, char** argv);

  std::string ArgumentText() override { return arguments_; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  std::uint32_t OpenWithShell(const ShellRequest& request) override;
  [[noreturn]] void End() override;

  // A toolkit that can show message boxes takes them over; none: standard error again.
  void SetMessageBoxPresenter(MessageBoxPresenter presenter) { presenter_ = std::move(presenter); }

 private:
  std::string arguments_;
  MessageBoxPresenter presenter_;
};

// The posix host the program runs on, or null when the host is another.
PosixHost* CurrentPosixHost();

}  // namespace platform::portable
