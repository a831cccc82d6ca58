// The connection to the X server and what the display reads from it once: the screen's root, its
// size and pixel format, and the extensions the compositions depend on.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/backends/display/x11/xlib.h"

namespace platform::portable::x11 {

struct Connection {
  ::Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0;
  int height = 0;
  int widthMm = 0;
  bool shm = false;   // MIT-SHM, usable by this client
  bool dri3 = false;  // the server renders with a GPU

  ~Connection();
};

// The default display ($DISPLAY), or null with the reason.
std::unique_ptr<Connection> OpenConnection(std::string& whyNot);

// Collects the X errors of the requests made while it lives instead of ending the program, as
// Xlib's default handler would; Failed() waits for the server's answers first.
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool Failed();

 private:
  ::Display* display_;
  int (*previous_)(::Display*, XErrorEvent*);
};

}  // namespace platform::portable::x11
