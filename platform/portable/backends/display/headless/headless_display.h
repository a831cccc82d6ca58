// The headless display: a memory screen, system colours a test sets, and scripted input on a
// virtual clock that never waits for real.
#pragma once

#include <map>

#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/seams/display.h"

namespace headless {

class HeadlessDisplay final : public platform::portable::Display {
 public:
  HeadlessDisplay(int width, int height, double dpi);

  platform::portable::MemorySurface& Screen() override { return screen_; }
  std::unique_ptr<platform::portable::Surface> MakeCompatibleSurface(std::int32_t width,
                                                                     std::int32_t height) override;
  double DpiX() const override { return dpi_; }
  double DpiY() const override { return dpi_; }
  platform::COLORREF SysColor(int colourIndex) const override;
  void SetSysColor(int colourIndex, platform::COLORREF colour);

  std::uint32_t NowMs() override { return nowMs_; }
  void Advance(std::uint32_t ms) { nowMs_ += ms; }
  // The clock jumps to the next event or to the deadline, whichever comes first.
  std::optional<platform::portable::InputEvent> WaitForInput(
      std::optional<std::uint32_t> deadlineMs) override;
  // Events of the same time keep the order in which they were scripted.
  void Script(std::uint32_t atMs, const platform::portable::InputEvent& event);

  void ChangeCursor(platform::HCURSOR cursor) override { cursor_ = cursor; }
  platform::HCURSOR Cursor() const { return cursor_; }

 private:
  platform::portable::MemorySurface screen_;
  double dpi_;
  std::map<int, platform::COLORREF> sysColours_;
  std::uint32_t nowMs_ = 0;
  std::multimap<std::uint32_t, platform::portable::InputEvent> script_;
  platform::HCURSOR cursor_;
};

}  // namespace headless
