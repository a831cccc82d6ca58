/*
 * Runs a probe program under a chosen display resolution and collects what it prints.
 * ResolutionSetting writes the LogPixels value under the current user's desktop key and undoes
 * that in its destructor, so a probe has to be started while the object lives. RunProbe gives the
 * child the write end of a pipe as both output and error stream and gathers the text from the read
 * end. Failures to create the pipe or start the program come back as text in parentheses.
 */
#include "tests/windows/probe_runner.h"

namespace probes {
namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";

}  // namespace

ResolutionSetting::ResolutionSetting(DWORD dotsPerInch) {
  ::RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
  DWORD size = sizeof saved_;
  // Must come before the new value is written. The result also tells the destructor whether to put
  // saved_ back or to delete a value that was not there before.
  hadValue_ = ::RegQueryValueExA(key_, "LogPixels", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&saved_), &size) == ERROR_SUCCESS;
  ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dotsPerInch),
                   sizeof dotsPerInch);
}

ResolutionSetting::~ResolutionSetting() {
  if (hadValue_) {
    ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                     sizeof saved_);
  } else {
    ::RegDeleteValueA(key_, "LogPixels");
  }
  ::RegCloseKey(key_);
}

std::string RunProbe(const char* program) {
  // Makes both pipe ends inheritable; the read end is then taken out again, as only the write end
  // is meant for the child.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "(no pipe)";
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // The quotes keep a path with spaces together, since CreateProcessA gets no separate program
  // name and takes it from this line.
  std::string commandLine = std::string("\"") + program + "\"";
  BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  std::string output;
  if (started) {
    // Read until the probe has ended, not until the pipe closes: a helper that the system
    // starts for the probe's first window inherits the pipe and outlives the probe.
    for (int waits = 0;; ++waits) {
      // Sampled before the pipe is drained, so whatever the probe wrote before ending is still
      // picked up in this last round.
      const bool ended = ::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
      DWORD available = 0;
      // ReadFile would block on an empty pipe whose write end is still open, so it is called only
      // when bytes are waiting.
      while (::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available) {
        char buffer[256];
        DWORD got = 0;
        if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        output.append(buffer, got);
      }
      // Gives up after about 30 seconds (1501 waits of 20 ms) and returns the output gathered so
      // far.
      if (ended || waits == 1500) break;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    output = "(probe not started)";
  }
  ::CloseHandle(readEnd);
  return output;
}

}  // namespace probes
