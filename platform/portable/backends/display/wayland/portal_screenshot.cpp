/*
 * Asks the desktop portal for one picture of the whole desktop and decodes the file it names into
 * 32-bit pixels. PortalScreenshot waits for its turn, subscribes, calls, then runs a main context
 * of its own until OnResponse fills the Answer on its stack or OnTimeout raises a flag. An answer
 * reaches ReadAndRemove when its sender owns the portal's name, its response is 0 and it names a
 * file. PortalScreenshotProblem probes the interface without taking a picture, and Cut copies one
 * rectangle out of a picture already taken.
 */
#include "platform/portable/backends/display/wayland/portal_screenshot.h"

#include "platform/portable/backends/display/wayland/session_bus.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace platform::portable::wayland {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshot = "org.freedesktop.portal.Screenshot";

// GNOME takes one screenshot at a time and leaves a second asked meanwhile unanswered: the
// savers of several outputs ask in turn, through a lock in the runtime folder. Each takes its own
// output's part, which no cover of another output has reached.
class PortalTurn {
 public:
  // Never fails: with no runtime folder, no lock file or no lock in time, the caller goes on
  // without its turn.
  PortalTurn() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return;
    const std::string path = std::string(runtime) + "/tessary-portal.lock";
    // The file stays behind for the next saver: the lock is on the open descriptor, not in the
    // file's existence. A link in its place makes the open fail.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    // Longer than one turn takes at most; past it the portal is asked anyway.
    const timespec pause{0, 20 * 1000 * 1000};
    // Counts pauses, not clock time: 3 * 5000 / 20 gives 750 tries. Trying without blocking is
    // what bounds the wait, as a plain LOCK_EX could sleep for as long as another holds the lock.
    for (int waited = 0; waited < 3 * kPortalAnswerMs; waited += 20) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      nanosleep(&pause, nullptr);
    }
  }
  // Closing the descriptor gives up the lock, if it was obtained.
  ~PortalTurn() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time and end the turn early.
  PortalTurn(const PortalTurn&) = delete;
  PortalTurn& operator=(const PortalTurn&) = delete;

 private:
  int fd_ = -1;
};

// Takes over the error and frees it, so the caller must neither read nor free it afterwards; null
// is allowed.
std::string Message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Leaves the error to the caller, so Message can still be given it.
bool TimedOut(const GError* error) {
  return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

// What the Response signal brought.
struct Answer {
  bool came = false;
  std::string sender;
  // Starts as a failure; 0 is the one value PortalScreenshot takes for success.
  std::uint32_t response = 2;
  std::string uri;
};

void OnResponse(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto& answer = *static_cast<Answer*>(data);
  // The first well-formed answer is kept and later ones are dropped. The type is checked first
  // because g_variant_get requires a value that matches its format.
  if (answer.came || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  const gchar* uri = nullptr;
  // The looked-up text belongs to `results`, so it is copied before the unref below. A missing or
  // non-string entry leaves the uri empty, which the caller reports.
  if (g_variant_lookup(results, "uri", "&s", &uri)) answer.uri = uri;
  g_variant_unref(results);
  answer.sender = sender ? sender : "";
  answer.came = true;
}

gboolean OnTimeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  // Fires once: the flag stays set and ends the waiting loop.
  return G_SOURCE_REMOVE;
}

// The Request object the portal answers on: its path follows from our name and the token.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
  // For the name ":1.42" and the token "tessary4321_0" the path ends in
  // "/request/1_42/tessary4321_0": the colon goes and the dots become underscores, as object paths
  // allow neither.
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The unique name behind the portal's well-known one, since signals carry the sender's unique
// name. Empty when the bus does not tell, and then no named sender matches it.
std::string Owner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kPortal), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kPortalAnswerMs,
      nullptr, nullptr);
  if (!reply) return {};
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string name = owner;
  g_variant_unref(reply);
  return name;
}

// Reads the file the portal wrote, then removes it: a regular file of ours only.
std::optional<Picture> ReadAndRemove(const std::string& uri, std::string& whyNot) {
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) {
    whyNot = "the desktop portal named no file of this machine for the picture (" + uri + ")";
    return std::nullopt;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
  struct stat file {};
  // Done before the decoding result is looked at, so a picture that cannot be read is removed too.
  // lstat looks at the name itself, so a link is left alone.
  if (lstat(path, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == getuid()) unlink(path);
  g_free(path);
  if (!pixbuf) {
    whyNot = "the desktop portal's picture cannot be read: " + Message(error);
    return std::nullopt;
  }
  // Three channels, or four with alpha; the loop below steps by this count and so skips the alpha.
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || channels < 3) {
    g_object_unref(pixbuf);
    whyNot = "the desktop portal's picture is not 8-bit RGB";
    return std::nullopt;
  }
  Picture picture;
  picture.width = gdk_pixbuf_get_width(pixbuf);
  picture.height = gdk_pixbuf_get_height(pixbuf);
  // Rows may be padded: 5 RGB pixels fill 15 bytes, yet the next row may start at byte 16. Each
  // row is therefore found through the stride, not by running on from the last.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* bytes = gdk_pixbuf_read_pixels(pixbuf);
  picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    const guchar* from = bytes + std::size_t(y) * std::size_t(stride);
    std::uint32_t* to = &picture.pixels[std::size_t(y) * std::size_t(picture.width)];
    // Packs red, green and blue from the high end down, with the top byte zero: bytes 12 34 56
    // (hex) become 0x00123456.
    for (std::int32_t x = 0; x < picture.width; ++x, from += channels)
      to[x] = std::uint32_t(from[0]) << 16 | std::uint32_t(from[1]) << 8 | from[2];
  }
  g_object_unref(pixbuf);
  return picture;
}

