// The floor of a full-screen effect on X: 20 times a second, one full frame copied into a
// shared-memory image and put to a full-screen window with one XShmPutImage. No effect can show a
// new full-screen picture each tick for less. Runs until SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;

void Stop(int) {
  stop = 1;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "floor_put: cannot open the display\n");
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
  XClassHint hint{const_cast<char*>("tessary-floor"), const_cast<char*>("TessaryFloor")};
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

  // Two frames that differ, so that every tick shows a new picture.
  std::vector<std::uint32_t> frames[2];
  for (int f = 0; f < 2; ++f) {
    frames[f].resize(bytes / 4);
    for (std::size_t i = 0; i < frames[f].size(); ++i)
      frames[f][i] = std::uint32_t(i * 2654435761u) >> (8 * f + 8);
  }

  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (unsigned tick = 0; !stop; ++tick) {
    std::memcpy(image->data, frames[tick % 2].data(), bytes);
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
    XSync(display, False);
    next.tv_nsec += 50'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
