// test_compositor --socket NAME --picture FILE.ppm [--transform 90] [--picture ...]
//                 [--formats F,...] [--fail WHAT]
//
// Each picture (a binary PPM) is an output, TEST-1, TEST-2, ... side by side, at the picture's
// size as the user sees it; --transform 90 turns the output of the picture before it.
// Listens on $XDG_RUNTIME_DIR/NAME, and for its controller on $XDG_RUNTIME_DIR/NAME.control:
// a line each way, "show OUTPUT FILE" (writes what the output shows as a PPM: "cover N" with
// the cover's commits so far, or "picture"), "key Escape|space|Return|a", "motion X Y",
// "status".
// --formats: the wl_shm formats a capture session offers, by name (xrgb8888, argb8888,
// xbgr8888, abgr8888, rgb565); --fail: every frame fails (frame), the session stops at its
// capture (stop) or at once (stop-at-once), the first frame fails as the constraints are told
// again (constraints-change), or no capture is ever answered (silent).
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "compositor.h"
#include "tests/fixtures/ppm_file.h"

namespace test_compositor {
namespace {

// Runs the compositor from the command line: main fills the one shared Server from the options,
// adds the globals, opens the control socket and then the Wayland socket, and enters the event
// loop. The loop accepts controllers in OnController and reads them in OnControllerData, which
// cuts the bytes into lines; Answer carries out each line on the Server, through Key and Motion
// for input. A signal or a Violation stops the loop, after which main cleans up and returns the
// exit status.
Server theServer;

// Writes three bytes per pixel, red first, and drops the top byte: 0x00112233 becomes 11 22 33. A
// file already at the path is replaced. False when the stream has failed, as when the path cannot
// be opened.
bool WritePpm(const std::string& path, const Picture& picture) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  std::vector<unsigned char> rgb(picture.pixels.size() * 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    rgb[3 * i] = (picture.pixels[i] >> 16) & 0xFF;
    rgb[3 * i + 1] = (picture.pixels[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = picture.pixels[i] & 0xFF;
  }
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  return bool(out);
}

// Appends to formats in the order named, so a repeated --formats adds to the list. An unknown or
// empty name gives false, with the names before it already appended; an empty list gives false as
// well.
bool ParseFormats(const std::string& list, std::vector<std::uint32_t>& formats) {
  static const std::map<std::string, std::uint32_t> known = {{"xrgb8888", WL_SHM_FORMAT_XRGB8888},
                                                             {"argb8888", WL_SHM_FORMAT_ARGB8888},
                                                             {"xbgr8888", WL_SHM_FORMAT_XBGR8888},
                                                             {"abgr8888", WL_SHM_FORMAT_ABGR8888},
                                                             {"rgb565", WL_SHM_FORMAT_RGB565}};
  std::stringstream words(list);
  for (std::string word; std::getline(words, word, ',');) {
    auto found = known.find(word);
    if (found == known.end()) return false;
    formats.push_back(found->second);
  }
  return !formats.empty();
}

// Builds a US layout and returns it as text, or an empty string when xkbcommon cannot make it,
// which main takes as a reason not to start.
std::string MakeKeymap() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  std::string text;
  if (keymap) {
    char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The length given includes the final NUL, so size() is one more than strlen. xkbcommon hands
    // over the string, hence the free below.
    text.assign(s, std::strlen(s) + 1);
    std::free(s);
    xkb_keymap_unref(keymap);
  }
  if (context) xkb_context_unref(context);
  return text;
}

// --- the controller's connection

std::string Key(Server& server, const std::string& name) {
  static const std::map<std::string, std::uint32_t> codes = {
      {"Escape", 1}, {"Return", 28}, {"a", 30}, {"space", 57}};  // evdev
  auto code = codes.find(name);
  if (code == codes.end()) return "unknown key";
  // Needs a surface with the focus: its client decides which keyboards get the key.
  if (!server.keyboardFocus) return "no keyboard focus";
  for (wl_resource* k : server.keyboards) {
    if (wl_resource_get_client(k) != wl_resource_get_client(server.keyboardFocus->resource))
      continue;
    // Press and release go out together, each with a serial of its own, so one command is a whole
    // keystroke. The answer is ok even when the focused client has no keyboard object.
    wl_keyboard_send_key(k, server.NextSerial(), NowMs(), code->second,
                         WL_KEYBOARD_KEY_STATE_PRESSED);
    wl_keyboard_send_key(k, server.NextSerial(), NowMs(), code->second,
                         WL_KEYBOARD_KEY_STATE_RELEASED);
  }
  return "ok";
}

std::string Motion(Server& server, int x, int y) {
  if (!server.pointerFocus) return "no pointer focus";
  for (wl_resource* p : server.pointers) {
    if (wl_resource_get_client(p) != wl_resource_get_client(server.pointerFocus->resource))
      continue;
    // Wayland's fixed-point numbers have 8 fraction bits: 5 is sent as 1280.
    wl_pointer_send_motion(p, NowMs(), wl_fixed_from_int(x), wl_fixed_from_int(y));
    // The frame event came with a later version of wl_pointer, and a client that bound an older
    // one must not be sent it.
    if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
  }
  return "ok";
}

// Carries out one line and returns the reply without its newline. Words are split at white space,
// so a path cannot contain any; missing numbers count as 0, so "motion 5" means 5, 0.
std::string Answer(Server& server, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "show") {
    std::string name, path;
    words >> name >> path;
    const Output* output = server.FindOutput(name);
    if (!output) return "no output " + name;
    const Surface* cover = server.Shown(*output);
    // With no mapped layer surface on the output, its own picture is what shows. The frame is a
    // copy of the last commit, so the client's buffer is not needed here.
    if (!WritePpm(path, cover ? cover->frame : output->picture)) return "cannot write " + path;
    // The number of commits lets the controller tell a new frame from one it has already seen.
    return cover ? "cover " + std::to_string(cover->commits) : "picture";
  }
  if (command == "key") {
    std::string name;
    words >> name;
    return Key(server, name);
  }
  if (command == "motion") {
    int x = 0, y = 0;
    words >> x >> y;
    return Motion(server, x, y);
  }
  if (command == "status")
    return "sessions " + std::to_string(server.sessions) + " ready " +
           std::to_string(server.framesReady) + " failed " + std::to_string(server.framesFailed);
  return "unknown command";
}

// One per controller connection: made in OnController, and freed in OnControllerData when the
// connection ends.
struct Controller {
  int fd;
  // Bytes received after the last newline, kept until the rest of their line arrives.
  std::string pending;
  wl_event_source* source = nullptr;
};

int OnControllerData(int fd, std::uint32_t mask, void* data) {
  auto* c = static_cast<Controller*>(data);
  char bytes[512];
  // A hangup or error without readable data counts as 0 bytes, so it ends the connection just as
  // end of file and a failed read do.
  ssize_t got = (mask & WL_EVENT_READABLE) ? read(fd, bytes, sizeof bytes) : 0;
  if (got <= 0) {
    // The source goes before the descriptor is closed, so the loop does not keep watching a number
    // that a new connection may get.
    wl_event_source_remove(c->source);
    close(fd);
    delete c;
    return 0;
  }
  c->pending.append(bytes, std::size_t(got));
  // One read may bring several lines or part of one: "key a\nsta" answers "key a" and leaves "sta"
  // waiting.
  for (std::size_t end; (end = c->pending.find('\n')) != std::string::npos;) {
    std::string reply = Answer(theServer, c->pending.substr(0, end)) + "\n";
    c->pending.erase(0, end + 1);
    // Events for the clients go out before the controller hears the answer.
    wl_display_flush_clients(theServer.display);
    if (write(fd, reply.data(), reply.size()) < 0) break;
  }
  return 0;
}

int OnController(int listening, std::uint32_t, void*) {
  int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  // A failed accept costs that connection only; the listening socket stays in the loop.
  if (fd < 0) return 0;
  auto* c = new Controller{fd, {}};
  c->source = wl_event_loop_add_fd(wl_display_get_event_loop(theServer.display), fd,
                                   WL_EVENT_READABLE, OnControllerData, c);
  return 0;
}

// The event loop calls this as an ordinary callback, not in signal context, so it may call into
// libwayland.
int OnEndSignal(int, void* data) {
  wl_display_terminate(static_cast<wl_display*>(data));
  return 0;
}

// Returns the exit status 2, so main can report and leave in one statement.
int Usage(const char* why) {
  std::cerr << "test_compositor: " << why
            << "\nusage: test_compositor --socket NAME --picture FILE.ppm [--transform 90] "
               "[--picture ...] [--formats F,...] [--fail WHAT]\n";
  return 2;
}

}  // namespace

