// The text colour that goes with a background. Where the program paints a
// background of its own (the snippet box's yellow and white, a pressed
// button's light red), the system's text colour may be as light as that
// background (a dark or high-contrast scheme): the text then takes a fixed
// colour chosen for the background. Where the background is the system's,
// so is the text, and the scheme's own pair stays.
#pragma once

#include "ui/forms.h"

namespace lettrimo::ui {

inline constexpr Colour kDarkText = 0x00000000;   // black
inline constexpr Colour kLightText = 0x00FFFFFF;  // white

// Dark text on a light background, light text on a dark one: whichever of
// the two contrasts more. `background` is an 0x00BBGGRR value.
Colour TextColourOn(Colour background);

// The text colour on `background`: the system's `system_text` where the
// background is a system colour, else TextColourOn(background).
inline Colour TextColourFor(Colour background, Colour system_text) {
  return IsSystemColour(background) ? system_text : TextColourOn(background);
}

}  // namespace lettrimo::ui
