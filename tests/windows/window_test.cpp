// The window layer on the real system: our window procedures receive the system's messages
// with our types, at the moments the saver relies on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/constants.h"
#include "platform/runtime.h"
#include "platform/win32/handles.h"
#include "platform/window.h"

namespace ours {
// Named here because <windows.h> turns the names of constants into its own macros.
constexpr platform::ResourceId kArrowCursor = platform::IDC_ARROW;
constexpr platform::HWND kTopmost = platform::HWND_TOPMOST;
}  // namespace ours

#include <windows.h>

namespace {

constexpr char kClassName[] = "clsWindowLayerTest";
// WM_APP starts the range left to applications, so the system does not send this number itself.
// Default processing would answer 0, which makes the procedures' own replies easy to tell apart.
constexpr UINT kProbeMessage = WM_APP + 7;

// One call of RecordingProcedure as it arrived. The two flags are copied at that moment, so a test
// can still read them after Create or Destroy has lowered the globals.
struct Delivery {
  platform::HWND window;
  platform::UINT message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
  bool insideCreate;
  bool insideDestroy;
};

// Global because a window procedure gets no context argument from its caller. SetUp empties it,
// since TearDown may still add messages when it destroys a window.
std::vector<Delivery> deliveries;
bool insideCreate = false;
bool insideDestroy = false;

// Records the message before acting on it, so messages that default processing sends in turn, such
// as WM_DESTROY during WM_CLOSE, are listed after their cause.
platform::LRESULT RecordingProcedure(platform::HWND window, platform::UINT message,
                                     platform::WPARAM wParam, platform::LPARAM lParam) {
  deliveries.push_back({window, message, wParam, lParam, insideCreate, insideDestroy});
  // Leaves a quit message in the thread's queue whenever a window of this procedure dies, whether
  // or not the test reads it; DrainQueue removes what is left.
  if (message == WM_DESTROY) platform::PostQuitMessage(5);
  if (message == kProbeMessage) return 0x1234;
  return platform::DefWindowProcA(window, message, wParam, lParam);
}

// Records nothing and gives a different reply, so both the answer and an empty list show which
// procedure a class uses.
platform::LRESULT OtherProcedure(platform::HWND window, platform::UINT message,
                                 platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == kProbeMessage) return 0x4321;
  return platform::DefWindowProcA(window, message, wParam, lParam);
}

std::vector<Delivery> DeliveriesOf(platform::UINT message) {
  std::vector<Delivery> found;
  for (const auto& d : deliveries)
    if (d.message == message) found.push_back(d);
  return found;
}

platform::WNDCLASSEXA SaverLikeClass(platform::WNDPROC procedure) {
  platform::WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_CLASSDC;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = platform::InstanceHandle();
  windowClass.hCursor = platform::LoadCursorA(platform::HINSTANCE{}, ours::kArrowCursor);
  // A system colour is passed as its index plus one, because index 0 is a valid colour while a
  // zero brush means none; COLOR_BACKGROUND is 1, so this stores 2.
  windowClass.hbrBackground = static_cast<platform::HBRUSH>(COLOR_BACKGROUND + 1);
  windowClass.lpszClassName = kClassName;
  return windowClass;
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    deliveries.clear();
    auto windowClass = SaverLikeClass(RecordingProcedure);
    ASSERT_NE(platform::RegisterClassExA(&windowClass), 0);
  }
  void TearDown() override {
    // The order matters. A class cannot be unregistered while a window of it exists, and the next
    // SetUp would then fail to register the name. Destroying the window also posts the quit
    // message that the drain has to remove.
    if (window_ != platform::HWND{}) platform::DestroyWindow(window_);
    DrainQueue();
    platform::UnregisterClassA(kClassName, platform::InstanceHandle());
  }

  platform::HWND Create() {
    insideCreate = true;
    window_ = platform::CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 64, 48, platform::HWND{},
                                        platform::HMENU{}, platform::InstanceHandle(), nullptr);
    insideCreate = false;
    return window_;
  }

  // Clears window_ so that TearDown does not destroy the same window a second time.
  void Destroy() {
    insideDestroy = true;
    platform::DestroyWindow(window_);
    insideDestroy = false;
    window_ = platform::HWND{};
  }

  static void DrainQueue() {
    ::MSG message;
    // PeekMessageA reports WM_QUIT like any other message, so the loop takes it out too. The
    // window must already be gone: PM_REMOVE does not take out a pending WM_PAINT, which would
    // keep the loop running.
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  platform::HWND window_{};
};

