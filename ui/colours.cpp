#include "ui/colours.h"

#include <cmath>

namespace lettrimo::ui {
namespace {

// sRGB channel to linear light, as WCAG 2 defines relative luminance.
double Linear(Colour channel) {
  const double c = static_cast<double>(channel & 0xFFu) / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Colour rgb) {
  return 0.2126 * Linear(rgb) + 0.7152 * Linear(rgb >> 8) + 0.0722 * Linear(rgb >> 16);
}

}  // namespace

Colour TextColourOn(Colour background) {
  // Against black the ratio is (L + 0.05) / 0.05, against white
  // 1.05 / (L + 0.05); they are equal where (L + 0.05)^2 = 0.0525.
  const double l = Luminance(background);
  return (l + 0.05) * (l + 0.05) >= 0.0525 ? kDarkText : kLightText;
}

}  // namespace lettrimo::ui
