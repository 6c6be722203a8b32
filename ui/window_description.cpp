/*
 * Describes one form and its controls as constants worked out at compile time, so reading them
 * needs no setup and no allocation. MakeTable builds the control table, and a static_assert stops
 * the build unless each entry sits at the index equal to its ControlId. DescriptionOf relies on
 * that to look a control up by plain indexing. TabOrder derives a second list from the same table,
 * sorted by tab_index, and FirstInTabOrder walks that list. The accessors return references or
 * spans into static storage, so callers may keep them.
 */
#include "ui/window_description.h"

#include <algorithm>
#include <cstddef>

namespace lettrimo::ui {
namespace {

constexpr FontDescription kTitleFont{u"Segoe UI", 1125, 700};
constexpr FontDescription kSmallBoldFont{u"Segoe UI", 825, 700};
constexpr Colour kGreyText = 0x00808080;

constexpr ControlDescription Button(ControlId id, std::string_view name, int left, int top, int tab,
                                    std::u16string_view caption) {
  // The values are positional and must follow the member order of ControlDescription; members not
  // given here keep their defaults.
  ControlDescription s{id, name, ControlKind::CommandButton, left, top, 1095, 255, tab, caption};
  s.back_colour = kButtonFace;
  s.has_back_colour = true;
  s.graphical = true;
  return s;
}

constexpr ControlDescription Box(ControlId id, std::string_view name, int left, int top, int width,
                                 int height, int tab, std::u16string_view text) {
  return ControlDescription{id, name, ControlKind::TextBox, left, top, width, height, tab, text};
}

constexpr ControlDescription Caption(ControlId id, std::string_view name, int left, int top,
                                     int width, int height, int tab, std::u16string_view text,
                                     FontDescription font, Align align) {
  ControlDescription s{id, name, ControlKind::Label, left, top, width, height, tab, text, font};
  s.align = align;
  return s;
}

// Controls that need more than their helper sets are finished as locals first: the table holds
// copies, so a change to a local after the table is built would be lost.
constexpr std::array<ControlDescription, kControlCount> MakeTable() {
  ControlDescription text2 = Box(ControlId::Text2, "Text2", 120, 3360, 5535, 735, 4, u"");
  text2.multiline = true;
  text2.scroll_bars = ScrollBars::Both;
  text2.long_lines_in_pieces = true;
  text2.locked = true;

  // The tab index of -1 keeps the timer out of TabOrder, which takes only indices from 0 up.
  ControlDescription timer{ControlId::Timer, "Timer", ControlKind::Timer, 0, 0, 0, 0, -1, u""};
  timer.interval_ms = 1;

  ControlDescription text1 = Box(ControlId::Text1, "Text1", 120, 600, 5535, 1965, 0, u"");
  text1.multiline = true;
  text1.long_lines_in_pieces = true;

  ControlDescription label2 =
      Caption(ControlId::Label2, "Label2", 0, 4800, 5895, 255, 2,
              u"A small helper for Pawn scripters: type, then copy", kSmallBoldFont, Align::Center);
  label2.fore_colour = kGreyText;
  label2.has_fore_colour = true;

  // Entries stand in ControlId order, not in tab or screen order; a new control goes in at the
  // position of its id's value.
  std::array<ControlDescription, kControlCount> table{
      Button(ControlId::Command4, "Command4", 3360, 2640, 9, u"Copy"),
      Box(ControlId::Text3, "Text3", 120, 3000, 1215, 285, 8, u"string"),
      Button(ControlId::Command3, "Command3", 3600, 4200, 6, u"Copy"),
      Button(ControlId::Command2, "Command2", 1080, 4200, 5, u"Edit"),
      text2,
      Button(ControlId::Command1, "Command1", 4560, 2640, 3, u"Clear"),
      timer,
      text1,
      Caption(ControlId::Label, "Label", 120, 120, 5535, 375, 7, u"Lettrimo", kTitleFont,
              Align::Center),
      label2,
      Caption(ControlId::Label1, "Label1", 120, 2640, 1935, 255, 1, u"Characters: 200",
              kSmallBoldFont, Align::Left),
  };
  // Names for screen readers: the name box has no caption beside it and the
  // two buttons captioned "Copy" copy different boxes. The counter keeps its
  // caption as its name.
  const struct {
    ControlId id;
    std::u16string_view name, description;
  } accessible[] = {
      {ControlId::Text1, u"Message", u"The message to format"},
      {ControlId::Text3, u"Array name", u"Name of the character array in the snippet"},
      {ControlId::Text2, u"Pawn snippet", u"The new and format lines for the message"},
      {ControlId::Command1, u"Clear message", u"Empties the message box"},
      {ControlId::Command2, u"Edit snippet", u"Makes the snippet box editable or read-only"},
      {ControlId::Command4, u"Copy message", u"Copies the message to the clipboard"},
      {ControlId::Command3, u"Copy snippet", u"Copies the snippet to the clipboard"},
      {ControlId::Label1, u"", u"Caret position in the message"},
  };
  // Rows are matched by id, so their order is free; a control without a row, such as Label2, keeps
  // the default name and description.
  for (const auto& row : accessible) {
    for (ControlDescription& desc : table) {
      if (desc.id != row.id) continue;
      desc.accessible_name = row.name;
      desc.accessible_description = row.description;
    }
  }
  return table;
}

constexpr std::array<ControlDescription, kControlCount> kTable = MakeTable();

// With Command4 and Text3 swapped, for example, index 0 would hold id 1 and the build would stop.
constexpr bool TableInIdOrder() {
  for (int i = 0; i < kControlCount; ++i)
    if (static_cast<int>(kTable[i].id) != i) return false;
  return true;
}
static_assert(TableInIdOrder(), "ControlTable must be indexable by ControlId");

constexpr FormDescription kForm1{"Form1", u"Lettrimo", 5790, 5100, 6540, 5700};

}  // namespace

const FormDescription& Form1Description() { return kForm1; }

std::span<const ControlDescription, kControlCount> ControlTable() { return kTable; }

// No range check: `id` must be a real control's value, below kControlCount.
const ControlDescription& DescriptionOf(ControlId id) {
  return kTable[static_cast<std::size_t>(id)];
}

std::span<const ControlId> TabOrder() {
  struct Order {
    std::array<ControlId, kControlCount> ids{};
    std::size_t size = 0;
  };
  // Static because the returned span points into it.
  static constexpr Order kOrder = [] {
    std::array<const ControlDescription*, kControlCount> found{};
    std::size_t n = 0;
    for (const ControlDescription& desc : kTable)
      if (desc.tab_index >= 0) found[n++] = &desc;
    // Sorts only the n slots filled, as the rest are null and the comparison reads through the
    // pointers. Equal tab indices would have no set order, so each must be unique.
    std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n),
              [](const ControlDescription* a, const ControlDescription* b) {
                return a->tab_index < b->tab_index;
              });
    Order order;
    for (std::size_t i = 0; i < n; ++i) order.ids[i] = found[i]->id;
    order.size = n;
    return order;
  }();
  // Cut to `size`: the slot left over for the timer holds id 0, which would read as a second
  // Command4.
  return std::span<const ControlId>(kOrder.ids.data(), kOrder.size);
}

// Labels have tab indices too, so the first entry need not take focus in general; Text1, with
// index 0, is asked first.
ControlId FirstInTabOrder() {
  for (const ControlId id : TabOrder())
    if (TakesFocus(DescriptionOf(id).kind)) return id;
  return TabOrder().front();
}

}  // namespace lettrimo::ui
