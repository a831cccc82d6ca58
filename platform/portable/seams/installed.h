// The one backend of an interface that the program chose at start-up. Nothing is chosen by
// default: asking before a choice stops the program with a message naming what is missing
// (the interface's kSeamName), instead of running on a test double.
#pragma once

#include <memory>

namespace platform::portable {

// Stops the program when a backend it needs was never chosen: a mistake of the program's own.
[[noreturn]] void MissingBackend(const char* what);

template <class Interface>
class Installed {
 public:
  static Interface& Get() {
    if (!Chosen()) MissingBackend(Interface::kSeamName);
    return *Slot();
  }
  static bool Chosen() { return Slot() != nullptr; }
  // Null puts the interface back as never chosen.
  static void Install(std::unique_ptr<Interface> chosen) { Slot() = std::move(chosen); }

 private:
  // Made on first use, like any other piece of the layer's state.
  static std::unique_ptr<Interface>& Slot() {
    static std::unique_ptr<Interface> chosen;
    return chosen;
  }
};

}  // namespace platform::portable
