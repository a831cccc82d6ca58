/*
 * Takes a picture of one output through KWin's screenshot service on the session bus.
 * CaptureWithKWinScreenShot runs an Exchange on a worker thread; the Exchange opens a private bus
 * connection, hands KWin the write end of a pipe and turns its own main context until both the
 * reply and the end of the bytes are in. The reply describes the layout, which LayoutOf extracts,
 * and PictureFromKWin checks the bytes against it before it converts them. A step that fails
 * leaves its reason in whyNot and no picture.
 */
#include "platform/portable/backends/display/wayland/kwin_screenshot.h"
#include "platform/portable/backends/display/wayland/session_bus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace platform::portable::wayland {
namespace {

constexpr const char* kService = "org.kde.KWin.ScreenShot2";
constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kRefused = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";

// QImage's formats of four bytes a pixel: B G R A in memory, or R G B A.
bool BlueFirst(std::uint32_t format) {
  return format == 4 || format == 5 || format == 6;  // RGB32, ARGB32, premultiplied
}
bool RedFirst(std::uint32_t format) {
  return format == 16 || format == 17 || format == 18;  // RGBX8888, RGBA8888, premultiplied
}

std::string ThisProgram() {
  char path[4096];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "this program";
  return std::string(path, std::size_t(length));
}

std::string Refusal() {
  return "KWin refused the picture of the screen to " + ThisProgram() +
         ": it gives it only to a program whose desktop entry lists "
         "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 with the program's path as "
         "Exec; install the tessary package (its entry does so) and run the installed tessary";
}

// GIO's threads must never take the process's signals: the supervisor reads them from a
// signalfd, and the display wait ends the program on them. Every thread GIO makes stems from
// the thread the exchange runs on, which takes no signal; this one waits for it and still
// hears them.
template <typename Work>
void OnThreadWithoutSignals(Work work) {
  // A new thread inherits the signal mask of its creator, so the signals are blocked before the
  // worker exists and restored right after. Blocking them inside the worker would leave a moment
  // in which it could take one. The join lets `work` refer to the caller's locals.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread worker(work);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  worker.join();
}

// The session bus's address, without GLib's autolaunch, which would start a bus of its own
// where KWin is not.
std::optional<std::string> SessionBusAddress() {
  // The variable comes first, as it is the session's own word. The socket in the runtime folder is
  // named only if it exists, so that a missing bus is reported as such and not as a failed
  // connection.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string socket = std::string(runtime) + "/bus";
    if (access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
  }
  return std::nullopt;
}

// One call to KWin's service on a main context of our own, with the pipe it writes to read
// as the bytes come, whichever of the reply and the bytes comes first.
class Exchange {
 public:
  // GIO delivers the results of asynchronous calls to the context that is the thread's default
  // when they start, so the push has to come before any call. The deadline is in microseconds,
  // hence the factor 1000. One timer covers connecting, the reply and the bytes together, not each
  // on its own.
  Exchange() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    deadline_ = g_get_monotonic_time() + std::int64_t(kKWinAnswerMs) * 1000;
    GSource* timeout = g_timeout_source_new(guint(kKWinAnswerMs));
    g_source_set_callback(timeout, OnTimeout, this, nullptr);
    g_source_attach(timeout, context_);
    sources_.push_back(timeout);
  }

