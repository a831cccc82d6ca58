// Runs the program's start-up with the saver's window class or its window made impossible, and
// reports on standard output each message box it shows, each attempt to make a window of the
// saver's class, a return from the start-up (which must end the process itself instead), and
// whether the saver's class is still registered when the process ends.
//   start_up_failure.exe /s class|window
// The start-up reads the real command line, so "/s" picks the saver and the word after it is ours.
#include <cstdio>
#include <string>

#include "app/start_up.h"

#include <windows.h>

namespace {

constexpr char kBoxClass[] = "#32770";
// The control that holds the text of a system message box.
constexpr int kBoxTextId = 0xFFFF;

HHOOK cbtHook = nullptr;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

bool SaverClassRegistered() {
  WNDCLASSEXA record{};
  record.cbSize = sizeof record;
  return ::GetClassInfoExA(::GetModuleHandleA(nullptr), MainProc::kClassName, &record) != 0;
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

HWND shownBox = nullptr;

// The box's text is filled in after the box becomes active, so it is read once the box's own
// message loop runs.
void CALLBACK ReportAndDismissBox(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  char text[512] = {};
  char caption[256] = {};
  ::GetDlgItemTextA(shownBox, kBoxTextId, text, sizeof text);
  ::GetWindowTextA(shownBox, caption, sizeof caption);
  Say(std::string("box: ") + text + " | caption: " + caption);
  Say(std::string("class registered during box: ") + YesNo(SaverClassRegistered()));
  ::PostMessageA(shownBox, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK WatchWindows(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_CREATEWND && ClassOf(window) == MainProc::kClassName) {
    Say(std::string("create ") + MainProc::kClassName);
    // Refused in both modes: a start-up that went on past a taken class would otherwise cover
    // the screen and wait in its message loop until the test's time ran out.
    return 1;
  }
  if (code == HCBT_ACTIVATE && ClassOf(window) == kBoxClass && window != shownBox) {
    shownBox = window;
    ::SetTimer(nullptr, 0, 100, ReportAndDismissBox);
  }
  return ::CallNextHookEx(cbtHook, code, wParam, lParam);
}

bool TakeSaverClass() {
  WNDCLASSEXA record{};
  record.cbSize = sizeof record;
  record.lpfnWndProc = ::DefWindowProcA;
  record.hInstance = ::GetModuleHandleA(nullptr);
  record.lpszClassName = MainProc::kClassName;
  return ::RegisterClassExA(&record) != 0;
}

// The system calls a fiber-local slot's clean-up also when the process ends through ExitProcess,
// which runs neither the rest of main nor the handlers of atexit.
void NTAPI ReportAtExit(PVOID) {
  Say(std::string("class registered at exit: ") + YesNo(SaverClassRegistered()));
}

bool WatchProcessEnd() {
  DWORD slot = ::FlsAlloc(ReportAtExit);
  // The clean-up runs only for a slot that holds a value.
  return slot != FLS_OUT_OF_INDEXES && ::FlsSetValue(slot, reinterpret_cast<PVOID>(1));
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[2] : "";
  if (mode != "class" && mode != "window") {
    Say("usage: start_up_failure.exe /s class|window");
    return 2;
  }
  if (mode == "class" && !TakeSaverClass()) {
    Say("cannot register the saver's class beforehand");
    return 2;
  }
  if (!WatchProcessEnd()) {
    Say("cannot watch the end of the process");
    return 2;
  }
  cbtHook = ::SetWindowsHookExA(WH_CBT, WatchWindows, nullptr, ::GetCurrentThreadId());
  if (cbtHook == nullptr) {
    Say("cannot watch the windows");
    return 2;
  }
  MainProc::Main();
  Say("returned");
  return 0;
}
