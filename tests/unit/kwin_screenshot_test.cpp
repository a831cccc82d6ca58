// What KWin's screenshot service writes, read back as the output's picture: its byte orders,
// rows padded past their pixels, and every way the reply and the bytes can disagree with the
// output. No KWin needed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/portable/backends/display/wayland/kwin_screenshot.h"

namespace {

namespace wayland = platform::portable::wayland;

// Two rows of two pixels, 12 bytes a row (4 of padding): red, green / blue, white in the byte
// order `blueFirst` says, alpha 0xFF.
std::vector<unsigned char> TwoByTwo(bool blueFirst) {
  auto px = [&](unsigned char r, unsigned char g, unsigned char b) {
    return blueFirst ? std::vector<unsigned char>{b, g, r, 0xFF}
                     : std::vector<unsigned char>{r, g, b, 0xFF};
  };
  std::vector<unsigned char> bytes;
  for (auto row : {std::vector{px(0xFF, 0, 0), px(0, 0xFF, 0)},
                   std::vector{px(0, 0, 0xFF), px(0xFF, 0xFF, 0xFF)}}) {
    for (const auto& p : row) bytes.insert(bytes.end(), p.begin(), p.end());
    bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});
  }
  return bytes;
}

TEST(KWinScreenShot, EveryFourByteFormatReadsAsTheSamePicture) {
  // QImage's RGB32, ARGB32 and its premultiplied form; RGBX8888, RGBA8888 and premultiplied.
  for (std::uint32_t format : {4u, 5u, 6u, 16u, 17u, 18u}) {
    std::vector<unsigned char> bytes = TwoByTwo(format < 16);
    std::string whyNot;
    std::optional<wayland::Picture> picture =
        wayland::PictureFromKWin({"raw", 2, 2, 12, format}, bytes, 2, 2, "Virtual-0", whyNot);
    ASSERT_TRUE(picture) << "format " << format << ": " << whyNot;
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}))
        << "format " << format;
  }
}

TEST(KWinScreenShot, APictureThatIsNotTheOutputsIsRefusedWithWhy) {
  const std::vector<unsigned char> bytes = TwoByTwo(true);
  struct Case {
    const char* what;
    wayland::KWinPictureLayout layout;
    std::size_t byteCount;
    std::string said;
  };
  const Case cases[] = {
      {"not raw", {"png", 2, 2, 12, 5}, bytes.size(), "of type \"png\", not raw pixels"},
      {"wider", {"raw", 3, 2, 12, 5}, bytes.size(), "is 3x2 pixels, not the output's 2x2"},
      {"lower", {"raw", 2, 1, 12, 5}, bytes.size(), "is 2x1 pixels, not the output's 2x2"},
      {"a format of three bytes", {"raw", 2, 2, 12, 13}, bytes.size(), "pixel format 13"},
      {"rows shorter than their pixels", {"raw", 2, 2, 4, 5}, bytes.size(), "at least 8"},
      {"bytes missing", {"raw", 2, 2, 12, 5}, bytes.size() - 1, "is 23 bytes, not the 2 rows"},
      {"none at all", {"raw", 2, 2, 12, 5}, 0, "is 0 bytes"},
  };
  for (const Case& c : cases) {
    std::string whyNot;
    std::optional<wayland::Picture> picture = wayland::PictureFromKWin(
        c.layout, std::span(bytes.data(), c.byteCount), 2, 2, "Virtual-0", whyNot);
    EXPECT_FALSE(picture) << c.what;
    EXPECT_NE(whyNot.find("KWin's picture of output Virtual-0"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find(c.said), std::string::npos) << c.what << ": " << whyNot;
  }
}

}  // namespace