  // The sources go first, so neither the timer nor the pipe watch can fire any more. Callbacks
  // heard in the loop below may still fill in bus_, reply_ or error_, which is why these are freed
  // only after it. The context must be popped on the thread that pushed it, so an Exchange has to
  // live and die on one thread.
  ~Exchange() {
    for (GSource* source : sources_) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    g_cancellable_cancel(cancellable_);
    // What was cancelled is told on our context: heard here, before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    if (reply_) g_variant_unref(reply_);
    if (error_) g_error_free(error_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (readEnd_ >= 0) close(readEnd_);
    g_object_unref(cancellable_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The reply's dictionary and the bytes written, or null with the reason.
  GVariant* Call(const char* method, GVariant* arguments, std::size_t mostBytes,
                 std::string& whyNot) {
    // The arguments arrive as a floating variant. Taking the reference here means they are
    // released on every path through Run, also where it returns before the call is made. The
    // answer belongs to the caller.
    g_variant_ref_sink(arguments);
    GVariant* answer = Run(method, arguments, mostBytes, whyNot);
    g_variant_unref(arguments);
    return answer;
  }

  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  GVariant* Run(const char* method, GVariant* arguments, std::size_t mostBytes,
                std::string& whyNot) {
    std::optional<std::string> address = SessionBusAddress();
    if (!address) {
      whyNot =
          "no session bus to reach KWin's screenshot service on (DBUS_SESSION_BUS_ADDRESS is not "
          "set)";
      return nullptr;
    }
    g_dbus_connection_new_for_address(
        address->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_, OnConnected, this);
    while (!bus_ && !error_ && !timedOut_) g_main_context_iteration(context_, TRUE);
    // The wait ends with a bus, an error or the timeout, so with neither bus nor timeout error_ is
    // set and can be read.
    if (!bus_) {
      whyNot = timedOut_ ? "the session bus has not answered in 5 seconds"
                         : std::string("cannot reach the session bus: ") + error_->message;
      return nullptr;
    }

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      whyNot = std::string("cannot make a pipe for KWin's picture: ") + std::strerror(errno);
      return nullptr;
    }
    readEnd_ = ends[0];
    // OnReadable reads until nothing is left; on a blocking pipe its last read would stall the
    // context, and the timer with it.
    fcntl(readEnd_, F_SETFL, fcntl(readEnd_, F_GETFL) | O_NONBLOCK);
    mostBytes_ = mostBytes;
    GUnixFDList* descriptors = g_unix_fd_list_new();
    GError* failure = nullptr;
    // The list takes a duplicate, so our own write end can be closed straight after. This first
    // entry gets index 0, the number the handle in the arguments must carry.
    int index = g_unix_fd_list_append(descriptors, ends[1], &failure);
    close(ends[1]);  // only KWin writes: the bytes end when it closes its end
    if (index < 0) {
      whyNot = std::string("cannot pass the pipe to KWin: ") + failure->message;
      g_error_free(failure);
      g_object_unref(descriptors);
      return nullptr;
    }
    GSource* pipeWatch =
        g_unix_fd_source_new(readEnd_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(pipeWatch, G_SOURCE_FUNC(OnReadable), this, nullptr);
    g_source_attach(pipeWatch, context_);
    sources_.push_back(pipeWatch);

    // The call gets what is left of the shared time, in milliseconds. It is kept at 1 or more
    // because GIO reads -1 as its own default timeout.
    std::int64_t left = (deadline_ - g_get_monotonic_time()) / 1000;
    g_dbus_connection_call_with_unix_fd_list(
        bus_, kService, kPath, kService, method, arguments, G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, int(left > 1 ? left : 1), descriptors, cancellable_,
        OnReply, this);
    g_object_unref(descriptors);
    // The reply and the end of the pipe may come in either order, and both are needed. A failed
    // read also sets bytesEnded_, so the wait then goes on for the reply, or for the error KWin
    // may send instead.
    while (!timedOut_ && !error_ && !(reply_ && bytesEnded_))
      g_main_context_iteration(context_, TRUE);

    // KWin's own error is told first, since a refusal explains an empty pipe better than a timeout
    // or a failed read would.
    if (error_) {
      whyNot = Explained(error_);
      return nullptr;
    }
    if (timedOut_) {
      whyNot = reply_ ? "KWin has not written the picture of the screen in 5 seconds"
                      : "KWin's screenshot service has not answered in 5 seconds";
      return nullptr;
    }
    if (readFailed_) {
      whyNot = tooMany_ ? "KWin wrote more bytes for the picture of the screen than its size"
                        : "cannot read the picture KWin wrote: " + readFailure_;
      return nullptr;
    }
    // The child has a reference of its own, so it outlives reply_, which the destructor frees.
    GVariant* results = g_variant_get_child_value(reply_, 0);
    return results;
  }

  // Turns an error into a sentence for the user. A timeout of the call reads the same as one of
  // our own timer, and the names of remote errors pick out the refusal and the missing service.
  static std::string Explained(GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      return "KWin's screenshot service has not answered in 5 seconds";
    std::string remote;
    if (gchar* name = g_dbus_error_get_remote_error(error)) {
      remote = name;
      g_free(name);
    }
    if (remote == kRefused) return Refusal();
    if (remote == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        remote == "org.freedesktop.DBus.Error.NameHasNoOwner")
      return "KWin offers no screenshot service (org.kde.KWin.ScreenShot2) on the session bus "
             "for the saver's picture of the screen; it is KWin's screenshot effect, which must "
             "be on";
    // Must come after the name was fetched, because GLib finds the name in the very prefix that
    // this removes from the message.
    g_dbus_error_strip_remote_error(error);
    return std::string("KWin gave no picture of the screen: ") + error->message;
  }

  // Keeps either the bus or the first error; a later error is freed, so error_ is not overwritten
  // and leaked. OnReply does the same for the reply.
  static void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto& self = *static_cast<Exchange*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (bus)
      self.bus_ = bus;
    else if (!self.error_)
      self.error_ = error;
    else
      g_error_free(error);
  }

  static void OnReply(GObject* bus, GAsyncResult* result, gpointer data) {
    auto& self = *static_cast<Exchange*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus),
                                                                      nullptr, result, &error);
    if (reply)
      self.reply_ = reply;
    else if (!self.error_)
      self.error_ = error;
    else
      g_error_free(error);
  }

