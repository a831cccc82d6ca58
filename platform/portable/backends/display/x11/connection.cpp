#include "platform/portable/backends/display/x11/connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>

namespace platform::portable::x11 {
namespace {

int errors = 0;

int CountError(::Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

// An error outside any trap is a request of ours that the server refused (a window gone, a
// grab lost): the run goes on, as Windows goes on when a drawing call fails.
int IgnoreError(::Display*, XErrorEvent*) {
  return 0;
}

// The server is gone: nothing can be drawn or restored any more, so the program ends.
int ConnectionLost(::Display*) {
  std::fprintf(stderr, "tessary: the connection to the X display was lost\n");
  std::_Exit(1);
}

// The server may offer MIT-SHM and still be unable to reach our segments (another machine, or
// another IPC namespace): only a segment it could attach counts.
bool SharedMemoryWorks(::Display* display) {
  if (!XShmQueryExtension(display)) return false;
  XShmSegmentInfo segment{};
  segment.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  if (segment.shmid < 0) return false;
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) return false;
  segment.readOnly = False;
  bool attached;
  {
    ErrorTrap trap(display);
    XShmAttach(display, &segment);
    attached = !trap.Failed();
  }
  if (attached) XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  return attached;
}

bool HasExtension(::Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error);
}

}  // namespace

ErrorTrap::ErrorTrap(::Display* display) : display_(display) {
  XSync(display_, False);
  errors = 0;
  previous_ = XSetErrorHandler(CountError);
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previous_);
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return errors != 0;
}

Connection::~Connection() {
  if (display) XCloseDisplay(display);
}

std::unique_ptr<Connection> OpenConnection(std::string& whyNot) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    whyNot = "DISPLAY is not set";
    return nullptr;
  }
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  if (!connection->display) {
    whyNot = std::string("cannot connect to the X display \"") + name + "\"";
    return nullptr;
  }
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(ConnectionLost);
  ::Display* display = connection->display;
  connection->screen = DefaultScreen(display);
  connection->root = RootWindow(display, connection->screen);
  connection->visual = DefaultVisual(display, connection->screen);
  connection->depth = DefaultDepth(display, connection->screen);
  connection->width = DisplayWidth(display, connection->screen);
  connection->height = DisplayHeight(display, connection->screen);
  connection->widthMm = DisplayWidthMM(display, connection->screen);

  // Our pixels are 0x00RRGGBB in 32 bits, which is the server's own layout only on a true-colour
  // screen of 24 or 32 bits with those masks.
  const Visual* visual = connection->visual;
  int formats = 0;
  XPixmapFormatValues* format = XListPixmapFormats(display, &formats);
  int bitsPerPixel = 0;
  for (int i = 0; i < formats; ++i)
    if (format[i].depth == connection->depth) bitsPerPixel = format[i].bits_per_pixel;
  if (format) XFree(format);
  if ((connection->depth != 24 && connection->depth != 32) || bitsPerPixel != 32 ||
      visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF ||
      ImageByteOrder(display) != LSBFirst) {
    whyNot = "the X display's default visual is not 24-bit true colour";
    return nullptr;
  }
  connection->shm = SharedMemoryWorks(display);
  connection->dri3 = HasExtension(display, "DRI3");
  return connection;
}

}  // namespace platform::portable::x11
