// The setup dialog as the system lays it out at each common display resolution: every label's
// text fits inside the label in the font the label actually got, and no two controls overlap.
// A prefix without the faces the dialog is laid out for gives wider ones, and fails here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/windows/probe_runner.h"

#include <windows.h>

namespace {

struct ShownControl {
  std::string windowClass, face, text;
  RECT rect;
  SIZE textSize;
};

std::string Describe(const ShownControl& control) {
  std::ostringstream out;
  out << control.windowClass << " '" << control.text << "' at " << control.rect.left << ","
      << control.rect.top << " to " << control.rect.right << "," << control.rect.bottom;
  return out.str();
}

// The probe's report: the resolution it ran under and the controls it found.
bool Parse(const std::string& output, int& dotsPerInch, std::vector<ShownControl>& controls) {
  std::istringstream lines(output);
  std::string line;
  if (!std::getline(lines, line) || std::sscanf(line.c_str(), "dpi %d", &dotsPerInch) != 1)
    return false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t faceAt = line.find('|');
    const std::size_t textAt = line.find('|', faceAt + 1);
    if (faceAt == std::string::npos || textAt == std::string::npos) return false;
    ShownControl control{};
    char windowClass[64] = {};
    if (std::sscanf(line.c_str(), "%63s %ld %ld %ld %ld %ld %ld", windowClass, &control.rect.left,
                    &control.rect.top, &control.rect.right, &control.rect.bottom,
                    &control.textSize.cx, &control.textSize.cy) != 7)
      return false;
    control.windowClass = windowClass;
    control.face = line.substr(faceAt + 1, textAt - faceAt - 1);
    control.text = line.substr(textAt + 1);
    controls.push_back(control);
  }
  return true;
}

TEST(DialogLayout, LabelsFitTheirTextAndNoControlsOverlapAtEachResolution) {
  for (DWORD dotsPerInch : {96, 120, 144}) {
    SCOPED_TRACE(testing::Message() << dotsPerInch << " dots per inch");
    std::string output;
    {
      probes::ResolutionSetting setting(dotsPerInch);
      output = probes::RunProbe(TESSARY_DIALOG_PROBE_PATH);
    }
    int shownAt = 0;
    std::vector<ShownControl> controls;
    ASSERT_TRUE(Parse(output, shownAt, controls)) << output;
    EXPECT_EQ(shownAt, static_cast<int>(dotsPerInch));
    // The icon, five labels, the address, two buttons, the scroll bar and the frame.
    ASSERT_EQ(controls.size(), 11u) << output;

    int labels = 0;
    for (const auto& control : controls) {
      if (control.textSize.cx == 0) continue;
      ++labels;
      const RECT& r = control.rect;
      EXPECT_LE(control.textSize.cx, r.right - r.left)
          << Describe(control) << ": the text is " << control.textSize.cx << " wide in "
          << control.face;
      EXPECT_LE(control.textSize.cy, r.bottom - r.top)
          << Describe(control) << ": the text is " << control.textSize.cy << " high in "
          << control.face;
    }
    EXPECT_EQ(labels, 6);

    for (std::size_t i = 0; i < controls.size(); ++i) {
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        RECT common;
        EXPECT_FALSE(IntersectRect(&common, &controls[i].rect, &controls[j].rect))
            << Describe(controls[i]) << " overlaps " << Describe(controls[j]);
      }
    }
  }
}

}  // namespace