TEST_F(WindowLayer, CreationAndDestructionReachOurProcedureFromInsideTheCalls) {
  platform::HWND window = Create();
  ASSERT_NE(window, platform::HWND{});
  auto created = DeliveriesOf(WM_CREATE);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].insideCreate);
  EXPECT_EQ(created[0].window, window);
  // WS_POPUP without WS_VISIBLE creates the window hidden.
  EXPECT_FALSE(::IsWindowVisible(platform::win32::ToNative<::HWND>(window)));

  Destroy();
  auto destroyed = DeliveriesOf(WM_DESTROY);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_TRUE(destroyed[0].insideDestroy);
  EXPECT_FALSE(::IsWindow(platform::win32::ToNative<::HWND>(window)));

  // The quit message posted from inside the destruction ends a message loop with its code.
  platform::MSG message{};
  EXPECT_EQ(platform::GetMessageA(&message, platform::HWND{}, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 5u);
}

TEST_F(WindowLayer, PostedMessagesCrossTheLoopWithEveryField) {
  platform::HWND window = Create();
  // The values expose a wrong conversion: 0xFEDCBA98 has its top bit set and would change if
  // sign-extended to 64 bits, and -7 would change if its sign were lost.
  ASSERT_TRUE(
      ::PostMessageA(platform::win32::ToNative<::HWND>(window), kProbeMessage, 0xFEDCBA98u, -7));
  platform::MSG message{};
  ASSERT_GT(platform::GetMessageA(&message, platform::HWND{}, 0, 0), 0);
  EXPECT_EQ(message.hwnd, window);
  EXPECT_EQ(message.message, kProbeMessage);
  EXPECT_EQ(message.wParam, 0xFEDCBA98u);
  EXPECT_EQ(message.lParam, -7);
  EXPECT_NE(message.time, 0u);

  platform::TranslateMessage(&message);
  // Dispatching returns the window procedure's own result, here the reply to kProbeMessage.
  EXPECT_EQ(platform::DispatchMessageA(&message), 0x1234);
  auto probes = DeliveriesOf(kProbeMessage);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].window, window);
  EXPECT_EQ(probes[0].wParam, 0xFEDCBA98u);
  EXPECT_EQ(probes[0].lParam, -7);
}

TEST_F(WindowLayer, MessageTimerTicksReachTheProcedureUntilKilled) {
  platform::HWND window = Create();
  ASSERT_NE(platform::SetTimer(window, 1, 10), 0u);
  platform::MSG message{};
  int ticks = 0;
  // Other messages are dispatched without being counted. A result of 0 for quit or -1 for an error
  // ends the loop early, and the size check below then fails.
  while (ticks < 3 && platform::GetMessageA(&message, platform::HWND{}, 0, 0) > 0) {
    if (message.message == WM_TIMER) ++ticks;
    platform::DispatchMessageA(&message);
  }
  EXPECT_TRUE(platform::KillTimer(window, 1));
  // The second call finds no timer with this id, which shows that the first one removed it.
  EXPECT_FALSE(platform::KillTimer(window, 1));
  auto timers = DeliveriesOf(WM_TIMER);
  ASSERT_GE(timers.size(), 3u);
  for (const auto& tick : timers) {
    EXPECT_EQ(tick.wParam, 1u);
    EXPECT_EQ(tick.lParam, 0) << "a message timer has no callback";
  }
}

