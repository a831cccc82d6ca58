/*
 * Takes one still picture of an output, blocking the caller while it dispatches Wayland events.
 * The listeners only note what they are told in a Session and a Frame on CaptureWithExtCopy's
 * stack; the function waits on those notes and does the work itself. The session's constraints
 * give the buffer its size and format, a frame fills it, Read turns it into plain pixels and
 * Upright undoes the transform. When the constraints change under a frame, the loop makes a new
 * buffer for the new ones.
 */
#include "platform/portable/backends/display/wayland/ext_capture.h"

#include <wayland-client.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ext-image-capture-source-v1.h"
#include "ext-image-copy-capture-v1.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"

namespace platform::portable::wayland {
namespace {

// Buffer constraints may change while a frame is taken; the frame then fails and the session
// tells the new ones. A few tries, not an endless chase.
constexpr int kTries = 3;

// One batch of what the session demands of a buffer. A size never told stays 0 and is turned down
// before a buffer is made.
struct Constraints {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> shmFormats;
};

// Events of a batch gather in `telling` and become `told` at the done event, so a half-told batch
// is never used for a buffer.
struct Session {
  Constraints telling;  // being told, until done
  Constraints told;
  int batches = 0;  // done events seen
  bool stopped = false;
};

// The optionals keep "not told" apart from 0, which is a valid value for both: the normal
// transform, and a failure of unknown reason.
struct Frame {
  std::optional<std::uint32_t> transform;
  bool ready = false;
  std::optional<std::uint32_t> failed;  // the reason
};

void OnBufferSize(void* data, ext_image_copy_capture_session_v1*, std::uint32_t width,
                  std::uint32_t height) {
  auto& s = *static_cast<Session*>(data);
  s.telling.width = width;
  s.telling.height = height;
}
void OnShmFormat(void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
  static_cast<Session*>(data)->telling.shmFormats.push_back(format);
}
// The pixels are read from shared memory, so dmabuf offers are ignored. The empty handlers must
// stay, as libwayland aborts on a null entry.
void OnDmabufDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) {}
void OnDmabufFormat(void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {}
void OnDone(void* data, ext_image_copy_capture_session_v1*) {
  auto& s = *static_cast<Session*>(data);
  s.told = std::move(s.telling);
  // A moved-from vector has no promised content; the reset makes the next batch start empty, so
  // that formats of an old batch cannot linger in it.
  s.telling = {};
  ++s.batches;
}
void OnStopped(void* data, ext_image_copy_capture_session_v1*) {
  static_cast<Session*>(data)->stopped = true;
}
void OnPreferredDone(void*, ext_image_copy_capture_session_v1*) {}
const ext_image_copy_capture_session_v1_listener kSessionListener = {
    OnBufferSize, OnShmFormat, OnDmabufDevice, OnDmabufFormat, OnDone, OnStopped, OnPreferredDone};

void OnTransform(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
  static_cast<Frame*>(data)->transform = transform;
}
void OnDamage(void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t,
              std::int32_t) {}
void OnPresentationTime(void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
void OnReady(void* data, ext_image_copy_capture_frame_v1*) {
  static_cast<Frame*>(data)->ready = true;
}
void OnFailed(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
  static_cast<Frame*>(data)->failed = reason;
}
const ext_image_copy_capture_frame_v1_listener kFrameListener = {
    OnTransform, OnDamage, OnPresentationTime, OnReady, OnFailed};

// Copies row by row because the buffer's stride is in bytes and need not equal the width times
// four, while Picture has no gaps between rows. The format must be one ReadableShmFormat returns,
// all of them 32 bits a pixel.
Picture Read(ShmBuffers& buffers, std::uint32_t format) {
  Picture scanned;
  scanned.width = buffers.Width();
  scanned.height = buffers.Height();
  scanned.pixels.resize(std::size_t(scanned.width) * std::size_t(scanned.height));
  const bool bgr = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffers[0].pixels);
  for (std::int32_t y = 0; y < scanned.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        bytes + std::size_t(y) * std::size_t(buffers.Stride()));
    std::uint32_t* to = &scanned.pixels[std::size_t(y) * std::size_t(scanned.width)];
    for (std::int32_t x = 0; x < scanned.width; ++x) {
      std::uint32_t p = row[x];
      // Swaps the outer two colour bytes and keeps the middle one: 0xFF112233 gives 0x330000 |
      // 0x2200 | 0x11, that is 0x332211.
      if (bgr) p = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      // The top byte is alpha or undefined, depending on the format; Picture wants it 0.
      to[x] = p & 0x00FFFFFFu;
    }
  }
  return scanned;
}

// Events until `done` says so; false when the connection failed.
template <typename Done>
bool DispatchUntil(wl_display* display, Done done) {
  // The condition is tested first, since wl_display_dispatch blocks for events that may already
  // have come. Dispatching runs the handlers of other objects on the default queue too, so their
  // state may change during the wait.
  while (!done())
    if (wl_display_dispatch(display) < 0) return false;
  return true;
}

}  // namespace

std::optional<std::uint32_t> ReadableShmFormat(std::span<const std::uint32_t> offered) {
  // The order of this list decides, not that of the offer: a session offering ABGR8888 and then
  // XRGB8888 gets XRGB8888.
  for (std::uint32_t wanted : {WL_SHM_FORMAT_XRGB8888, WL_SHM_FORMAT_ARGB8888,
                               WL_SHM_FORMAT_XBGR8888, WL_SHM_FORMAT_ABGR8888})
    if (std::ranges::find(offered, std::uint32_t(wanted)) != offered.end()) return wanted;
  return std::nullopt;
}

std::string ExtFailureReason(std::uint32_t reason) {
  switch (reason) {
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS:
      return "the buffer did not meet its constraints";
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED:
      return "the capture was stopped";
    // Takes in the protocol's unknown reason and any value added to it later.
    default:
      return "the capture failed";
  }
}

