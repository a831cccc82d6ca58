// The one backend of an interface that the program chose at start-up. Nothing is chosen by
// default: asking before a choice stops the program with a message naming what is missing,
// instead of running on a test double.
#pragma once

#include <memory>

namespace platform::portable {

// Stops the program when a backend it needs was never chosen: a mistake of the program's own.
[[noreturn]] void MissingBackend(const char* what);

template <class Interface>
class Installed {
 public:
  // `what` names the interface in the message ("display", "registry store").
  explicit Installed(const char* what) : what_(what) {}

  Interface& Get() {
    if (!chosen_) MissingBackend(what_);
    return *chosen_;
  }
  bool Chosen() const { return chosen_ != nullptr; }
  // Null puts the interface back as never chosen.
  void Install(std::unique_ptr<Interface> chosen) { chosen_ = std::move(chosen); }

 private:
  const char* what_;
  std::unique_ptr<Interface> chosen_;
};

}  // namespace platform::portable