TEST_F(WindowLayer, CloseRequestGoesThroughDefaultProcessingToDestruction) {
  platform::HWND window = Create();
  ::SendMessageA(platform::win32::ToNative<::HWND>(window), WM_CLOSE, 0, 0);
  EXPECT_EQ(DeliveriesOf(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(::IsWindow(platform::win32::ToNative<::HWND>(window)));
  // Default processing of WM_CLOSE has already destroyed the window without going through Destroy,
  // so the handle is dropped here.
  window_ = platform::HWND{};
}

TEST_F(WindowLayer, TopmostAndShownWindowIsVisibleAndInTheTopmostBand) {
  platform::HWND window = Create();
  // The two flags make the call ignore the zero position and size, so the 64 by 48 from Create
  // must survive; a popup without a border has no frame to add to it.
  platform::SetWindowPos(window, ours::kTopmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  platform::ShowWindow(window, SW_SHOWNORMAL);
  ::HWND native = platform::win32::ToNative<::HWND>(window);
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_TRUE(::GetWindowLongA(native, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT rect{};
  ::GetWindowRect(native, &rect);
  EXPECT_EQ(rect.right - rect.left, 64);
  EXPECT_EQ(rect.bottom - rect.top, 48);
}

TEST_F(WindowLayer, ASecondRegistrationOfTheSameClassFails) {
  auto again = SaverLikeClass(OtherProcedure);
  // SetUp already holds the name for this instance, and a different procedure does not make the
  // class a different one.
  EXPECT_EQ(platform::RegisterClassExA(&again), 0);
}

TEST_F(WindowLayer, ARecordOfTheWrongSizeIsRefused) {
  // Frees the name first, so the refusal below cannot come from a duplicate registration.
  platform::UnregisterClassA(kClassName, platform::InstanceHandle());
  auto windowClass = SaverLikeClass(RecordingProcedure);
  windowClass.cbSize = 40;
  EXPECT_EQ(platform::RegisterClassExA(&windowClass), 0);
}

TEST_F(WindowLayer, AClassRegisteredAgainUsesItsNewProcedure) {
  platform::UnregisterClassA(kClassName, platform::InstanceHandle());
  auto windowClass = SaverLikeClass(OtherProcedure);
  ASSERT_NE(platform::RegisterClassExA(&windowClass), 0);
  platform::HWND window = Create();
  ASSERT_NE(window, platform::HWND{});
  EXPECT_EQ(::SendMessageA(platform::win32::ToNative<::HWND>(window), kProbeMessage, 0, 0), 0x4321);
  // Creation messages would have been recorded as well, so an empty list means the earlier
  // procedure saw nothing of this window.
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(WindowLayer, CreationWithAnUnknownClassGivesNoWindow) {
  EXPECT_EQ(
      platform::CreateWindowExA(0, "clsNotRegistered", "", WS_POPUP, 0, 0, 10, 10, platform::HWND{},
                                platform::HMENU{}, platform::InstanceHandle(), nullptr),
      platform::HWND{});
}

TEST(Cursor, HidingReturnsTheCursorShownUntilThenAndShowingItAgainRestoresIt) {
  platform::HCURSOR arrow = platform::LoadCursorA(platform::HINSTANCE{}, ours::kArrowCursor);
  ASSERT_NE(arrow, platform::HCURSOR{});
  EXPECT_EQ(platform::win32::ToNative<::HCURSOR>(arrow), ::LoadCursorA(nullptr, IDC_ARROW));
  platform::SetCursor(arrow);
  // SetCursor returns the previous cursor, and a null handle hides it. The calls therefore give
  // back arrow, then null because it was already hidden, then null again as the arrow returns.
  EXPECT_EQ(platform::SetCursor(platform::HCURSOR{}), arrow);
  EXPECT_EQ(platform::SetCursor(platform::HCURSOR{}), platform::HCURSOR{});
  EXPECT_EQ(platform::SetCursor(arrow), platform::HCURSOR{});
  EXPECT_EQ(::GetCursor(), platform::win32::ToNative<::HCURSOR>(arrow));
}

}  // namespace
