#include <cstdlib>
#include <deque>

#include "common/random_sequence.h"
#include "platform/portable/device.h"
#include "platform/portable/random_draws.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr std::uint32_t kInstance = 0x00400000;
const char* const kProgramTitle = "Screen Tessary";

struct RandomDraws {
  common::RandomSequence sequence;
  std::deque<float> queued;
};

RandomDraws& Draws() {
  static RandomDraws draws;
  return draws;
}

}  // namespace

namespace portable {

void ResetRandomDraws() {
  Draws() = RandomDraws{};
}

void QueueRandomDraws(const std::vector<float>& draws) {
  Draws().queued.insert(Draws().queued.end(), draws.begin(), draws.end());
}

}  // namespace portable

std::string ArgumentText() {
  return portable::CurrentDevice().ArgumentText();
}

std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

HINSTANCE InstanceHandle() {
  return HINSTANCE{kInstance};
}

double ScreenWidthTwips() {
  portable::Device& device = portable::CurrentDevice();
  return device.Screen().width * kTwipsPerInch / device.DpiX();
}

double ScreenHeightTwips() {
  portable::Device& device = portable::CurrentDevice();
  return device.Screen().height * kTwipsPerInch / device.DpiY();
}

double TwipsPerPixelX() {
  return kTwipsPerInch / portable::CurrentDevice().DpiX();
}
double TwipsPerPixelY() {
  return kTwipsPerInch / portable::CurrentDevice().DpiY();
}

void ShowMessageBox(const std::string& text) {
  portable::CurrentDevice().ShowMessageBox(text, kProgramTitle);
}

void EndProgram() {
  portable::CurrentDevice().End();
  std::abort();  // a device that came back from End has broken its promise
}

float RandomDraw() {
  RandomDraws& draws = Draws();
  if (draws.queued.empty()) return draws.sequence.Next();
  float draw = draws.queued.front();
  draws.queued.pop_front();
  return draw;
}

}  // namespace platform
