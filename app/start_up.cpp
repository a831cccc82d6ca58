/*
 * Chooses from the command line between running the saver, showing the setup form and doing
 * nothing. The saver's path registers a window class, creates the window from it and pumps
 * messages until the loop ends, each step relying on the one before. The class record ties the
 * window to WindowProc, so the effect and the end of the run are driven by the messages dispatched
 * here.
 */
#include "app/start_up.h"

#include "app/window_proc.h"
#include "common/screen_size.h"
#include "platform/constants.h"
#include "platform/runtime.h"
#include "platform/window.h"
#include "settings/frm_setup.h"

namespace MainProc {
namespace {

// On the 32-bit target the class record is the system's own, 48 bytes.
static_assert(sizeof(void*) != 4 || sizeof(platform::WNDCLASSEXA) == 48);

void RunSetup() {
  frmSetup form;
  form.Show();
}

void RunMessageLoop() {
  // The null window handle below takes messages for any window of this thread, and the quit
  // message too, which belongs to no window.
  platform::MSG message{};
  for (;;) {
    platform::BOOL result = platform::GetMessageA(&message, platform::HWND{}, 0, 0);
    // 0 comes with the quit message. -1 is the platform's error result; going on would call it
    // again at once for ever, so it ends the loop too.
    if (result == 0 || result == -1) return;
    platform::TranslateMessage(&message);
    platform::DispatchMessageA(&message);
  }
}

void RunSaver() {
  platform::HINSTANCE instance = platform::InstanceHandle();
  if (!InitApplication(instance)) {
    platform::ShowMessageBox("InitApplication failed; aborting");
    platform::EndProgram();
  }
  if (!InitInstance(instance)) {
    platform::ShowMessageBox("InitInstance failed; aborting");
    // The class is already registered here, so it is taken back before the program ends.
    platform::UnregisterClassA(kClassName, instance);
    platform::EndProgram();
  }
  RunMessageLoop();
  // WindowProc posts the quit message while its window is being destroyed, so after a normal end
  // no window still uses the class, as unregistering requires.
  platform::UnregisterClassA(kClassName, instance);
}

}  // namespace

StartMode ModeFromArgument(const std::string& argumentText) {
  // An empty text gives an empty key and so the saver. "/C:12" is cut to "/c" and opens the setup,
  // while "-s" matches nothing.
  std::string key = platform::LowerCase(argumentText.substr(0, 2));
  if (key.empty() || key == "/s") return StartMode::Saver;
  if (key == "/c") return StartMode::Setup;
  return StartMode::None;
}

void Main() {
  switch (ModeFromArgument(platform::ArgumentText())) {
    case StartMode::Saver:
      RunSaver();
      break;
    case StartMode::Setup:
      RunSetup();
      break;
    case StartMode::None:
      break;
  }
}

bool InitApplication(platform::HINSTANCE instance) {
  platform::WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(platform::WNDCLASSEXA);
  windowClass.style = platform::CS_CLASSDC;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = platform::HICON{};
  windowClass.hCursor = platform::LoadCursorA(platform::HINSTANCE{}, platform::IDC_ARROW);
  // A system colour stands in for a brush as its index plus one, which keeps 0 free to mean no
  // brush.
  windowClass.hbrBackground = static_cast<platform::HBRUSH>(platform::COLOR_BACKGROUND + 1);
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = platform::HICON{};
  return platform::RegisterClassExA(&windowClass) != 0;
}

bool InitInstance(platform::HINSTANCE instance) {
  common::PixelSize screen = common::ScreenSizeInPixels();
  // WM_CREATE reaches WindowProc inside this call, so the effect is set up and the frame timer
  // started before the window is shown.
  platform::HWND window = platform::CreateWindowExA(0, kClassName, "", platform::WS_POPUP, 0, 0,
                                                    screen.width, screen.height, platform::HWND{},
                                                    platform::HMENU{}, instance, nullptr);
  if (window == platform::HWND{}) return false;
  // The two flags make the zero position and size ignored; only the stacking order changes.
  platform::SetWindowPos(window, platform::HWND_TOPMOST, 0, 0, 0, 0,
                         platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  platform::ShowWindow(window, platform::SW_SHOWNORMAL);
  return true;
}

}  // namespace MainProc
