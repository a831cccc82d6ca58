// The standard capture protocol, checked request by request, and wlroots screencopy offered
// only as a trap: a client that prefers the standard protocol never captures through it.
#include <time.h>

#include <algorithm>
#include <memory>

#include "compositor.h"
#include "ext-image-capture-source-v1-server.h"
#include "ext-image-copy-capture-v1-server.h"
#include "wlr-screencopy-unstable-v1-server.h"

namespace test_compositor {
namespace {

// Serves captures of an output into wl_shm buffers and checks the requests on the way. A client
// makes a source from an output, opens a session on it, hears the constraints, then creates a
// frame, attaches a buffer, damages it and captures; Send then fills the buffer or fails the
// frame, as the chosen failure asks. Session and Frame belong to their wl_resource and are freed
// in its destroy handler. They point at each other, so whichever goes first clears the other's
// pointer. Broken rules go to Server::Violation, which ends the run.
struct Session;

struct Frame {
  wl_resource* resource = nullptr;
  // Null once the session is destroyed; a capture after that is answered with failed, reason
  // stopped.
  Session* session = nullptr;
  // The client's, not owned here. bufferGone is linked into this buffer's destroy signal exactly
  // while the pointer is set, and the code that unlinks it relies on that.
  wl_resource* buffer = nullptr;
  wl_listener bufferGone{};  // forgets the buffer when the client destroys it
  std::int32_t damageLeft = 0, damageTop = 0, damageRight = 0, damageBottom = 0;  // their union
  // Tells an unset rectangle from a real one: without it the zeros above would join the union, and
  // damage starting at 10,10 would seem to start at 0,0.
  bool damaged = false;
  // Set by the first accepted capture and not cleared again, so a frame serves one capture and the
  // client needs a new frame for the next.
  bool captured = false;
};

struct Session {
  wl_resource* resource = nullptr;
  const Output* output = nullptr;
  Frame* frame = nullptr;  // at most one at a time
  // Set together with sending the stopped event, so that the event goes out once per session.
  bool stopped = false;
};

// Tells the client which buffers FrameAttach will accept: the same formats and the same scanned
// size are checked there. The done event closes the batch, so it has to come last.
void SendConstraints(const Session& session) {
  for (std::uint32_t format : TheServer().options.shmFormats)
    ext_image_copy_capture_session_v1_send_shm_format(session.resource, format);
  // In the buffer's pixels: the output's mode, as scanned out.
  const Picture scanned = session.output->Scanned();
  ext_image_copy_capture_session_v1_send_buffer_size(session.resource, std::uint32_t(scanned.width),
                                                     std::uint32_t(scanned.height));
  ext_image_copy_capture_session_v1_send_done(session.resource);
}

// Answers a capture with one ready or failed event, except in silent mode. FrameCapture calls it
// only with a buffer attached. The checks go from the session's state to the failure asked for,
// and the pixels are touched only when none of them applies.
void Send(Frame& f) {
  Server& server = TheServer();
  if (!f.session) {
    ext_image_copy_capture_frame_v1_send_failed(
        f.resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
    ++server.framesFailed;
    return;
  }
  Session& session = *f.session;
  // With stopSession the first capture sends stopped on the session, then failed on the frame.
  // Later frames of that session come through here too, but hear only failed.
  if (session.stopped || server.options.failure == Failure::stopSession) {
    if (!session.stopped) {
      session.stopped = true;
      ext_image_copy_capture_session_v1_send_stopped(session.resource);
    }
    ext_image_copy_capture_frame_v1_send_failed(
        f.resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
    ++server.framesFailed;
    return;
  }
  // Neither counter moves, so the controller's status shows the session but no frame ready or
  // failed.
  if (server.options.failure == Failure::silent) return;
  // framesFailed counts for the whole server, so this happens once in a run: the failure counted
  // below makes the next capture skip the branch and go on to be filled.
  if (server.options.failure == Failure::constraintsChange && server.framesFailed == 0) {
    // The same constraints again, as a compositor that changed its mind and back would.
    SendConstraints(session);
    ext_image_copy_capture_frame_v1_send_failed(
        f.resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
    ++server.framesFailed;
    return;
  }
  if (server.options.failure == Failure::failFrame) {
    ext_image_copy_capture_frame_v1_send_failed(
        f.resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
    ++server.framesFailed;
    return;
  }
  // Not null: FrameAttach took the buffer only after the same call gave a wl_shm buffer, and
  // bufferGone clears the pointer when the buffer dies. Size and stride were compared there with
  // the scanned picture too.
  wl_shm_buffer* shm = wl_shm_buffer_get(f.buffer);
  const std::uint32_t format = wl_shm_buffer_get_format(shm);
  const bool bgr = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
  const Picture picture = session.output->Scanned();
  const std::int32_t stride = wl_shm_buffer_get_stride(shm);
  // Begin and end must bracket the writes: if the client has shrunk the pool's file, libwayland
  // then turns the SIGBUS into a protocol error for that client instead of letting this process
  // die.
  wl_shm_buffer_begin_access(shm);
  auto* bytes = static_cast<unsigned char*>(wl_shm_buffer_get_data(shm));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    // Rows start a stride apart, which may be more than 4 bytes times the width, so the row
    // address is counted in bytes before the cast.
    auto* row = reinterpret_cast<std::uint32_t*>(bytes + std::size_t(y) * std::size_t(stride));
    for (std::int32_t x = 0; x < picture.width; ++x) {
      std::uint32_t p =
          picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
      // Swaps red and blue and leaves green: 0x112233 becomes 0x332211.
      if (bgr) p = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      // The pictures hold 0 in the top byte, which the formats with alpha would show as fully
      // transparent.
      row[x] = 0xFF000000u | p;
    }
  }
  wl_shm_buffer_end_access(shm);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Transform, damage and presentation time describe the frame and must precede ready, which
  // completes it.
  ext_image_copy_capture_frame_v1_send_transform(f.resource,
                                                 std::uint32_t(session.output->transform));
  // A session's first frame carries full damage, and every frame here is a first.
  ext_image_copy_capture_frame_v1_send_damage(f.resource, 0, 0, picture.width, picture.height);
  // Wayland has no 64-bit integers, so the seconds travel as a high and a low half.
  ext_image_copy_capture_frame_v1_send_presentation_time(
      f.resource, std::uint32_t(std::uint64_t(now.tv_sec) >> 32), std::uint32_t(now.tv_sec),
      std::uint32_t(now.tv_nsec));
  ext_image_copy_capture_frame_v1_send_ready(f.resource);
  ++server.framesReady;
}

Frame* FrameOf(wl_resource* r) {
  return static_cast<Frame*>(wl_resource_get_user_data(r));
}

// True means the request may go on. On false the protocol error is already posted and the
// violation reported, so the caller has only to return.
bool NotCaptured(Frame& f, wl_resource* r, const char* request) {
  if (!f.captured) return true;
  wl_resource_post_error(r, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_ALREADY_CAPTURED,
                         "%s after capture", request);
  TheServer().Violation(std::string("ext_image_copy_capture_frame_v1.") + request +
                        " after capture");
  return false;
}

void FrameDestroy(wl_client*, wl_resource* r) {
  wl_resource_destroy(r);
}
// Replaces the frame's buffer once all the checks have passed; a refused one leaves the earlier
// buffer in place. Attaching again before the capture is allowed.
void FrameAttach(wl_client*, wl_resource* r, wl_resource* buffer) {
  Frame& f = *FrameOf(r);
  if (!NotCaptured(f, r, "attach_buffer")) return;
  Server& server = TheServer();
  wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
  if (!shm) return server.Violation("a capture buffer that is not wl_shm: no dma-buf was offered");
  const std::uint32_t format = wl_shm_buffer_get_format(shm);
  const auto& offered = server.options.shmFormats;
  if (std::find(offered.begin(), offered.end(), format) == offered.end())
    return server.Violation("a capture buffer of wl_shm format " + std::to_string(format) +
                            ", which the session did not offer");
  // Has to come before the size checks, which reach the output through the session.
  if (!f.session) return server.Violation("attach_buffer to a frame whose session is gone");
  const Picture scanned = f.session->output->Scanned();
  if (wl_shm_buffer_get_width(shm) != scanned.width ||
      wl_shm_buffer_get_height(shm) != scanned.height)
    return server.Violation("a capture buffer of " + std::to_string(wl_shm_buffer_get_width(shm)) +
                            "x" + std::to_string(wl_shm_buffer_get_height(shm)) +
                            ", not the session's buffer_size");
  // Send writes 4 bytes per pixel, so a picture 320 wide needs a stride of at least 1280.
  if (wl_shm_buffer_get_stride(shm) < 4 * scanned.width)
    return server.Violation("a capture buffer whose rows are shorter than its width");
  // The listener can be in one list at a time: adding it to the new buffer while still linked to
  // the old one would corrupt both lists.
  if (f.buffer) wl_list_remove(&f.bufferGone.link);
  f.buffer = buffer;
  // Clearing the pointer makes a later capture fail with no buffer instead of using freed memory,
  // and keeps FrameGone from unlinking the listener a second time.
  f.bufferGone.notify = [](wl_listener* listener, void*) {
    Frame* frame = wl_container_of(listener, frame, bufferGone);
    frame->buffer = nullptr;
    wl_list_remove(&listener->link);
  };
  wl_resource_add_destroy_listener(buffer, &f.bufferGone);
}
void FrameDamage(wl_client*, wl_resource* r, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h) {
  Frame& f = *FrameOf(r);
  if (!NotCaptured(f, r, "damage_buffer")) return;
  if (x < 0 || y < 0 || w <= 0 || h <= 0) {
    wl_resource_post_error(r, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_INVALID_BUFFER_DAMAGE,
                           "damage %d,%d %dx%d", x, y, w, h);
    return TheServer().Violation("invalid capture buffer damage");
  }
  // Keeps one bounding box, right and bottom exclusive: 0,0 100x50 followed by 0,50 100x50 gives
  // 0,0 to 100,100.
  if (!f.damaged) {
    f.damageLeft = x;
    f.damageTop = y;
    f.damageRight = x + w;
    f.damageBottom = y + h;
  } else {
    f.damageLeft = std::min(f.damageLeft, x);
    f.damageTop = std::min(f.damageTop, y);
    f.damageRight = std::max(f.damageRight, x + w);
    f.damageBottom = std::max(f.damageBottom, y + h);
  }
  f.damaged = true;
}
void FrameCapture(wl_client*, wl_resource* r) {
  Frame& f = *FrameOf(r);
  if (!NotCaptured(f, r, "capture")) return;
  Server& server = TheServer();
  if (!f.buffer) {
    wl_resource_post_error(r, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_NO_BUFFER, "no buffer");
    return server.Violation("capture without a buffer attached (or with its buffer destroyed)");
  }
  // Set before the damage check and Send, so the frame is used up whatever the outcome.
  f.captured = true;
  // Each buffer is new to the session here: its first capture must damage all of it (the
  // union of rectangles is checked as their bounds, which a client damaging the whole meets).
  if (f.session) {
    // Without a session there is no size to compare with; the check is skipped and Send fails the
    // frame. Damage reaching beyond the buffer passes, since only falling short of an edge counts.
    const Picture scanned = f.session->output->Scanned();
    if (!f.damaged || f.damageLeft > 0 || f.damageTop > 0 || f.damageRight < scanned.width ||
        f.damageBottom < scanned.height)
      return server.Violation("the first capture of a buffer did not damage the whole buffer");
  }
  Send(f);
}
// libwayland picks the handler by its place in the struct, so the order must be that of the
// protocol's requests.
const struct ext_image_copy_capture_frame_v1_interface kFrame = {FrameDestroy, FrameAttach,
                                                                 FrameDamage, FrameCapture};

// Runs when the client destroys the frame and also when it disconnects. The listener must leave
// the buffer's list before the memory goes, and clearing the session's pointer is what lets
// create_frame succeed again.
void FrameGone(wl_resource* r) {
  Frame* f = FrameOf(r);
  if (f->buffer) wl_list_remove(&f->bufferGone.link);
  if (f->session) f->session->frame = nullptr;
  delete f;
}

Session* SessionOf(wl_resource* r) {
  return static_cast<Session*>(wl_resource_get_user_data(r));
}
void CreateFrame(wl_client* client, wl_resource* r, std::uint32_t id) {
  Session& s = *SessionOf(r);
  if (s.frame) {
    wl_resource_post_error(r, EXT_IMAGE_COPY_CAPTURE_SESSION_V1_ERROR_DUPLICATE_FRAME,
                           "a frame exists");
    return TheServer().Violation("create_frame before the previous frame was destroyed");
  }
  wl_resource* created =
      wl_resource_create(client, &ext_image_copy_capture_frame_v1_interface, 1, id);
  auto* f = new Frame;
  f->resource = created;
  // Both directions are set here, and FrameGone and SessionGone each undo the one pointing at what
  // they free.
  f->session = &s;
  s.frame = f;
  wl_resource_set_implementation(created, &kFrame, f, FrameGone);
}
void SessionDestroy(wl_client*, wl_resource* r) {
  wl_resource_destroy(r);
}
const struct ext_image_copy_capture_session_v1_interface kSession = {CreateFrame, SessionDestroy};

// Also runs on disconnect, when session and frame may go in either order.
void SessionGone(wl_resource* r) {
  Session* s = SessionOf(r);
  // Frames outlive their session; theirs can only fail now.
  if (s->frame) s->frame->session = nullptr;
  delete s;
}

void SourceDestroy(wl_client*, wl_resource* r) {
  wl_resource_destroy(r);
}
const struct ext_image_capture_source_v1_interface kSource = {SourceDestroy};

void CreateSession(wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* source,
                   std::uint32_t options) {
  Server& server = TheServer();
  // Masks out the one known option, so any other bit left over is an error.
  if (options & ~std::uint32_t(EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_OPTIONS_PAINT_CURSORS)) {
    wl_resource_post_error(r, EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_ERROR_INVALID_OPTION, "options %u",
                           options);
    return server.Violation("create_session with invalid options");
  }
  if (!source) return server.Violation("create_session without a source");
  // The source's user data is the Output itself. The session keeps that pointer, not the source,
  // so the client may destroy the source right away.
  const auto* output = static_cast<const Output*>(wl_resource_get_user_data(source));
  wl_resource* created = wl_resource_create(client, &ext_image_copy_capture_session_v1_interface,
                                            wl_resource_get_version(r), id);
  auto* s = new Session;
  s->resource = created;
  s->output = output;
  wl_resource_set_implementation(created, &kSession, s, SessionGone);
  ++server.sessions;
  // The client hears stopped in place of the constraints. The session stays alive, and a frame
  // captured on it is failed by Send.
  if (server.options.failure == Failure::stopAtOnce) {
    s->stopped = true;
    ext_image_copy_capture_session_v1_send_stopped(created);
    return;
  }
  SendConstraints(*s);
}
void CursorSession(wl_client*, wl_resource*, std::uint32_t, wl_resource*, wl_resource*) {
  TheServer().Violation("a cursor capture session: the saver's picture has no cursor");
}
void ManagerDestroy(wl_client*, wl_resource* r) {
  wl_resource_destroy(r);
}
const struct ext_image_copy_capture_manager_v1_interface kManager = {CreateSession, CursorSession,
                                                                     ManagerDestroy};

void CreateSource(wl_client* client, wl_resource*, std::uint32_t id, wl_resource* output) {
  if (!output) return TheServer().Violation("an output capture source without an output");
  wl_resource* created = wl_resource_create(client, &ext_image_capture_source_v1_interface, 1, id);
  // No destroy handler: the source only borrows the Output that the wl_output resource carries as
  // its user data.
  wl_resource_set_implementation(created, &kSource, wl_resource_get_user_data(output), nullptr);
}
const struct ext_output_image_capture_source_manager_v1_interface kSources = {CreateSource,
                                                                              ManagerDestroy};

void BindManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &ext_image_copy_capture_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kManager, nullptr, nullptr);
}
void BindSources(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r = wl_resource_create(client, &ext_output_image_capture_source_manager_v1_interface,
                                      int(version), id);
  wl_resource_set_implementation(r, &kSources, nullptr, nullptr);
}

// --- the trap

void ScreencopyOutput(wl_client*, wl_resource*, std::uint32_t, std::int32_t, wl_resource*) {
  // No frame is made for the new id, as the violation ends the run.
  TheServer().Violation("a capture through wlr-screencopy while the standard protocol is offered");
}
void ScreencopyRegion(wl_client*, wl_resource*, std::uint32_t, std::int32_t, wl_resource*,
                      std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  TheServer().Violation("a capture through wlr-screencopy while the standard protocol is offered");
}
const struct zwlr_screencopy_manager_v1_interface kScreencopy = {ScreencopyOutput, ScreencopyRegion,
                                                                 ManagerDestroy};
void BindScreencopy(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kScreencopy, nullptr, nullptr);
}

}  // namespace

// Offers the standard protocol's two managers and the trap side by side. Binding the screencopy
// manager is no violation, only asking it for a capture is.
void AddCaptureGlobals(Server& server) {
  wl_global_create(server.display, &ext_image_copy_capture_manager_v1_interface, 1, nullptr,
                   BindManager);
  wl_global_create(server.display, &ext_output_image_capture_source_manager_v1_interface, 1,
                   nullptr, BindSources);
  wl_global_create(server.display, &zwlr_screencopy_manager_v1_interface, 3, nullptr,
                   BindScreencopy);
}

}  // namespace test_compositor
