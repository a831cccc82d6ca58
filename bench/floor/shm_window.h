// A full-screen override-redirect window and a shared-memory image of its size, put to it with
// one XShmPutImage: how the X floor programs present a frame.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <cstdint>

namespace stand_in {

// Presents frames through memory shared with the X server, so the pixels don't travel over the
// connection. Open must succeed first; then the caller fills the pixels, row by row at the given
// stride, and calls Present for each frame. The destructor gives back the segment and the
// connection.
class ShmWindow {
 public:
  // False when there is no display.
  bool Open(const char* instance, const char* className) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    const int screen = DefaultScreen(display_);
    width = DisplayWidth(display_, screen);
    height = DisplayHeight(display_, screen);
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone, so it keeps the full-screen place and size
    // asked for.
    attributes.override_redirect = True;
    // With no background the server paints nothing into the window before the first frame.
    attributes.background_pixmap = None;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width),
                            unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixmap, &attributes);
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(className)};
    XSetClassHint(display_, window_, &hint);
    XMapRaised(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                             unsigned(DefaultDepth(display_, screen)), ZPixmap, nullptr, &segment_,
                             unsigned(width), unsigned(height));
    // The segment is sized from the image's own row length, which may include padding. At 32 bits
    // a pixel, 1920 x 1080 with unpadded rows gives 7680 bytes a row, a stride of 1920 and 8294400
    // bytes.
    bytes = std::size_t(image_->bytes_per_line) * unsigned(height);
    stride = std::size_t(image_->bytes_per_line) / 4;
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display_, &segment_);
    // The server must have handled the attach before the segment is marked for removal. Once
    // marked, it lasts until the last process detaches, so it can't outlive the program even if
    // that is killed.
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    pixels = reinterpret_cast<std::uint32_t*>(image_->data);
    return true;
  }

  void Present() {
    XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, unsigned(width), unsigned(height),
                 False);
    // Waits until the server has handled the put, so the caller can overwrite the pixels for the
    // next frame without changing this one.
    XSync(display_, False);
  }

  ~ShmWindow() {
    if (!display_) return;
    XShmDetach(display_, &segment_);
    shmdt(segment_.shmaddr);
    XCloseDisplay(display_);
  }

  int width = 0, height = 0;
  std::size_t bytes = 0, stride = 0;  // of the image; stride in pixels
  std::uint32_t* pixels = nullptr;

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
};

}  // namespace stand_in
