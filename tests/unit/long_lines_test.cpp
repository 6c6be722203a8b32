// The model of a box that shows long lines in pieces: where lines are cut,
// which texts are shown whole, how offsets map, what the box's own edits do
// to the text (never anything but what the user did), the keys at a soft
// break, and a runtime's write that keeps the pieces of what is unchanged.
#include "ui/long_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lettrimo::ui {
namespace {

constexpr TextView kWin32 = u"\r\r\n";
constexpr TextView kQt = u"\u2060\u2029";

Text Letters(std::size_t n) {
  Text text(n, u'a');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return text;
}

std::string Narrow(TextView text) {
  std::string out;
  for (const char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The box after an edit and the model's fix, as the runtime leaves it.
Text Applied(Text shown, const ShownEdit& edit) {
  shown.replace(edit.at, edit.removed, edit.inserted);
  return shown;
}

TEST(LongLinesTest, OnlyLongLinesAreCutNeverInsideAPair) {
  Text pair_at_cut = Letters(kLongLine + 10);
  pair_at_cut[kPiece - 1] = u'\xD83D';  // a pair across the first cut
  pair_at_cut[kPiece] = u'\xDE00';
  const struct {
    const char* what;
    Text text;
    std::size_t cuts;
  } cases[] = {
      {"a line of kLongLine", Letters(kLongLine), 0},
      {"a line of kLongLine + 1", Letters(kLongLine + 1), kLongLine / kPiece},
      {"a long line between short ones", u"one\r\n" + Letters(3 * kLongLine) + u"\r\nthree",
       3 * kLongLine / kPiece - 1},
      {"lone CR and LF around it", u"\n" + Letters(kLongLine + 5) + u"\n\n", kLongLine / kPiece},
      {"a paragraph separator ends a line", Letters(kLongLine) + u"\u2029" + Letters(10), 0},
      {"a surrogate pair at the cut", pair_at_cut, kLongLine / kPiece},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PiecedText model(kWin32);
    model.Assign(c.text);
    EXPECT_EQ(model.cuts().size(), c.cuts);
    EXPECT_TRUE(model.text() == c.text);
    EXPECT_TRUE(model.shown() == InPieces(c.text, kWin32));
    for (const std::size_t cut : model.cuts())
      EXPECT_FALSE(c.text[cut - 1] >= 0xD800 && c.text[cut - 1] <= 0xDBFF) << cut;
  }
}

// A soft break is ours only where the text cannot hold one: a text that
// could, now or once a line break is typed after it, is shown whole.
TEST(LongLinesTest, ConfusableTextsAreShownWhole) {
  const struct {
    const char* what;
    TextView soft;
    const char16_t* text;
    bool confusable;
  } cases[] = {
      {"CR LF only", kWin32, u"ab\r\ncd\r\n", false},
      {"LF only", kWin32, u"\n\nab\n", false},
      {"a CR CR LF of its own", kWin32, u"ab\r\r\ncd", true},
      {"a lone CR inside", kWin32, u"ab\rcd", true},
      {"a lone CR at the end", kWin32, u"ab\r", true},
      {"a joiner in a Win32 box", kWin32, u"a\u2060b", false},
      {"a joiner in a Qt box", kQt, u"a\u2060b", true},
      {"a joiner at the end", kQt, u"ab\u2060", true},
      {"a lone CR in a Qt box", kQt, u"ab\rcd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Confusable(c.text, c.soft), c.confusable) << c.what;
    PiecedText model(c.soft);
    const Text long_text = Letters(kLongLine + 10) + c.text;
    model.Assign(long_text);
    EXPECT_EQ(model.in_pieces(), !c.confusable) << c.what;
    EXPECT_EQ(model.Write(long_text), !c.confusable) << c.what;
  }
}

TEST(LongLinesTest, OffsetsMapBothWays) {
  PiecedText model(kWin32);
  const Text text = u"head\r\n" + Letters(kLongLine + 3 * kPiece + 7) + u"\r\ntail";
  model.Assign(text);
  const Text& shown = model.shown();
  for (std::size_t t = 0; t <= text.size(); ++t) {
    const std::size_t d = model.ToShown(t);
    ASSERT_EQ(model.ToText(d), t) << t;
    ASSERT_FALSE(model.InsideSoftBreak(d)) << t;
    ASSERT_TRUE(model.TextOf({0, d}) == TextView(text).substr(0, t)) << t;
  }
  // Inside a soft break, an offset stands where the break does.
  const std::size_t first = shown.find(kWin32);
  ASSERT_NE(first, Text::npos);
  for (std::size_t d = first; d <= first + kWin32.size(); ++d)
    EXPECT_EQ(model.ToText(d), model.ToText(first)) << d;
  EXPECT_TRUE(model.InsideSoftBreak(first + 1));
  EXPECT_FALSE(model.InsideSoftBreak(first + kWin32.size()));
}

// What the user types or pastes at the end of a line of 20,000 letters
// shown in pieces is text, whatever it holds; a text it makes confusable
// is shown whole from then on.
TEST(LongLinesTest, WhatTheUserInsertsIsText) {
  const Text line = Letters(20000);
  const struct {
    const char* what;
    TextView soft;
    const char16_t* inserted;
    bool whole;
  } cases[] = {
      {"a CR CR LF pasted", kWin32, u"x\r\r\ny", true},
      {"a lone CR pasted", kWin32, u"x\r", true},
      {"a joiner typed", kQt, u"\u2060", true},
      {"a joiner and a break pasted", kQt, u"\u2060\u2029b", true},
      {"a letter typed", kQt, u"b", false},
      {"a line break and letters", kWin32, u"\r\nxyz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PiecedText model(c.soft);
    model.Assign(line);
    ASSERT_TRUE(model.in_pieces());
    const std::size_t at = model.shown().size();
    Text box = model.shown();
    box.insert(at, c.inserted);
    const PiecedText::EditResult result = model.Edit(at, 0, c.inserted, EditSource::User);
    EXPECT_EQ(result.whole, c.whole);
    EXPECT_EQ(Narrow(model.text()), Narrow(line + c.inserted));
    if (result.fix) box = Applied(box, *result.fix);
    EXPECT_TRUE(box == model.shown() || result.whole);
  }
}

// A soft break broken by the box's own key (its joiner, its CR, or the
// paragraph break after a joiner) goes whole, and the text stays.
TEST(LongLinesTest, ABrokenSoftBreakGoesAndTheTextStays) {
  const Text line = Letters(20000);
  for (const TextView soft : {kWin32, kQt}) {
    for (std::size_t unit = 0; unit < soft.size(); ++unit) {
      SCOPED_TRACE(Narrow(soft) + " unit " + std::to_string(unit));
      PiecedText model(soft);
      model.Assign(line);
      const std::size_t first = model.ToShown(model.cuts()[0]);
      Text box = model.shown();
      box.erase(first + unit, 1);
      const PiecedText::EditResult result = model.Edit(first + unit, 1, u"", EditSource::User);
      EXPECT_FALSE(result.whole);
      ASSERT_TRUE(result.fix.has_value());
      EXPECT_TRUE(Applied(box, *result.fix) == model.shown());
      EXPECT_TRUE(model.text() == line);
      EXPECT_EQ(model.cuts().size(), line.size() / kPiece - 1);
    }
  }
}

TEST(LongLinesTest, APasteIntoAPieceIsCutAndAShortLineLosesItsPieces) {
  PiecedText model(kQt);
  const Text line = Letters(20000);
  model.Assign(line);
  // 10,000 letters pasted into the second piece.
  const std::size_t at = model.ToShown(1500);
  Text box = model.shown();
  const Text pasted(10000, u'z');
  box.insert(at, pasted);
  PiecedText::EditResult result = model.Edit(at, 0, pasted, EditSource::User);
  ASSERT_TRUE(result.fix.has_value());
  EXPECT_TRUE(Applied(box, *result.fix) == model.shown());
  EXPECT_TRUE(model.text() == line.substr(0, 1500) + pasted + line.substr(1500));
  std::size_t piece = 0;
  for (const std::size_t cut : model.cuts()) {
    EXPECT_LE(cut - piece, kLongPiece);
    piece = cut;
  }
  // Everything but 100 letters removed: no pieces are left.
  box = model.shown();
  const std::size_t end = box.size() - 100;
  box.erase(0, end);
  result = model.Edit(0, end, u"", EditSource::User);
  EXPECT_FALSE(model.in_pieces());
  if (result.fix) box = Applied(box, *result.fix);
  EXPECT_TRUE(box == model.shown());
  EXPECT_TRUE(model.shown() == model.text());
  EXPECT_EQ(model.text().size(), 100u);
}

// Undo brings back what the box showed before: its soft breaks are ours,
// not a text the user typed.
TEST(LongLinesTest, UndoBringsThePiecesBack) {
  PiecedText model(kWin32);
  const Text line = Letters(20000);
  model.Assign(line);
  const Text before = model.shown();
  // A selection across three pieces deleted, then undone.
  const std::size_t from = model.ToShown(900), to = model.ToShown(4000);
  model.Edit(from, to - from, u"", EditSource::User);
  const ShownEdit back = Difference(model.shown(), before);
  const PiecedText::EditResult result =
      model.Edit(back.at, back.removed, back.inserted, EditSource::History);
  EXPECT_FALSE(result.whole);
  EXPECT_FALSE(result.fix.has_value());
  EXPECT_TRUE(model.text() == line);
  EXPECT_TRUE(model.shown() == before);
}

// Backspace just after a soft break and Delete just before one remove the
// text's character beyond it: one unit or a pair, past pieces left empty.
TEST(LongLinesTest, KeysAtASoftBreakReachTheTextBeyondIt) {
  Text line = Letters(20000);
  line[1022] = u'\xD83D';  // a pair ends the first piece
  line[1023] = u'\xDE00';
  line[2048] = u'\xD83D';  // and starts the third
  line[2049] = u'\xDE00';
  line.replace(3068, 12, u"ab cdefg hij");  // a cut at 3072, between c and d
  PiecedText model(kWin32);
  model.Assign(line);
  const auto after = [&](std::size_t cut) { return model.ToShown(cut) + kWin32.size(); };
  const struct {
    const char* what;
    DeleteKey key;
    std::size_t caret;
    std::optional<Range> text_removed;  // in the text
  } cases[] = {
      {"Backspace, a pair", DeleteKey::Backspace, after(1024), Range{1022, 1024}},
      {"Delete, a letter", DeleteKey::Delete, model.ToShown(1024), Range{1024, 1025}},
      {"Delete, a pair", DeleteKey::Delete, model.ToShown(2048), Range{2048, 2050}},
      {"Backspace, a letter", DeleteKey::Backspace, after(2048), Range{2047, 2048}},
      {"word back", DeleteKey::WordBackspace, after(3072), Range{3071, 3072}},
      {"word forward", DeleteKey::WordDelete, model.ToShown(3072), Range{3072, 3077}},
      {"Backspace inside a piece", DeleteKey::Backspace, after(1024) + 1, std::nullopt},
      {"Delete inside a piece", DeleteKey::Delete, model.ToShown(1024) - 1, std::nullopt},
      {"Backspace at the start", DeleteKey::Backspace, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Range> got = model.KeyRange(c.key, c.caret);
    if (!c.text_removed) {
      EXPECT_FALSE(got.has_value());  // the box's own key
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(model.ToText(got->from), c.text_removed->from);
    EXPECT_EQ(model.ToText(got->to), c.text_removed->to);
  }
  // The letters of the second piece removed: an empty piece, which
  // Backspace at the start of the third piece steps past.
  const std::size_t from = after(1024), to = model.ToShown(2048);
  model.Edit(from, to - from, u"", EditSource::User);
  ASSERT_EQ(model.cuts()[0], model.cuts()[1]);
  const std::optional<Range> back = model.KeyRange(DeleteKey::Backspace, after(1024) + 3);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(model.ToText(back->from), 1022u);  // the pair that ends the first piece
  EXPECT_EQ(model.ToText(back->to), 1024u);
  const std::optional<Range> forward = model.KeyRange(DeleteKey::Delete, model.ToShown(1024));
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(model.TextOf(*forward), u"\xD83D\xDE00");  // the pair that starts the third
}

// A write that adds a letter in a long line moves no soft break but those
// after it, by that letter; a write of a text that may not be shown in
// pieces is refused.
TEST(LongLinesTest, AWriteKeepsThePiecesOfWhatIsUnchanged) {
  PiecedText model(kWin32);
  Text text = u"new string[20000];\r\nformat(string, sizeof(string), \"" + Letters(20000) + u"\");";
  model.Assign(text);
  const std::vector<std::size_t> before = model.cuts();
  const std::size_t at = 10000;
  text.insert(at, u"Z");
  text.replace(11, 5, u"20001");
  ASSERT_TRUE(model.Write(text));
  EXPECT_TRUE(model.text() == text);
  ASSERT_EQ(model.cuts().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(model.cuts()[i], before[i] + (before[i] > at ? 1 : 0)) << i;
  EXPECT_FALSE(model.Write(text + u"\r"));
  EXPECT_TRUE(model.text() == text);
}

}  // namespace
}  // namespace lettrimo::ui
