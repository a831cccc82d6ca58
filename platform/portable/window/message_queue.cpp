#include <deque>

#include "platform/constants.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/window/windowing.h"
#include "platform/window.h"

namespace platform {
namespace {

struct MessageQueue {
  std::deque<MSG> posted;
  bool quit = false;
  int exitCode = 0;
};

MessageQueue& Queue() {
  static MessageQueue queue;
  return queue;
}

bool IsMouseButtonOrMove(UINT message) {
  return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

// Input goes to the active window; with none, it is lost, as keys pressed over the desktop are.
bool TakeInput(const portable::InputEvent& input, std::uint32_t nowMs, MSG* message) {
  HWND target = portable::ActiveWindow();
  if (target == HWND{}) return false;
  if (input.message == WM_PAINT) {
    portable::InvalidateWindow(target);
    return false;
  }
  if (IsMouseButtonOrMove(input.message)) {
    LPARAM hitTest = LPARAM(std::uint32_t(portable::HTCLIENT) | (input.message << 16));
    portable::SendToWindow(target, WM_SETCURSOR, HandleValue(target), hitTest);
    if (!portable::FindWindow(target)) return false;
  }
  *message = MSG{target, input.message, input.wParam, input.lParam, nowMs, {}};
  return true;
}

// How long the queue may wait for input: not at all while a window waits for paint, until the
// next timer otherwise, and for ever without timers.
std::optional<std::uint32_t> InputDeadline(std::uint32_t nowMs) {
  if (portable::WindowNeedingPaint()) return nowMs;
  std::optional<std::uint32_t> due = portable::NextTimerDue(nowMs);
  if (due && std::int32_t(*due - nowMs) < 0) return nowMs;
  return due;
}

}  // namespace

namespace portable {

void PostToQueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue().posted.push_back(MSG{window, message, wParam, lParam, CurrentDisplay().NowMs(), {}});
}

void ResetQueue() {
  Queue() = MessageQueue{};
}

}  // namespace portable

// The order in which Windows looks for the next message: posted messages, the quit request,
// input, paint, then timers.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) return -1;
  // Only the unfiltered form is offered: the program reads every message of its thread.
  if (window != HWND{} || filterMin != 0 || filterMax != 0) return -1;
  MessageQueue& queue = Queue();
  portable::Display& device = portable::CurrentDisplay();
  for (;;) {
    if (!queue.posted.empty()) {
      *message = queue.posted.front();
      queue.posted.pop_front();
      return 1;
    }
    if (queue.quit) {
      queue.quit = false;
      *message = MSG{HWND{}, WM_QUIT, WPARAM(queue.exitCode), 0, device.NowMs(), {}};
      return 0;
    }
    std::optional<std::uint32_t> deadline = InputDeadline(device.NowMs());
    if (std::optional<portable::InputEvent> input = device.WaitForInput(deadline)) {
      if (TakeInput(*input, device.NowMs(), message)) return 1;
      continue;
    }
    std::uint32_t now = device.NowMs();
    if (std::optional<HWND> painting = portable::WindowNeedingPaint()) {
      *message = MSG{*painting, WM_PAINT, 0, 0, now, {}};
      return 1;
    }
    if (std::optional<MSG> tick = portable::TakeDueTimer(now)) {
      *message = *tick;
      return 1;
    }
    if (!deadline) return -1;  // no timer, and the device says no input can ever come
  }
}

BOOL TranslateMessage(const MSG* message) {
  // Character messages are not made; key messages still count as translated, as on Windows.
  return message && IsKeyMessage(message->message) ? 1 : 0;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (!message || !portable::FindWindow(message->hwnd)) return 0;
  LRESULT result =
      portable::SendToWindow(message->hwnd, message->message, message->wParam, message->lParam);
  // A window that took WM_PAINT without painting is valid now, or WM_PAINT would never stop.
  if (message->message == WM_PAINT) portable::ValidateWindow(message->hwnd);
  return result;
}

void PostQuitMessage(int exitCode) {
  Queue().quit = true;
  Queue().exitCode = exitCode;
}

}  // namespace platform
