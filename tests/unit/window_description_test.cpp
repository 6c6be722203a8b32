/*
 * Holds the main form's table of controls to fixed expectations: geometry, order, starting values,
 * fonts, accessible names and event bindings. The tests read plain data through ControlTable,
 * DescriptionOf, Form1Description and FindBinding, and open no window. Sizes are kept in twips and
 * font heights in centipoints, so the tests convert them at a given DPI before comparing with
 * pixels. No test changes the table or leaves state for another, so they can run in any order. A
 * deliberate change to the form has to be made both in the table and in the expected values here.
 */
#include "ui/window_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ui/form1.h"

namespace lettrimo::ui {
namespace {

// One control's expected place and size in whole pixels. The Timer has no row because it takes up
// no space. The test that uses these rows walks them rather than the control table, so a new
// control goes unchecked until it gets a row here.
struct PixelRow {
  ControlId id;
  int left, top, width, height;
};

// The pixel column of the layout at 96 DPI.
constexpr PixelRow kPixels96[] = {
    {ControlId::Command4, 224, 176, 73, 17}, {ControlId::Text3, 8, 200, 81, 19},
    {ControlId::Command3, 240, 280, 73, 17}, {ControlId::Command2, 72, 280, 73, 17},
    {ControlId::Text2, 8, 224, 369, 49},     {ControlId::Command1, 304, 176, 73, 17},
    {ControlId::Text1, 8, 40, 369, 131},     {ControlId::Label, 8, 8, 369, 25},
    {ControlId::Label2, 0, 320, 393, 17},    {ControlId::Label1, 8, 176, 129, 17},
};

// A twip is 1/1440 inch, so at 96 DPI a pixel is 15 twips: Command4's left of 224 pixels stands
// for 3360 twips. Position and size are converted separately, so an error in one field shows up as
// that field.
TEST(ControlTable, TwipsAt96DpiGiveThePixelColumn) {
  for (const PixelRow& row : kPixels96) {
    const ControlDescription& desc = DescriptionOf(row.id);
    SCOPED_TRACE(std::string(desc.name));
    EXPECT_EQ(TwipsToPixels(desc.left, 96), row.left);
    EXPECT_EQ(TwipsToPixels(desc.top, 96), row.top);
    EXPECT_EQ(TwipsToPixels(desc.width, 96), row.width);
    EXPECT_EQ(TwipsToPixels(desc.height, 96), row.height);
  }
}

// The second DPI shows that the size scales rather than being fixed in pixels: 144 is 1.5 times
// 96, and 386 * 1.5 = 579, 340 * 1.5 = 510.
TEST(ControlTable, ClientAreaAtTwoDpis) {
  const FormDescription& form = Form1Description();
  EXPECT_EQ(TwipsToPixels(form.client_width, 96), 386);
  EXPECT_EQ(TwipsToPixels(form.client_height, 96), 340);
  EXPECT_EQ(TwipsToPixels(form.client_width, 144), 579);
  EXPECT_EQ(TwipsToPixels(form.client_height, 144), 510);
  EXPECT_EQ(form.caption, u"Lettrimo");
}

// Compares sequences, not sets, so moving a row of the table fails even if its contents stay the
// same. The Timer has its place in the order too, between Command1 and Text1.
TEST(ControlTable, CreationOrderNamesAndKinds) {
  const std::vector<std::string_view> expected{"Command4", "Text3",    "Command3", "Command2",
                                               "Text2",    "Command1", "Timer",    "Text1",
                                               "Label",    "Label2",   "Label1"};
  std::vector<std::string_view> names;
  for (const ControlDescription& desc : ControlTable()) {
    names.push_back(desc.name);
    // The name is held in the row and also given by ControlName from the id; the two must agree.
    EXPECT_EQ(desc.name, ControlName(desc.id));
  }
  EXPECT_EQ(names, expected);
}

TEST(ControlTable, NoTwoVisibleControlsOverlap) {
  const auto table = ControlTable();
  // Starting j after i meets each pair once and never compares a control with itself.
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      const ControlDescription& a = table[i];
      const ControlDescription& b = table[j];
      if (a.kind == ControlKind::Timer || b.kind == ControlKind::Timer) continue;
      // Two rectangles are apart if one ends at or before the start of the other on either axis,
      // so touching edges pass. Command4 ends at pixel 224 + 73 = 297 and Command1 starts at 304,
      // which is enough although they share a row. The sums here are in twips, before any rounding
      // to pixels.
      const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                         a.top + a.height <= b.top || b.top + b.height <= a.top;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
}

TEST(ControlTable, TabOrderOfFocusableControls) {
  std::vector<const ControlDescription*> focusable;
  std::set<int> indices;
  for (const ControlDescription& desc : ControlTable()) {
    // Labels with a tab index count here too, so none may share one with a box or button. Negative
    // indices mean no place in the order and may repeat.
    if (desc.tab_index >= 0) {
      EXPECT_TRUE(indices.insert(desc.tab_index).second) << desc.name;
    }
    // Chosen by kind alone: a text box or button that lost its index would sort to the front and
    // fail the comparison below, not drop out of sight.
    if (desc.kind == ControlKind::TextBox || desc.kind == ControlKind::CommandButton)
      focusable.push_back(&desc);
  }
  // std::sort keeps no order among equals; the result is definite because the indices were checked
  // to be unique.
  std::sort(focusable.begin(), focusable.end(),
            [](auto* a, auto* b) { return a->tab_index < b->tab_index; });
  std::vector<std::string_view> order;
  for (auto* desc : focusable) order.push_back(desc->name);
  EXPECT_EQ(order, (std::vector<std::string_view>{"Text1", "Command1", "Text2", "Command2",
                                                  "Command3", "Text3", "Command4"}));
  EXPECT_EQ(DescriptionOf(ControlId::Timer).tab_index, -1);
}

TEST(ControlTable, InitialValuesAndSettings) {
  EXPECT_EQ(DescriptionOf(ControlId::Text3).text, u"string");
  EXPECT_FALSE(DescriptionOf(ControlId::Text3).multiline);
  EXPECT_EQ(DescriptionOf(ControlId::Text1).text, u"");
  EXPECT_TRUE(DescriptionOf(ControlId::Text1).multiline);
  EXPECT_EQ(DescriptionOf(ControlId::Text1).scroll_bars, ScrollBars::None);
  EXPECT_FALSE(DescriptionOf(ControlId::Text1).locked);
  const ControlDescription& text2 = DescriptionOf(ControlId::Text2);
  EXPECT_TRUE(text2.multiline && text2.locked);
  EXPECT_EQ(text2.scroll_bars, ScrollBars::Both);
  // Only the two multi-line boxes show a long line in pieces.
  for (const ControlDescription& desc : ControlTable())
    EXPECT_EQ(desc.long_lines_in_pieces, desc.multiline) << desc.name;
  EXPECT_FALSE(text2.has_back_colour);
  EXPECT_EQ(DescriptionOf(ControlId::Label1).text, u"Characters: 200");
  EXPECT_EQ(DescriptionOf(ControlId::Label1).align, Align::Left);
  EXPECT_EQ(DescriptionOf(ControlId::Label).text, u"Lettrimo");
  EXPECT_EQ(DescriptionOf(ControlId::Label).align, Align::Center);
  const ControlDescription& credit = DescriptionOf(ControlId::Label2);
  EXPECT_EQ(credit.align, Align::Center);
  EXPECT_TRUE(credit.has_fore_colour);
  EXPECT_EQ(credit.fore_colour, 0x00808080u);
  // Only the length of the credit line is bounded, 40 to 60 units, so its wording can change
  // without touching this test.
  EXPECT_GE(credit.text.size(), 40u);
  EXPECT_LE(credit.text.size(), 60u);
  EXPECT_EQ(DescriptionOf(ControlId::Timer).interval_ms, 1);
  EXPECT_TRUE(DescriptionOf(ControlId::Timer).enabled);
  for (ControlId id :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
    EXPECT_TRUE(DescriptionOf(id).graphical);
    EXPECT_EQ(DescriptionOf(id).back_colour, kButtonFace);
  }
  EXPECT_EQ(DescriptionOf(ControlId::Command1).text, u"Clear");
  EXPECT_EQ(DescriptionOf(ControlId::Command2).text, u"Edit");
  EXPECT_EQ(DescriptionOf(ControlId::Command3).text, u"Copy");
  EXPECT_EQ(DescriptionOf(ControlId::Command4).text, u"Copy");
}

// Centipoints are hundredths of a point, and at 96 DPI a pixel is 0.75 point: 15 pixels is about
// 1125 centipoints and 11 pixels about 825.
TEST(ControlTable, LabelFonts) {
  const struct {
    ControlId id;
    int pixels96;
  } cases[] = {{ControlId::Label, 15}, {ControlId::Label1, 11}, {ControlId::Label2, 11}};
  for (const auto& c : cases) {
    const FontDescription& font = DescriptionOf(c.id).font;
    SCOPED_TRACE(std::string(DescriptionOf(c.id).name));
    EXPECT_EQ(font.face, u"Segoe UI");
    EXPECT_EQ(font.weight, 700);
    EXPECT_FALSE(font.italic || font.underline || font.strikeout);
    EXPECT_EQ(FontPixelHeight(font.centipoints, 96), c.pixels96);
  }
  // Text boxes and buttons take the window's font.
  EXPECT_TRUE(DescriptionOf(ControlId::Text1).font.face.empty());
  EXPECT_TRUE(DescriptionOf(ControlId::Command1).font.face.empty());
}

// Asks for both a tab index and a kind that takes the keyboard, so a label with an index does not
// count.
bool Focusable(const ControlDescription& desc) {
  return desc.tab_index >= 0 &&
         (desc.kind == ControlKind::TextBox || desc.kind == ControlKind::CommandButton);
}

TEST(AccessibleNames, EveryFocusableControlHasItsOwnNameAndADescription) {
  std::set<std::u16string_view> names;
  int focusable = 0;
  for (const ControlDescription& desc : ControlTable()) {
    if (!Focusable(desc)) continue;
    ++focusable;
    SCOPED_TRACE(std::string(desc.name));
    EXPECT_FALSE(desc.accessible_name.empty());
    EXPECT_FALSE(desc.accessible_description.empty());
    EXPECT_NE(desc.accessible_name, desc.accessible_description);
    // insert reports false for a name already in the set. Captions could not serve as names here,
    // since Command3 and Command4 both read "Copy".
    EXPECT_TRUE(names.insert(desc.accessible_name).second) << "a second control has this name";
  }
  // Three text boxes and four buttons. Without this count the loop would also pass if it skipped
  // every control.
  EXPECT_EQ(focusable, 7);
}

TEST(AccessibleNames, WhatAScreenReaderAnnounces) {
  const struct {
    ControlId id;
    std::u16string_view name;
  } cases[] = {
      {ControlId::Text1, u"Message"},         {ControlId::Text3, u"Array name"},
      {ControlId::Text2, u"Pawn snippet"},    {ControlId::Command1, u"Clear message"},
      {ControlId::Command2, u"Edit snippet"}, {ControlId::Command4, u"Copy message"},
      {ControlId::Command3, u"Copy snippet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(DescriptionOf(c.id).name));
    EXPECT_EQ(DescriptionOf(c.id).accessible_name, c.name);
  }
}

TEST(AccessibleNames, TheCounterIsNamedByItsCaption) {
  // A set name would hide the caption, and with it the count.
  const ControlDescription& counter = DescriptionOf(ControlId::Label1);
  EXPECT_TRUE(counter.accessible_name.empty());
  EXPECT_FALSE(counter.accessible_description.empty());
  EXPECT_EQ(counter.text, u"Characters: 200");
}

// Fourteen is three mouse events on each of four buttons, plus Text1's Change and the Timer's own
// event.
TEST(Bindings, ExactlyTheFourteenPairs) {
  std::set<std::pair<ControlId, Event>> bound;
  for (const ControlDescription& desc : ControlTable()) {
    // Each control is asked for each event listed here. A new Event value must be added to this
    // list, or a binding to it would go unnoticed.
    for (const Event e :
         {Event::Click, Event::MouseDown, Event::MouseUp, Event::Change, Event::Timer}) {
      const Binding* b = FindBinding(desc.id, e);
      if (b == nullptr) continue;
      // The entry found must be the one asked for, not merely some entry.
      EXPECT_EQ(b->control, desc.id);
      EXPECT_EQ(b->event, e);
      EXPECT_NE(b->invoke, nullptr);
      bound.insert({desc.id, e});
    }
  }
  std::set<std::pair<ControlId, Event>> expected{{ControlId::Text1, Event::Change},
                                                 {ControlId::Timer, Event::Timer}};
  for (ControlId id :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4})
    for (Event e : {Event::Click, Event::MouseDown, Event::MouseUp}) expected.insert({id, e});
  // Set equality fails both ways: on a binding that is missing and on one nobody expected.
  EXPECT_EQ(bound, expected);
}

}  // namespace
}  // namespace lettrimo::ui
