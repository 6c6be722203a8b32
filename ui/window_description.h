// The window description of Form1, held as data: the form and its eleven
// controls in creation order (the event bindings sit with the handlers, in
// ui/form1.h). Places are in twips; runtimes convert them at the window's DPI
// with TwipsToPixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ui/forms.h"

namespace lettrimo::ui {

inline constexpr int kTwipsPerInch = 1440;

// Rounds to nearest, as MulDiv(twips, dpi, 1440) does.
constexpr int TwipsToPixels(int twips, int dpi) {
  const long long product = static_cast<long long>(twips) * dpi;
  const long long half = kTwipsPerInch / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kTwipsPerInch
                                       : -((-product + half) / kTwipsPerInch));
}

// Font sizes in hundredths of a point, so 11.25 pt is exact.
struct FontDescription {
  std::u16string_view face;  // empty: the window's font
  int centipoints = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool western_charset = true;

  friend constexpr bool operator==(const FontDescription&, const FontDescription&) = default;
};

// The size of the text that the boxes and buttons were laid out for: the
// Windows program's message font here, 8.25 pt (11 pixels at 96 DPI). A
// runtime whose desktop sets a font size of its own keeps this one for them.
inline constexpr int kBoxFontCentipoints = 825;

// Height in pixels at a DPI (positive: the character height, as a LOGFONT
// takes it negated).
constexpr int FontPixelHeight(int centipoints, int dpi) {
  return (centipoints * dpi + 3600) / 7200;
}

enum class Align : std::uint8_t { Left, Center };
enum class ScrollBars : std::uint8_t { None, Both };

struct ControlDescription {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  int left, top, width, height;  // twips
  int tab_index;                 // -1: none
  std::u16string_view text;      // caption or initial text
  FontDescription font{};
  Colour fore_colour = 0;  // 0 with has_fore_colour false: default
  bool has_fore_colour = false;
  Colour back_colour = 0;
  bool has_back_colour = false;
  Align align = Align::Left;
  bool multiline = false;
  ScrollBars scroll_bars = ScrollBars::None;
  // A multi-line box that shows a line longer than it can lay out fast in
  // pieces (ui/long_lines.h): the runtime reads and writes it through its
  // pieced-box adapter.
  bool long_lines_in_pieces = false;
  bool locked = false;
  bool graphical = false;
  int interval_ms = 0;  // timer
  bool enabled = true;
  // What assistive technology announces. An empty name leaves the caption as
  // the name, so a label whose caption changes is read as it stands.
  std::u16string_view accessible_name{};
  std::u16string_view accessible_description{};
};

struct FormDescription {
  std::string_view name;
  std::u16string_view caption;
  int client_width, client_height;  // twips
  int screen_left, screen_top;      // twips, where the client area opens
};

const FormDescription& Form1Description();
// In creation order; ControlTable()[static_cast<int>(id)].id == id.
std::span<const ControlDescription, kControlCount> ControlTable();
const ControlDescription& DescriptionOf(ControlId id);
// Whether the control takes the keyboard focus (and so is a tab stop).
constexpr bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::TextBox || kind == ControlKind::CommandButton;
}
// The controls that have a tab index, in its order: the order the Tab key
// follows (a label holds its place in it and never takes the focus).
std::span<const ControlId> TabOrder();
// The focusable control with the lowest tab index: it has the focus when the
// window opens.
ControlId FirstInTabOrder();

}  // namespace lettrimo::ui
