// Twips come from the display's real resolution, not from an assumed 96 dots per inch: a probe
// program is started under each resolution in turn. The system reads the resolution when a
// program starts, so the setting is changed only around the probe's start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";

class ResolutionSetting {
 public:
  explicit ResolutionSetting(DWORD dotsPerInch) {
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                      nullptr);
    DWORD size = sizeof saved_;
    hadValue_ = ::RegQueryValueExA(key_, "LogPixels", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&saved_), &size) == ERROR_SUCCESS;
    ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dotsPerInch),
                     sizeof dotsPerInch);
  }
  ~ResolutionSetting() {
    if (hadValue_) {
      ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                       sizeof saved_);
    } else {
      ::RegDeleteValueA(key_, "LogPixels");
    }
    ::RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD saved_ = 0;
  bool hadValue_ = false;
};

// Runs the probe and returns what it printed.
std::string RunProbe() {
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
  std::string commandLine = "\"" TESSARY_DISPLAY_PROBE_PATH "\"";
  BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
      output.append(buffer, got);
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    output = "(probe not started)";
  }
  ::CloseHandle(readEnd);
  return output;
}

TEST(DisplayResolution, TwipsFollowTheDisplaysDotsPerInch) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    DWORD dotsPerInch;
    double twipsPerPixel;
  } cases[] = {{96, 15.0}, {120, 12.0}, {144, 10.0}};
  for (const auto& c : cases) {
    std::string output;
    {
      ResolutionSetting setting(c.dotsPerInch);
      output = RunProbe();
    }
    double widthTwips = 0, heightTwips = 0, perPixelX = 0, perPixelY = 0;
    int pixelWidth = 0, pixelHeight = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf %lf %lf %d %d", &widthTwips, &heightTwips,
                          &perPixelX, &perPixelY, &pixelWidth, &pixelHeight),
              6)
        << output;
    EXPECT_EQ(perPixelX, c.twipsPerPixel) << c.dotsPerInch;
    EXPECT_EQ(perPixelY, c.twipsPerPixel) << c.dotsPerInch;
    EXPECT_EQ(widthTwips, width * c.twipsPerPixel) << c.dotsPerInch;
    EXPECT_EQ(heightTwips, height * c.twipsPerPixel) << c.dotsPerInch;
    // Whatever the resolution, the picture keeps every physical pixel.
    EXPECT_EQ(pixelWidth, width) << c.dotsPerInch;
    EXPECT_EQ(pixelHeight, height) << c.dotsPerInch;
  }
}

}  // namespace
