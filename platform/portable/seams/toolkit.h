// The portable layer's dialog toolkits are pluggable: scripted for tests, a real one on a display.
#pragma once

#include <memory>

#include "platform/dialog.h"

namespace platform::portable {

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual bool ShowModal(const FormDescription& form, const DialogEvents& events, HWND owner) = 0;

  // What a program that never chose one is told is missing.
  static constexpr const char* kSeamName = "dialog toolkit";
};

// The toolkit the program chose at start-up.
Toolkit& CurrentToolkit();
void InstallToolkit(std::unique_ptr<Toolkit> toolkit);

}  // namespace platform::portable