  static gboolean OnReadable(gint fd, GIOCondition, gpointer data) {
    auto& self = *static_cast<Exchange*>(data);
    unsigned char chunk[65536];
    for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        // Tested before the bytes are added, so bytes_ cannot grow past mostBytes_ however much is
        // written.
        if (self.bytes_.size() + std::size_t(got) > self.mostBytes_) {
          self.readFailed_ = self.tooMany_ = self.bytesEnded_ = true;
          return G_SOURCE_REMOVE;
        }
        self.bytes_.insert(self.bytes_.end(), chunk, chunk + got);
        continue;
      }
      // A read of 0 means that every write end is closed: the picture is complete.
      if (got == 0) {
        self.bytesEnded_ = true;
        return G_SOURCE_REMOVE;
      }
      if (errno == EINTR) continue;
      // The pipe is empty for now; the watch stays and calls again when more arrives.
      if (errno == EAGAIN) return G_SOURCE_CONTINUE;
      self.readFailure_ = std::strerror(errno);
      self.readFailed_ = self.bytesEnded_ = true;
      return G_SOURCE_REMOVE;
    }
  }

  static gboolean OnTimeout(gpointer data) {
    static_cast<Exchange*>(data)->timedOut_ = true;
    return G_SOURCE_REMOVE;
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  // Holds one reference to each source. G_SOURCE_REMOVE only detaches a source from the context,
  // so the destructor can still destroy and release it.
  std::vector<GSource*> sources_;
  std::int64_t deadline_ = 0;
  GDBusConnection* bus_ = nullptr;
  GVariant* reply_ = nullptr;
  GError* error_ = nullptr;
  bool timedOut_ = false;
  int readEnd_ = -1;
  std::size_t mostBytes_ = 0;
  std::vector<unsigned char> bytes_;
  bool bytesEnded_ = false;
  bool readFailed_ = false;
  bool tooMany_ = false;
  std::string readFailure_;
};

// Returns a floating variant, which the "@a{sv}" in the caller's g_variant_new takes over.
GVariant* Options() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  // Pixels of the output, not of its logical size; the saver's own pointer is hidden anyway.
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  return g_variant_builder_end(&options);
}

std::optional<KWinPictureLayout> LayoutOf(GVariant* results, std::string& whyNot) {
  KWinPictureLayout layout;
  const gchar* type = nullptr;
  // A lookup fails when the key is missing and also when its value has another type. "&s" lends
  // the string from `results` without a copy, so it is good only while `results` lives, and the
  // caller releases that soon after.
  if (!g_variant_lookup(results, "type", "&s", &type) ||
      !g_variant_lookup(results, "width", "u", &layout.width) ||
      !g_variant_lookup(results, "height", "u", &layout.height) ||
      !g_variant_lookup(results, "stride", "u", &layout.stride) ||
      !g_variant_lookup(results, "format", "u", &layout.format)) {
    whyNot =
        "KWin's reply does not give the picture's type, width, height, stride and format as "
        "numbers";
    return std::nullopt;
  }
  layout.type = type;
  return layout;
}

}  // namespace

