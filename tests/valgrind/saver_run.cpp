// The headless saver run that valgrind watches: start, 200 frames, a key press, the screen put
// back. Exits 0 when the run ended that way and left nothing behind.
#include <cstdio>

#include "app/start_up.h"
#include "effect/block_grid.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/gdi/gdi_objects.h"
#include "tests/fixtures/saver_process.h"
#include "tests/fixtures/test_picture.h"

int main() {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  constexpr int kFrames = 200;
  fixtures::StartSaverProcess(kWidth, kHeight);
  headless::SetArgumentText("/s");
  // One timer tick every 50 ms; the key comes just after the last frame.
  headless::ScriptInput(kFrames * 50 + 25, platform::WM_KEYDOWN, 'Z');
  MainProc::Main();

  bool moved = modScreen::Blocks(1, 1).Left != 0 || modScreen::Blocks(1, 1).Top != 0;
  bool restored = headless::ScreenPicture() == fixtures::TestPicture(kWidth, kHeight);
  bool released = platform::portable::LiveGdiObjects() == 0 && headless::Windows().empty();
  std::printf("saver run: %u ms, blocks moved %d, screen restored %d, objects released %d\n",
              headless::NowMs(), moved, restored, released);
  return moved && restored && released ? 0 : 1;
}
