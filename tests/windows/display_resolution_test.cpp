// Twips come from the display's real resolution, not from an assumed 96 dots per inch: a probe
// program is started under each resolution in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/windows/probe_runner.h"

#include <windows.h>

namespace {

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
      probes::ResolutionSetting setting(c.dotsPerInch);
      output = probes::RunProbe(TESSARY_DISPLAY_PROBE_PATH);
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

// With one resolution for both axes the rows follow the pixels' shape exactly, whatever the
// resolution: twips rounded axis by axis once cost 1280 x 1024 a row at 150 dots per inch.
TEST(DisplayResolution, RowsFollowThePixelsShapeAtEveryResolution) {
  for (DWORD dotsPerInch : {72, 96, 110, 120, 144, 150, 168, 192, 240, 300}) {
    std::string output;
    {
      probes::ResolutionSetting setting(dotsPerInch);
      output = probes::RunProbe(TESSARY_BLOCK_ROWS_PROBE_PATH);
    }
    std::istringstream lines(output);
    int width = 0, height = 0, rows40 = 0, rows20 = 0, screens = 0;
    while (lines >> width >> height >> rows40 >> rows20) {
      ++screens;
      EXPECT_EQ(rows40, height * 40 / width) << width << " x " << height << " at " << dotsPerInch;
      EXPECT_EQ(rows20, height * 20 / width) << width << " x " << height << " at " << dotsPerInch;
    }
    EXPECT_EQ(screens, 14) << output;
  }
}

}  // namespace
