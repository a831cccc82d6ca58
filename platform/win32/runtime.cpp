/*
 * Answers the program's questions to Windows about its command line, module and screen, and offers
 * a message box, process exit and random numbers. The screen functions each take a fresh
 * measurement through MeasureDisplay and convert it with 1440 twips to the inch. Only the random
 * sequence lives on between calls.
 */
#include "platform/runtime.h"

#include "common/random_sequence.h"
#include "platform/win32/command_line.h"
#include "platform/win32/handles.h"

#include <windows.h>

namespace platform {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr char kProgramTitle[] = "Screen Tessary";

struct DisplayMeasures {
  int widthPixels;
  int heightPixels;
  int dotsPerInchX;
  int dotsPerInchY;
};

// Read each time: the display may change while the program runs.
DisplayMeasures MeasureDisplay() {
  DisplayMeasures measures{};
  ::HDC screen = ::GetDC(nullptr);
  measures.widthPixels = ::GetDeviceCaps(screen, HORZRES);
  measures.heightPixels = ::GetDeviceCaps(screen, VERTRES);
  measures.dotsPerInchX = ::GetDeviceCaps(screen, LOGPIXELSX);
  measures.dotsPerInchY = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  // A display that reports no resolution is taken at the system's standard 96 dots per inch.
  if (measures.dotsPerInchX <= 0) measures.dotsPerInchX = 96;
  if (measures.dotsPerInchY <= 0) measures.dotsPerInchY = 96;
  return measures;
}

}  // namespace

std::string ArgumentText() {
  return win32::ArgumentsAfterProgramPath(::GetCommandLineA());
}

std::string LowerCase(const std::string& text) {
  std::string folded = text;
  // Folds the copy in place by its length, so the caller's text stays as it was.
  if (!folded.empty()) ::CharLowerBuffA(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

HINSTANCE InstanceHandle() {
  return win32::FromNative<HINSTANCE>(::GetModuleHandleA(nullptr));
}

double ScreenWidthTwips() {
  DisplayMeasures m = MeasureDisplay();
  // 1920 pixels at 96 dots per inch give 1920 * 1440 / 96 = 28800 twips.
  return m.widthPixels * kTwipsPerInch / m.dotsPerInchX;
}

double ScreenHeightTwips() {
  DisplayMeasures m = MeasureDisplay();
  return m.heightPixels * kTwipsPerInch / m.dotsPerInchY;
}

double TwipsPerPixelX() {
  // MeasureDisplay returns a density of at least 1, so the division is defined; 96 gives 15 twips
  // a pixel.
  return kTwipsPerInch / MeasureDisplay().dotsPerInchX;
}

double TwipsPerPixelY() {
  return kTwipsPerInch / MeasureDisplay().dotsPerInchY;
}

void ShowMessageBox(const std::string& text) {
  ::MessageBoxA(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_TASKMODAL);
}

void EndProgram() {
  ::ExitProcess(0);
}

float RandomDraw() {
  // Built at the first call and shared by later ones, so each draw continues one sequence.
  static common::RandomSequence sequence;
  return sequence.Next();
}

}  // namespace platform
