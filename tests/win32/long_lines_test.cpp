// A line too long for a box shown in pieces: the soft breaks go in after
// every kPiece units of a line over kLongLine only, never split a surrogate
// pair, come out again to the unit, and offsets map both ways.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lettrimo::win32
