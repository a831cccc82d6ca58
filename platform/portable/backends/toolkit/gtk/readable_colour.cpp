/*
 * Finds a text colour that reads on a background by mixing it step by step towards the theme's
 * text colour until Contrast reaches kReadableContrast.
 */
#include "platform/portable/backends/toolkit/gtk/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace gtk_toolkit {
namespace {

// Undoes the sRGB gamma, since luminance is a sum of linear light.
double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const Colour& c) {
  return 0.2126 * Linear(c.red) + 0.7152 * Linear(c.green) + 0.0722 * Linear(c.blue);
}

Colour Mix(const Colour& a, const Colour& b, double towardsB) {
  auto channel = [towardsB](double x, double y) { return x + (y - x) * towardsB; };
  return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

}  // namespace

// The order of the arguments does not matter: equal colours give 1, black and white 1.05 / 0.05 =
// 21.
double Contrast(const Colour& a, const Colour& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour ReadableOn(const Colour& colour, const Colour& background, const Colour& text) {
  // A twentieth at a time keeps as much of the colour as can stay.
  constexpr int kSteps = 20;
  for (int step = 0; step < kSteps; ++step) {
    // Step 0 tests the colour unchanged, step 19 a mix with 95% text.
    const Colour mixed = Mix(colour, text, double(step) / kSteps);
    if (Contrast(mixed, background) >= kReadableContrast) return mixed;
  }
  // The pure text colour is returned without a test of its own.
  return text;
}

}  // namespace gtk_toolkit