// globals.extOutputSources and globals.extCopyCapture must be bound; they are used without a
// check.
std::optional<Picture> CaptureWithExtCopy(Globals& globals, const Output& output,
                                          std::string& whyNot) {
  const std::string of = " of output " + output.name;
  ext_image_capture_source_v1* source = ext_output_image_capture_source_manager_v1_create_source(
      globals.extOutputSources, output.output);
  // No cursor: the saver's picture is the desktop as the user left it, not the pointer.
  ext_image_copy_capture_session_v1* handle =
      ext_image_copy_capture_manager_v1_create_session(globals.extCopyCapture, source, 0);
  Session session;
  ext_image_copy_capture_session_v1_add_listener(handle, &kSessionListener, &session);
  // Each way out from here on goes through this, so the session and the source are not left
  // behind. The flush sends the destroy requests, which would otherwise sit in the queue until
  // something else is sent.
  auto finish = [&](std::optional<Picture> picture) {
    ext_image_copy_capture_session_v1_destroy(handle);
    ext_image_capture_source_v1_destroy(source);
    wl_display_flush(globals.display);
    return picture;
  };
  const char* stopped = "the compositor stopped the capture";
  int used = 0;  // the batch of constraints the last buffer was made for
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // The first batch makes batches 1, more than the 0 of `used`. After a failed try with that
    // batch the wait asks for a second one, so old constraints are not tried twice.
    if (!DispatchUntil(globals.display,
                       [&] { return session.stopped || session.batches > used; })) {
      whyNot = "the Wayland compositor closed the connection while giving the picture" + of;
      return finish(std::nullopt);
    }
    // Looked at before the constraints, because the wait may have ended on a stop with none told
    // yet.
    if (session.stopped) {
      whyNot = stopped + of + " before giving its picture";
      return finish(std::nullopt);
    }
    const Constraints& c = session.told;
    std::optional<std::uint32_t> format = ReadableShmFormat(c.shmFormats);
    if (!format) {
      whyNot = "the compositor offers the picture" + of +
               " in no shared-memory format the saver reads (XRGB8888, ARGB8888, XBGR8888 or "
               "ABGR8888)";
      return finish(std::nullopt);
    }
    // The upper bound, 32768 a side, keeps the casts to signed below exact and a row at 131072
    // bytes.
    if (c.width == 0 || c.height == 0 || c.width > 1u << 15 || c.height > 1u << 15) {
      whyNot = "the compositor gives the picture" + of + " a size of " + std::to_string(c.width) +
               "x" + std::to_string(c.height) + " pixels";
      return finish(std::nullopt);
    }
    used = session.batches;
    ShmBuffers buffer(globals.shm, std::int32_t(c.width), std::int32_t(c.height), 1, *format);
    if (!buffer.Ok()) {
      whyNot = "no memory for the picture" + of;
      return finish(std::nullopt);
    }
    Frame frame;
    ext_image_copy_capture_frame_v1* frameHandle =
        ext_image_copy_capture_session_v1_create_frame(handle);
    ext_image_copy_capture_frame_v1_add_listener(frameHandle, &kFrameListener, &frame);
    ext_image_copy_capture_frame_v1_attach_buffer(frameHandle, buffer[0].buffer);
    // A buffer's first capture damages all of it.
    ext_image_copy_capture_frame_v1_damage_buffer(frameHandle, 0, 0, std::int32_t(c.width),
                                                  std::int32_t(c.height));
    ext_image_copy_capture_frame_v1_capture(frameHandle);
    const bool answered =
        DispatchUntil(globals.display, [&] { return frame.ready || frame.failed.has_value(); });
    // Destroyed before the answer is looked at, so that all paths below are covered. A session may
    // have only one frame object at a time, so a retry with the old one alive would be a protocol
    // error.
    ext_image_copy_capture_frame_v1_destroy(frameHandle);
    if (!answered) {
      whyNot = "the Wayland compositor closed the connection while giving the picture" + of;
      return finish(std::nullopt);
    }
    // Once past this branch the wait can only have ended on a failure, which is why frame.failed
    // is read below without a check.
    if (frame.ready) {
      // The transform the compositor gave the buffer; the output's own where it tells none.
      const std::uint32_t transform =
          frame.transform ? *frame.transform : std::uint32_t(output.transform);
      // The known values run from 0 to 7; a larger one is refused here rather than handed to
      // Upright.
      if (transform > WL_OUTPUT_TRANSFORM_FLIPPED_270) {
        whyNot = "the compositor gives the picture" + of + " a transform of " +
                 std::to_string(transform) + ", which wl_output does not know";
        return finish(std::nullopt);
      }
      return finish(Upright(Read(buffer, *format), std::int32_t(transform)));
    }
    // Worth another buffer only when the session has told new constraints by now.
    if (*frame.failed == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS)
      wl_display_roundtrip(globals.display);
    // Another try needs a batch newer than the one just used; without one the wait at the top of
    // the loop could block for good. The third try, attempt 2, fails the last test and reports its
    // reason.
    const bool retry =
        *frame.failed == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS &&
        !session.stopped && session.batches > used && attempt + 1 < kTries;
    if (!retry) {
      // A stopped session outweighs the frame's own reason, which may only be a consequence of the
      // stop.
      whyNot = "the compositor could not give a picture" + of + ": " +
               (session.stopped ? std::string("the capture was stopped")
                                : ExtFailureReason(*frame.failed));
      return finish(std::nullopt);
    }
  }
  whyNot =
      "the compositor could not give a picture" + of + ": its buffer constraints kept changing";
  return finish(std::nullopt);
}

}  // namespace platform::portable::wayland