// Meant for a non-zero response: 1 is the user's cancelling, any other value is told as a refusal.
std::string Refusal(std::uint32_t response) {
  if (response == 1)
    return "the screenshot was cancelled at the desktop portal, so the saver has no picture of "
           "the screen";
  return "the desktop portal refused the screenshot (GNOME asks once whether applications may "
         "take screenshots and keeps the answer; see \"GNOME\" in man tessary to change it)";
}

}  // namespace

const std::string& PortalScreenshotProblem() {
  // The static keeps a failure as well as a success, so a portal that appears later is not noticed
  // by this process.
  static const std::string problem = [] {
    HeldDisplayAlarm held;
    std::string whyNot;
    GDBusConnection* bus = SessionBus(whyNot);
    if (!bus) return whyNot;
    GError* error = nullptr;
    // The version's value is not used: a reply at all shows that the interface is there.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kScreenshot, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kPortalAnswerMs, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return std::string();
    }
    if (TimedOut(error))
      return "the desktop portal has not answered in " + std::to_string(kPortalAnswerMs / 1000) +
             " seconds (" + Message(error) + ")";
    return "the desktop portal offers no Screenshot (" + Message(error) + ")";
  }();
  return problem;
}

std::optional<Picture> PortalScreenshot(std::string& whyNot) {
  HeldDisplayAlarm held;
  PortalTurn turn;
  GDBusConnection* bus = SessionBus(whyNot);
  if (!bus) return std::nullopt;
  // GDBus delivers a signal to the context that was the thread's default at subscribing. Pushing
  // this one first makes OnResponse run inside the loop below, and the program's other sources are
  // not run by the wait.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  static std::atomic<unsigned> requests{0};
  // The process id keeps savers apart and the counter keeps calls apart: process 4321 asks with
  // tessary4321_0, then tessary4321_1.
  const std::string token = "tessary" + std::to_string(getpid()) + "_" + std::to_string(requests++);
  Answer answer;
  std::string path = RequestPath(bus, token);
  // Listening before asking: the answer may come before the call returns.
  auto subscribe = [&](const std::string& on) {
    // No sender is given to match on, so a Response from anyone on this path arrives; the sender
    // is compared with the portal's owner after the wait.
    return g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.portal.Request", "Response", on.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
  };
  guint subscription = subscribe(path);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, kScreenshot, "Screenshot", g_variant_new("(sa{sv})", "", &options),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kPortalAnswerMs, nullptr, &error);
  std::optional<Picture> picture;
  if (!reply) {
    if (TimedOut(error)) {
      whyNot = "the desktop portal has not answered the screenshot in " +
               std::to_string(kPortalAnswerMs / 1000) + " seconds";
      g_error_free(error);
    } else {
      whyNot = "the desktop portal gave no screenshot: " + Message(error);
    }
  } else {
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals before version 0.9 chose the path themselves.
    if (path != handle && !answer.came) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      // `handle` points into the reply, so it is copied before the reply is released.
      path = handle;
      subscription = subscribe(path);
    }
    g_variant_unref(reply);
    const std::string portal = Owner(bus);
    bool late = false;
    // One timer for the whole wait: other events wake the loop but do not extend it. It also wakes
    // the blocking iteration when nothing else comes.
    GSource* timeout = g_timeout_source_new(kPortalAnswerMs);
    g_source_set_callback(timeout, OnTimeout, &late, nullptr);
    g_source_attach(timeout, context);
    while (!answer.came && !late) g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    if (!answer.came) {
      whyNot = "the desktop portal gave no picture in " + std::to_string(kPortalAnswerMs / 1000) +
               " seconds; the first time, GNOME asks whether applications may take "
               "screenshots: answer Allow, and the saver has its picture from the next start";
    } else if (answer.sender != portal) {
      whyNot = "an answer to the screenshot came from " + answer.sender +
               ", not from the desktop portal";
    } else if (answer.response != 0) {
      whyNot = Refusal(answer.response);
    } else if (answer.uri.empty()) {
      whyNot = "the desktop portal's answer names no picture";
    } else {
      picture = ReadAndRemove(answer.uri, whyNot);
    }
  }
  // OnResponse writes through a pointer to the local `answer`, so the subscription ends before
  // this function does.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(bus);
  return picture;
}

std::optional<Picture> Cut(const Picture& desktop, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height) {
  // A rectangle partly outside is refused, not clipped. On a 3840 x 1080 desktop, x 1920 with
  // width 1920 just fits, as 3840 is not greater than 3840.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > desktop.width ||
      y + height > desktop.height)
    return std::nullopt;
  Picture part;
  part.width = width;
  part.height = height;
  part.pixels.reserve(std::size_t(width) * std::size_t(height));
  for (std::int32_t row = y; row < y + height; ++row) {
    // In that example row 0 starts at index 1920 and row 1 at 3840 + 1920 = 5760.
    auto from = desktop.pixels.begin() + std::ptrdiff_t(row) * desktop.width + x;
    part.pixels.insert(part.pixels.end(), from, from + width);
  }
  return part;
}

}  // namespace platform::portable::wayland
