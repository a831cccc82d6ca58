// What composing costs at least on X (see compose.h): 20 times a second, a frame of COLUMNS
// columns of cells composed straight into a shared-memory image and put to a full-screen window
// with one XShmPutImage, as the floor (floor_put.cpp) puts its copied frame. Runs until SIGTERM
// or SIGINT.  compose_put COLUMNS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compose.h"

namespace {

volatile sig_atomic_t stop = 0;

void Stop(int) {
  stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int columns = argc > 1 ? std::atoi(argv[1]) : 9;
  if (columns < 1) {
    std::fprintf(stderr, "compose_put: COLUMNS is a number above 0\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "compose_put: cannot open the display\n");
    return 1;
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  Window window =
      XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
  XClassHint hint{const_cast<char*>("tessary-compose"), const_cast<char*>("TessaryCompose")};
  XSetClassHint(display, window, &hint);
  XMapRaised(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);

  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                  &segment, unsigned(width), unsigned(height));
  const std::size_t bytes = std::size_t(image->bytes_per_line) * unsigned(height);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);

  // The picture the cells show, on pages of its own as the saver's snapshot is.
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  auto* snapshot =
      static_cast<std::uint32_t*>(std::aligned_alloc(4096, (pixels * 4 + 4095) / 4096 * 4096));
  for (std::size_t i = 0; i < pixels; ++i) snapshot[i] = std::uint32_t(i * 2654435761u) >> 8;
  const int rows = std::max(1, int(std::lround(double(columns) * height / width)));
  const compose_stand_in::Frame frame{reinterpret_cast<std::uint32_t*>(image->data),
                                      std::size_t(image->bytes_per_line) / 4, width, height};

  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (unsigned tick = 0; !stop; ++tick) {
    compose_stand_in::Compose(frame, snapshot, columns, rows, tick, 0x00336699u);
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
    XSync(display, False);
    next.tv_nsec += 50'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  std::free(snapshot);
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
