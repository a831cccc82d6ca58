// Text colours a reader can tell from their background: the contrast of relative luminances,
// (L1 + 0.05) / (L2 + 0.05), that readable text needs.
#pragma once

namespace gtk_toolkit {

struct Colour {
  double red, green, blue;  // 0 to 1, as GDK gives them
};

inline constexpr double kReadableContrast = 4.5;

double Contrast(const Colour& a, const Colour& b);

// `colour` as it is when it reads on `background`; otherwise the least mix of it towards `text`
// (the theme's own readable text colour) that does.
Colour ReadableOn(const Colour& colour, const Colour& background, const Colour& text);

}  // namespace gtk_toolkit