// Accepts only a picture that matches the output's size exactly, in a known format and with the
// right number of bytes; the loops at the end rely on all of these checks.
std::optional<Picture> PictureFromKWin(const KWinPictureLayout& layout,
                                       std::span<const unsigned char> bytes, std::int32_t width,
                                       std::int32_t height, const std::string& outputName,
                                       std::string& whyNot) {
  const std::string of = "KWin's picture of output " + outputName;
  if (layout.type != "raw") {
    whyNot = of + " is of type \"" + layout.type + "\", not raw pixels";
    return std::nullopt;
  }
  // Widened to 64 bits so that an unsigned size cannot equal a negative one by wrapping:
  // 4294967295 does not match -1.
  if (std::int64_t(layout.width) != width || std::int64_t(layout.height) != height) {
    whyNot = of + " is " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
             " pixels, not the output's " + std::to_string(width) + "x" + std::to_string(height);
    return std::nullopt;
  }
  if (!BlueFirst(layout.format) && !RedFirst(layout.format)) {
    whyNot = of + " is in pixel format " + std::to_string(layout.format) +
             " (a QImage format), not one of four bytes a pixel that this program reads";
    return std::nullopt;
  }
  // The products are formed in 64 bits so they cannot wrap. At 1920x1080 a row needs 7680 bytes,
  // and with a stride of 7680 exactly 8294400 bytes must have come. Once this holds, every read
  // below stays inside `bytes`.
  const std::uint64_t rowBytes = std::uint64_t(layout.width) * 4;
  if (layout.stride < rowBytes ||
      std::uint64_t(bytes.size()) != std::uint64_t(layout.stride) * layout.height) {
    whyNot = of + " is " + std::to_string(bytes.size()) + " bytes, not the " +
             std::to_string(layout.height) + " rows of " + std::to_string(layout.stride) +
             " bytes (at least " + std::to_string(rowBytes) + ") its reply gives";
    return std::nullopt;
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t(width) * std::size_t(height));
  const bool blueFirst = BlueFirst(layout.format);
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows are stepped by the stride, which skips padding at their ends; the target has none.
    const unsigned char* row = bytes.data() + std::size_t(y) * layout.stride;
    std::uint32_t* to = &picture.pixels[std::size_t(y) * std::size_t(width)];
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + std::size_t(x) * 4;
      // The result is 0x00RRGGBB, and the fourth byte is dropped. The bytes 10 20 30 FF (hex) in a
      // blue-first format give 0x302010, in a red-first one 0x102030.
      std::uint32_t red = blueFirst ? p[2] : p[0], blue = blueFirst ? p[0] : p[2];
      to[x] = red << 16 | std::uint32_t(p[1]) << 8 | blue;
    }
  }
  return picture;
}

// Blocks until the worker is done. The lambda writes picture and whyNot by reference, which holds
// because OnThreadWithoutSignals joins before it returns.
std::optional<Picture> CaptureWithKWinScreenShot(const Output& output, std::string& whyNot) {
  HeldDisplayAlarm held;
  std::optional<Picture> picture;
  OnThreadWithoutSignals([&] {
    // Made inside the worker, so its context is pushed and popped on that thread. It lives to the
    // end of the lambda, which keeps Bytes() valid while the picture is converted.
    Exchange exchange;
    // Room for rows padded to twice their bytes; more than that is not this output's picture.
    const std::size_t most = std::size_t(output.Width()) * std::size_t(output.Height()) * 8;
    // The handle 0 is an index into the descriptor list that Run builds, where the pipe's write
    // end is the only entry. At 1920x1080 the limit passed along is 16588800 bytes.
    GVariant* results =
        exchange.Call("CaptureScreen",
                      g_variant_new("(s@a{sv}h)", output.name.c_str(), Options(), 0), most, whyNot);
    if (!results) return;
    std::optional<KWinPictureLayout> layout = LayoutOf(results, whyNot);
    g_variant_unref(results);
    if (!layout) return;
    picture = PictureFromKWin(*layout, exchange.Bytes(), output.Width(), output.Height(),
                              output.name, whyNot);
  });
  return picture;
}

}  // namespace platform::portable::wayland
