/*
 * Checks the helpers for rounding, screen size and lower case. The first tests use fixed inputs;
 * the last asks the running platform for its measures, so it only checks that they are positive
 * and agree with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/rounding.h"
#include "common/screen_size.h"
#include "platform/runtime.h"

namespace {

// Only exact halves go to the even side: 799.5 and 800.5 both give 800, while 88.89 simply goes to
// 89.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{799.5, 800}, {800.5, 800}, {37.5, 38}, {112.5, 112}, {88.89, 89},
               {71.11, 71},  {-0.5, 0},    {-1.5, -2}, {0.4999, 0},  {2.5, 2}};
  for (const auto& c : cases) EXPECT_EQ(common::RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(ScreenSize, ExactMultiplesGiveThePixelSizeBack) {
  auto size = common::PixelSizeFromTwips(1024 * 15.0, 768 * 15.0, 15.0, 15.0);
  EXPECT_EQ(size.width, 1024);
  EXPECT_EQ(size.height, 768);
  // 799.5 * 15 twips divided by 15 is 799.5 pixels again, so halves follow the same even rule.
  auto halves = common::PixelSizeFromTwips(799.5 * 15, 800.5 * 15, 15.0, 15.0);
  EXPECT_EQ(halves.width, 800);
  EXPECT_EQ(halves.height, 800);
}

TEST(RunTime, LowerCaseFoldsTheLettersOfTheAnsiCodePage) {
  EXPECT_EQ(platform::LowerCase("/S"), "/s");
  EXPECT_EQ(platform::LowerCase("/C:1234 Ab"), "/c:1234 ab");
  EXPECT_EQ(platform::LowerCase(""), "");
  // Accented capitals, the multiplication sign (no letter), and Š Œ Ž Ÿ.
  EXPECT_EQ(platform::LowerCase("\xC0\xC9\xDE\xD7\x8A\x8C\x8E\x9F"),
            "\xE0\xE9\xFE\xD7\x9A\x9C\x9E\xFF");
  EXPECT_EQ(platform::LowerCase("\xE9\xDF\xFF\x80"), "\xE9\xDF\xFF\x80") << "already lower";
}

TEST(RunTime, ScreenMeasuresAreConsistent) {
  EXPECT_GT(platform::TwipsPerPixelX(), 0.0);
  EXPECT_GT(platform::TwipsPerPixelY(), 0.0);
  auto size = common::ScreenSizeInPixels();
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  // Rounding to whole pixels moves the quotient by at most half a pixel.
  EXPECT_NEAR(platform::ScreenWidthTwips() / platform::TwipsPerPixelX(), size.width, 0.5);
}

}  // namespace
