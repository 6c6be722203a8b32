// A line too long for a box shown in pieces: the soft breaks go in after
// every kPiece units of a line over kLongLine only, never split a surrogate
// pair, come out again to the unit, and offsets map both ways.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/win32/win32_long_lines.h"

namespace lettrimo::win32 {
namespace {

Text Letters(std::size_t n) {
  Text text(n, u'a');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return text;
}

// Each line of what a box shows: the runs between soft and hard breaks.
std::size_t LongestShownLine(const Text& shown) {
  std::size_t longest = 0, run = 0;
  for (const char16_t c : shown) {
    run = (c == u'\r' || c == u'\n') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

struct PiecesCase {
  const char* what;
  Text text;
  std::size_t soft_breaks;
};

TEST(LongLinesTest, PiecesComeOutAsTheyWentIn) {
  Text surrogate_at_cut = Letters(kLongLine + 10);
  surrogate_at_cut[kPiece - 1] = u'\xD83D';  // a pair across the first cut
  surrogate_at_cut[kPiece] = u'\xDE00';
  const PiecesCase cases[] = {
      {"empty", u"", 0},
      {"a short line", u"short", 0},
      {"a line of kLongLine", Letters(kLongLine), 0},
      {"a line of kLongLine + 1", Letters(kLongLine + 1), kLongLine / kPiece},
      {"a long line between short ones, CR LF", u"one\r\n" + Letters(3 * kLongLine) + u"\r\nthree",
       3 * kLongLine / kPiece - 1},
      {"lone CR and LF around it", u"\r" + Letters(kLongLine + 5) + u"\n\n", kLongLine / kPiece},
      {"a surrogate pair at the cut", surrogate_at_cut, kLongLine / kPiece},
  };
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.text.find(u"\r\r\n"), Text::npos);
    const Text shown = InPieces(c.text);
    EXPECT_EQ(shown.size(), c.text.size() + 3 * c.soft_breaks);
    EXPECT_TRUE(WithoutPieces(shown) == c.text);
    const std::size_t longest = LongestShownLine(c.text);
    EXPECT_LE(LongestShownLine(shown), longest <= kLongLine ? longest : kPiece + 1);
    for (std::size_t at = shown.find(u"\r\r\n"); at != Text::npos;
         at = shown.find(u"\r\r\n", at + 3))
      EXPECT_FALSE(shown[at - 1] >= 0xD800 && shown[at - 1] <= 0xDBFF) << "a pair split at " << at;
  }
}

// A text that a soft break could be mistaken in, or that a typed line break
// could turn into one, is shown whole: a lone CR followed by a typed CR LF
// reads as a soft break and would be left out of the text.
TEST(LongLinesTest, ShownWholeWhereASoftBreakCouldBeTheText) {
  const struct {
    const char* what;
    const char16_t* text;
    bool whole;
  } cases[] = {
      {"empty", u"", false},
      {"no break", u"ab", false},
      {"CR LF only", u"ab\r\ncd\r\n", false},
      {"LF only", u"\n\nab\n", false},
      {"a CR CR LF of its own", u"ab\r\r\ncd", true},
      {"a lone CR inside", u"ab\rcd", true},
      {"a lone CR at the end", u"ab\r", true},
      {"a lone CR after a CR LF", u"ab\r\n\rcd", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownWhole(c.text), c.whole) << c.what;
}

TEST(LongLinesTest, OffsetsMapBothWays) {
  const Text text = u"head\r\n" + Letters(kLongLine + 3 * kPiece + 7) + u"\r\ntail";
  const Text shown = InPieces(text);
  PieceMap map;
  map.Reset(shown);
  // Every offset of the text has one place in what is shown, never inside a
  // soft break, with the same text before it.
  for (std::size_t t = 0; t <= text.size(); ++t) {
    const std::size_t d = map.ToShown(t);
    ASSERT_LE(d, shown.size());
    ASSERT_EQ(map.ToText(d), t) << t;
    ASSERT_EQ(WithoutPieces(TextView(shown).substr(0, d)).size(), t) << t;
    if (d > 0 && d < shown.size()) {
      ASSERT_FALSE(shown[d - 1] == u'\r' && shown[d] == u'\r') << t;
    }
  }
  // A shown offset inside a soft break stands where the break starts.
  const std::size_t first = shown.find(u"\r\r\n");
  ASSERT_NE(first, Text::npos);
  EXPECT_EQ(map.ToText(first + 1), map.ToText(first));
  EXPECT_EQ(map.ToText(first + 2), map.ToText(first));
  EXPECT_EQ(map.ToText(first + 3), map.ToText(first));
  EXPECT_EQ(map.ToText(shown.size()), text.size());
}

// Backspace just after a soft break and Delete just before one remove the
// text's character beyond it, as WithoutPieces reads it: one unit, a pair,
// or a line break; past pieces left empty; nothing at either end.
TEST(LongLinesTest, KeysAtASoftBreakReachTheTextBeyondIt) {
  struct Case {
    const char* what;
    const char16_t* shown;
    std::size_t caret;
    bool back;
    std::optional<ShownRange> removed;
    const char16_t* text_after;  // WithoutPieces of what is left
  };
  const Case cases[] = {
      {"Backspace, a letter", u"ab\r\r\ncd", 5, true, ShownRange{1, 2}, u"acd"},
      {"Delete, a letter", u"ab\r\r\ncd", 2, false, ShownRange{5, 6}, u"abd"},
      {"Backspace, a pair", u"a\xD83D\xDE00\r\r\ncd", 6, true, ShownRange{1, 3}, u"acd"},
      {"Delete, a pair", u"ab\r\r\n\xD83D\xDE00z", 2, false, ShownRange{5, 7}, u"abz"},
      {"Backspace, a line break", u"a\r\n\r\r\ncd", 6, true, ShownRange{1, 3}, u"acd"},
      {"Delete, a line break", u"ab\r\r\n\r\nd", 2, false, ShownRange{5, 7}, u"abd"},
      {"Backspace past an empty piece", u"ab\r\r\n\r\r\ncd", 8, true, ShownRange{1, 2}, u"acd"},
      {"Delete past an empty piece", u"ab\r\r\n\r\r\ncd", 2, false, ShownRange{8, 9}, u"abd"},
      {"Backspace, nothing before", u"\r\r\ncd", 3, true, ShownRange{0, 0}, u"cd"},
      {"Delete, nothing after", u"ab\r\r\n", 2, false, ShownRange{5, 5}, u"ab"},
      {"Backspace inside a piece", u"ab\r\r\ncd", 6, true, std::nullopt, nullptr},
      {"Delete inside a piece", u"ab\r\r\ncd", 1, false, std::nullopt, nullptr},
      {"Backspace after a line break", u"ab\r\ncd", 4, true, std::nullopt, nullptr},
      {"Delete before a line break", u"ab\r\ncd", 2, false, std::nullopt, nullptr},
      {"Backspace at the start", u"ab", 0, true, std::nullopt, nullptr},
      {"Delete at the end", u"ab", 2, false, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ShownRange> got = BeyondSoftBreak(c.shown, c.caret, c.back);
    ASSERT_EQ(got.has_value(), c.removed.has_value());
    if (!got) continue;
    EXPECT_EQ(got->from, c.removed->from);
    EXPECT_EQ(got->to, c.removed->to);
    Text left(c.shown);
    left.erase(got->from, got->to - got->from);
    EXPECT_TRUE(WithoutPieces(left) == Text(c.text_after));
  }
}

}  // namespace
}  // namespace lettrimo::win32
