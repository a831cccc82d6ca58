// A window whose procedure records every message it gets, with the order of nested calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/runtime.h"
#include "platform/window.h"

namespace window_testing {

using namespace platform;

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::uint32_t atMs;
  int depth;  // 0 for a message got outside any other; 1 for one sent from inside another
};

struct Got {
  BOOL result;
  UINT message;
  HWND window;
  WPARAM wParam;
  std::uint32_t timeMs;
};

class RecordingWindow : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "clsRecording";
  using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;

  void SetUp() override {
    headless::Reset(64, 48);
    current_ = this;
  }
  void TearDown() override { current_ = nullptr; }

  static WNDCLASSEXA Record(const char* name = kClass, HBRUSH background = HBRUSH{2}) {
    return WNDCLASSEXA{sizeof(WNDCLASSEXA),
                       CS_CLASSDC,
                       &Procedure,
                       0,
                       0,
                       InstanceHandle(),
                       HICON{},
                       LoadCursorA(HINSTANCE{}, IDC_ARROW),
                       background,
                       nullptr,
                       name,
                       HICON{}};
  }
  static ATOM Register(HBRUSH background = HBRUSH{2}) {
    WNDCLASSEXA record = Record(kClass, background);
    return RegisterClassExA(&record);
  }
  static HWND Create(int x = 0, int y = 0, int width = 64, int height = 48,
                     DWORD style = WS_POPUP) {
    return CreateWindowExA(0, kClass, "", style, x, y, width, height, HWND{}, HMENU{},
                           InstanceHandle(), nullptr);
  }
  // Registered, created, topmost and shown, with the messages of all that forgotten.
  HWND Shown() {
    Register();
    HWND window = Create();
    ShowWindow(window, SW_SHOWNORMAL);
    received.clear();
    return window;
  }

  // Shown, with its first paint taken too, so that only what a test scripts follows.
  HWND ShownAndPainted() {
    HWND window = Shown();
    MSG paint{};
    EXPECT_EQ(GetMessageA(&paint, HWND{}, 0, 0), 1);
    EXPECT_EQ(paint.message, WM_PAINT);
    DispatchMessageA(&paint);
    received.clear();
    return window;
  }

  // Runs the message loop until GetMessageA gives 0 or -1, or after `limit` messages.
  std::vector<Got> Pump(int limit = 50) {
    std::vector<Got> got;
    for (int i = 0; i < limit; ++i) {
      MSG message{};
      BOOL result = GetMessageA(&message, HWND{}, 0, 0);
      got.push_back({result, message.message, message.hwnd, message.wParam, message.time});
      if (result == 0 || result == -1) break;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return got;
  }

  std::vector<UINT> Messages() const {
    std::vector<UINT> messages;
    for (const Received& r : received) messages.push_back(r.message);
    return messages;
  }

  std::vector<Received> received;
  std::map<UINT, Handler> handlers;

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RecordingWindow& self = *current_;
    self.received.push_back({message, wParam, lParam, headless::NowMs(), self.depth_});
    ++self.depth_;
    LRESULT result = 0;
    auto handler = self.handlers.find(message);
    if (handler != self.handlers.end())
      result = handler->second(window, wParam, lParam);
    else
      result = DefWindowProcA(window, message, wParam, lParam);
    --self.depth_;
    return result;
  }

  static inline RecordingWindow* current_ = nullptr;
  int depth_ = 0;
};

}  // namespace window_testing
