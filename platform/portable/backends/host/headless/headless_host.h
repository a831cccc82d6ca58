// The headless host: argument text a test sets, and message boxes, shell requests and the end of
// the program recorded instead of shown.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/portable/seams/host.h"

namespace headless {

// Thrown where the program would end at once, so that a test can see it end.
struct ProgramEnded : std::runtime_error {
  ProgramEnded() : std::runtime_error("program ended") {}
};

struct MessageBoxShown {
  std::string text;
  std::string caption;
};

class HeadlessHost final : public platform::portable::Host {
 public:
  std::string ArgumentText() override { return arguments_; }
  void SetArgumentText(const std::string& text) { arguments_ = text; }

  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messageBoxes_.push_back({text, caption});
  }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }

  std::uint32_t OpenWithShell(const platform::portable::ShellRequest& request) override;
  const std::vector<platform::portable::ShellRequest>& ShellRequests() const {
    return shellRequests_;
  }

  [[noreturn]] void End() override { throw ProgramEnded(); }

 private:
  std::string arguments_;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<platform::portable::ShellRequest> shellRequests_;
};

}  // namespace headless
