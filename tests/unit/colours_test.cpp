/*
 * Checks which of the dark and light text colours is picked for a background: a table of literal
 * colours with cases on both sides of the switch, then the rule for system colours.
 */
#include "ui/colours.h"

#include <gtest/gtest.h>

namespace lettrimo::ui {
namespace {

// Colours are written 0x00BBGGRR: dark red is 0x00000080, navy 0x00800000.
struct ColourCase {
  const char* name;
  Colour background, expected;
};

constexpr ColourCase kCases[] = {
    {"yellow, the editable snippet box", 0x0000FFFF, kDarkText},
    {"white, the locked snippet box", 0x00FFFFFF, kDarkText},
    {"light red, a pressed button", 0x008080FF, kDarkText},
    {"mid grey", 0x00808080, kDarkText},
    {"black", 0x00000000, kLightText},
    {"navy", 0x00800000, kLightText},
    {"dark red", 0x00000080, kLightText},
    // Pure blue has a luminance of 0.07: white contrasts 8.6:1, black 2.4:1.
    {"blue", 0x00FF0000, kLightText},
    // Pure green, 0.72: black 15.3:1.
    {"green", 0x0000FF00, kDarkText},
    // Either side of the crossing (luminance 0.179): grey 117 and 118.
    {"grey 117", 0x00757575, kLightText},
    {"grey 118", 0x00767676, kDarkText},
};

TEST(TextColourOn, Table) {
  for (const ColourCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextColourOn(c.background), c.expected);
  }
}

// A system background hands back the text colour passed in. A literal one ignores it: yellow with
// kWindowText still gives kDarkText.
TEST(TextColourFor, SystemBackgroundsKeepTheSystemText) {
  EXPECT_EQ(TextColourFor(kButtonFace, kButtonText), kButtonText);
  EXPECT_EQ(TextColourFor(kWindowBackground, kWindowText), kWindowText);
  EXPECT_EQ(TextColourFor(0x0000FFFF, kWindowText), kDarkText);
  EXPECT_EQ(TextColourFor(0x00000000, kButtonText), kLightText);
}

}  // namespace
}  // namespace lettrimo::ui
