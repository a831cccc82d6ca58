#include <cstdlib>

#include "platform/portable/seams/backends.h"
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

// The letters of the ANSI code page (Windows-1252), as the system folds them: ASCII, the accented
// capitals from 0xC0 (but not the multiplication sign), and the four capitals set apart.
std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
      byte = static_cast<unsigned char>(byte + 0x20);
    else if (byte == 0x8A || byte == 0x8C || byte == 0x8E)
      byte = static_cast<unsigned char>(byte + 0x10);
    else if (byte == 0x9F)
      byte = 0xFF;
    c = static_cast<char>(byte);
  }
  return lower;
}

HINSTANCE InstanceHandle() {
  return HINSTANCE{kInstance};
}

double ScreenWidthTwips() {
  portable::Display& display = portable::CurrentDisplay();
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
