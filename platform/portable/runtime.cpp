/*
 * Passes the program's run-time questions on to the installed host and display, so each must be
 * installed before a call that needs it. Screen sizes and pixel sizes come from the current
 * display on every call, nothing is cached.
 */
#include <cstdlib>

#include "platform/portable/backends.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr std::uint32_t kInstance = 0x00400000;
const char* const kProgramTitle = "Screen Tessary";

}  // namespace

std::string ArgumentText() {
  return portable::CurrentHost().ArgumentText();
}

std::string LowerCase(const std::string& text) {
  std::string lower = text;
  // Folds ASCII A to Z only; every other byte passes through unchanged.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

HINSTANCE InstanceHandle() {
  return HINSTANCE{kInstance};
}

double ScreenWidthTwips() {
  portable::Display& display = portable::CurrentDisplay();
  // 1920 pixels at 96 DPI give 1920 * 1440 / 96 = 28800 twips.
  return display.Screen().Width() * kTwipsPerInch / display.DpiX();
}

double ScreenHeightTwips() {
  portable::Display& display = portable::CurrentDisplay();
  return display.Screen().Height() * kTwipsPerInch / display.DpiY();
}

double TwipsPerPixelX() {
  return kTwipsPerInch / portable::CurrentDisplay().DpiX();
}
double TwipsPerPixelY() {
  return kTwipsPerInch / portable::CurrentDisplay().DpiY();
}

void ShowMessageBox(const std::string& text) {
  portable::CurrentHost().ShowMessageBox(text, kProgramTitle);
}

void EndProgram() {
  portable::CurrentHost().End();
  std::abort();  // a host that came back from End has broken its promise
}

}  // namespace platform
