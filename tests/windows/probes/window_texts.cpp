// Prints the texts of the visible windows whose title starts with the first argument, one line each
// for the window and every visible control in it: "class|text|state", the state being "checked" or
// "unchecked" for check boxes and "-" otherwise. For tests that drive another program's pages
// and must tell which page shows.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string TextOf(HWND window) {
  char text[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, &length);
  std::string result(text);
  for (char& c : result)
    if (c == '\r' || c == '\n' || c == '|') c = ' ';
  return result;
}

std::string StateOf(HWND control, const char* className) {
  if (lstrcmpiA(className, "Button") != 0) return "-";
  const LONG style = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
  if (style != BS_CHECKBOX && style != BS_AUTOCHECKBOX) return "-";
  return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked";
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  if (!IsWindowVisible(control)) return TRUE;
  char className[64] = {};
  GetClassNameA(control, className, sizeof className);
  std::printf("%s|%s|%s\n", className, TextOf(control).c_str(),
              StateOf(control, className).c_str());
  return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM title) {
  const std::string prefix = reinterpret_cast<const char*>(title);
  if (!IsWindowVisible(window) || TextOf(window).compare(0, prefix.size(), prefix) != 0)
    return TRUE;
  std::printf("window|%s|-\n", TextOf(window).c_str());
  EnumChildWindows(window, PrintControl, 0);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_texts TITLE\n");
    return 2;
  }
  EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(argv[1]));
  return 0;
}
