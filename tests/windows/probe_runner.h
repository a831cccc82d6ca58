// Starting a probe program under a display resolution of the test's choosing. The system reads
// the resolution when a program starts, so the setting is changed only around the probe's start.
#pragma once

#include <string>

#include <windows.h>

namespace probes {

// Sets the resolution for programs started while it lives; puts the old setting back at its end.
class ResolutionSetting {
 public:
  explicit ResolutionSetting(DWORD dotsPerInch);
  ~ResolutionSetting();
  ResolutionSetting(const ResolutionSetting&) = delete;
  ResolutionSetting& operator=(const ResolutionSetting&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD saved_ = 0;
  bool hadValue_ = false;
};

// Runs the program (its Windows path) and returns what it printed.
std::string RunProbe(const char* program);

}  // namespace probes
