// A Wayland compositor of the tests' own: outputs that show known pictures, the globals the
// saver binds (wl_compositor, wl_shm, xdg-output, layer-shell, a seat, the standard capture
// protocol, and wlroots screencopy as a trap), composing nothing but keeping the last frame
// committed on each layer surface. It checks what the client asks against the protocols; a
// violation ends it with one line on standard error and exit status 3.
#pragma once

#include <wayland-server.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace test_compositor {

enum class Failure {
  none,
  failFrame,          // every frame fails (reason unknown)
  stopSession,        // the session stops when a frame is captured
  stopAtOnce,         // the session stops before it tells its constraints
  constraintsChange,  // the first frame fails as the constraints are told anew
  silent,             // a capture is never answered
};

struct Picture {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// An output at scale 1: TEST-1, TEST-2, ... side by side from the left, in the order given.
struct Output {
  std::string name;
  Picture picture;             // as the user sees it
  std::int32_t transform = 0;  // wl_output's: normal, or 90 (1)
  std::int32_t x = 0;          // logical position
  // The picture as the hardware scans it out, the buffer a capture gets.
  Picture Scanned() const;
};

struct Options {
  std::string socket = "wayland-test";
  std::vector<std::uint32_t> shmFormats;  // the capture's constraints; XRGB8888 when none given
  Failure failure = Failure::none;
};

struct LayerSurface;

struct Surface {
  wl_resource* resource = nullptr;
  wl_resource* pendingBuffer = nullptr;
  bool bufferAttached = false;  // attach since the last commit (the buffer may be null)
  std::int32_t pendingScale = 1, scale = 1;
  LayerSurface* layer = nullptr;
  const Output* output = nullptr;  // of its layer surface
  std::vector<wl_resource*> frameCallbacks;
  Picture frame;  // the last buffer committed, copied
  bool mapped = false;
  std::uint64_t commits = 0;  // with a buffer
};

struct LayerSurface {
  wl_resource* resource = nullptr;
  Surface* surface = nullptr;
  std::uint32_t keyboard = 0;  // keyboard_interactivity
  std::set<std::uint32_t> sentSerials;
  bool acked = false;  // any configure acknowledged
  bool configured = false;
};

struct Server {
  wl_display* display = nullptr;
  Options options;
  std::vector<Output> outputs;
  std::set<Surface*> surfaces;
  std::vector<wl_resource*> keyboards, pointers;
  Surface* keyboardFocus = nullptr;
  Surface* pointerFocus = nullptr;
  std::uint32_t serial = 0;
  int sessions = 0, framesReady = 0, framesFailed = 0;
  std::string keymap;  // xkb text, NUL included
  bool violated = false;

  std::uint32_t NextSerial() { return ++serial; }
  // Ends the run: the client broke a rule.
  void Violation(const std::string& what);
  // The mapped layer surface on the output, or null.
  const Surface* Shown(const Output& output) const;
  const Output* FindOutput(const std::string& name) const;
  void Focus(Surface* surface);
  void Unfocus(Surface* surface);
};

Server& TheServer();

// wl_compositor, the outputs, xdg-output, layer-shell, the seat
void AddSurfaceGlobals(Server& server);
void AddCaptureGlobals(Server& server);  // ext capture and the screencopy trap

std::uint32_t NowMs();

}  // namespace test_compositor