Server& TheServer() {
  return theServer;
}

// Milliseconds cut to the 32 bits of Wayland's event times: they wrap after about 49.7 days, so
// only differences mean something.
std::uint32_t NowMs() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reports the first violation only, as later ones may just follow from it. Terminating makes
// wl_display_run return after the current dispatch; this call itself returns, so a handler must
// still stop its own work.
void Server::Violation(const std::string& what) {
  if (violated) return;
  violated = true;
  std::cerr << "test compositor: protocol violation: " << what << std::endl;
  wl_display_terminate(display);
}

}  // namespace test_compositor

int main(int argc, char** argv) {
  using namespace test_compositor;
  Server& server = TheServer();
  Options& options = server.options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option takes a value, so the arguments are read in pairs and one left over at the end
    // is an error.
    if (i + 1 >= argc) return Usage(("no value for " + arg).c_str());
    std::string value = argv[++i];
    if (arg == "--socket") {
      options.socket = value;
    } else if (arg == "--picture") {
      Output output;
      output.name = "TEST-" + std::to_string(server.outputs.size() + 1);
      if (!test_fixtures::ReadPpm(value, output.picture))
        return Usage(("no binary PPM in " + value).c_str());
      // Outputs adjoin in logical space: after a picture 320 wide at 0, the next starts at 320.
      // The width is the one the user sees, so --transform does not move the neighbours.
      if (!server.outputs.empty())
        output.x = server.outputs.back().x + server.outputs.back().picture.width;
      server.outputs.push_back(std::move(output));
    } else if (arg == "--transform") {
      // Applies to the latest picture, so it must follow its --picture.
      if (server.outputs.empty() || value != "90") return Usage("--transform 90 after a picture");
      server.outputs.back().transform = WL_OUTPUT_TRANSFORM_90;
    } else if (arg == "--formats") {
      if (!ParseFormats(value, options.shmFormats)) return Usage("unknown format");
    } else if (arg == "--fail") {
      if (value == "frame")
        options.failure = Failure::failFrame;
      else if (value == "stop")
        options.failure = Failure::stopSession;
      else if (value == "stop-at-once")
        options.failure = Failure::stopAtOnce;
      else if (value == "constraints-change")
        options.failure = Failure::constraintsChange;
      else if (value == "silent")
        options.failure = Failure::silent;
      else
        return Usage("--fail is frame, stop, stop-at-once, constraints-change or silent");
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (options.shmFormats.empty()) options.shmFormats.push_back(WL_SHM_FORMAT_XRGB8888);
  if (server.outputs.empty()) return Usage("no picture");
  server.keymap = MakeKeymap();
  if (server.keymap.empty()) return Usage("no xkb keymap");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return Usage("XDG_RUNTIME_DIR is not set");

  server.display = wl_display_create();
  if (wl_display_init_shm(server.display) != 0) return Usage("no wl_shm");
  // wl_display_init_shm already offers XRGB8888 and ARGB8888; the others must be added before a
  // client can make buffers of them.
  for (std::uint32_t format : options.shmFormats)
    if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888)
      wl_display_add_shm_format(server.display, format);
  AddSurfaceGlobals(server);
  AddCaptureGlobals(server);

  wl_event_loop* loop = wl_display_get_event_loop(server.display);
  const std::string control = std::string(runtime) + "/" + options.socket + ".control";
  // A socket file left by an earlier run would make bind fail.
  unlink(control.c_str());
  int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control.c_str());
  if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      listen(listening, 4))
    return Usage(("cannot listen on " + control).c_str());
  wl_event_loop_add_fd(loop, listening, WL_EVENT_READABLE, OnController, nullptr);
  wl_event_loop_add_signal(loop, SIGTERM, OnEndSignal, server.display);
  wl_event_loop_add_signal(loop, SIGINT, OnEndSignal, server.display);
  // The Wayland socket last: its appearing tells the test that the control socket is there.
  if (wl_display_add_socket(server.display, options.socket.c_str()) != 0)
    return Usage(("cannot listen on " + options.socket).c_str());

  // Blocks until OnEndSignal or Violation terminates the display.
  wl_display_run(server.display);
  // Clients go first, because wl_display_destroy does not destroy them: their resources' destroy
  // handlers run here, while the display still exists.
  wl_display_destroy_clients(server.display);
  wl_display_destroy(server.display);
  unlink(control.c_str());
  // 3 marks a broken rule and 0 an orderly end by signal; 2 was returned earlier for a failed
  // start.
  return server.violated ? 3 : 0;
}
