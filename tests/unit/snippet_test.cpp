/*
 * Checks the two-line snippet built from a name, a count and a message, and the counter caption
 * that shows the same count. Fixed examples pin the exact text, then random input is compared with
 * a snippet put together piece by piece in the test. Both builders must write a count with the
 * same digits, which lets the random test take its digits from the caption.
 */
#include "snippet/snippet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "tests/support/fake_forms.h"

namespace lettrimo {
namespace {

using testing::Narrow;

struct WorkedExample {
  const char16_t* name;
  std::int32_t count;
  const char16_t* message;
  const char16_t* first_line;
  const char16_t* second_line;
  // Counts UTF-16 units with the CR LF between the lines: 14 + 2 + 38 = 54 for the first example.
  std::size_t length;
};

TEST(BuildSnippet, WorkedExamples) {
  const WorkedExample examples[] = {
      {u"string", 3, u"abc", u"new string[3];", u"format(string, sizeof(string), \"abc\");", 54},
      {u"string", 0, u"", u"new string[0];", u"format(string, sizeof(string), \"\");", 51},
      {u"", 0, u"", u"new [0];", u"format(, sizeof(), \"\");", 33},
  };
  for (const WorkedExample& e : examples) {
    SCOPED_TRACE(Narrow(e.first_line));
    const Text snippet = BuildSnippet(e.name, e.count, e.message);
    EXPECT_EQ(snippet, Text(e.first_line) + u"\r\n" + e.second_line);
    EXPECT_EQ(snippet.size(), e.length);
  }
}

TEST(BuildSnippet, MessageGoesInUnescaped) {
  struct Case {
    const char* what;
    const char16_t* message;
    const char16_t* expected;
  } cases[] = {
      {"quotes", u"say \"hi\"", u"new s[1];\r\nformat(s, sizeof(s), \"say \"hi\"\");"},
      {"backslash", u"a\\n%s", u"new s[1];\r\nformat(s, sizeof(s), \"a\\n%s\");"},
      {"line break", u"one\r\ntwo", u"new s[1];\r\nformat(s, sizeof(s), \"one\r\ntwo\");"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BuildSnippet(u"s", 1, c.message), c.expected);
  }
}

TEST(BuildSnippet, MultiLineMessageOnlyLastLineEndsTheCall) {
  const Text snippet = BuildSnippet(u"string", 7, u"a\r\nb\r\nc");
  std::vector<Text> lines;
  // There is no loop condition: the search for CR LF ends the loop, after the piece behind the
  // last break has been stored.
  for (std::size_t start = 0;;) {
    const std::size_t end = snippet.find(u"\r\n", start);
    // On the last piece end is npos, so the length is huge and substr cuts it down to what is
    // left.
    lines.push_back(snippet.substr(start, end - start));
    if (end == Text::npos) break;
    start = end + 2;
  }
  // The new line, then the message's three lines, the first of them behind the opening of the
  // format call.
  ASSERT_EQ(lines.size(), 4u);
  // Written as i + 1 < size because size() - 1 would wrap around on an empty vector.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_FALSE(lines[i].ends_with(u");")) << Narrow(lines[i]);
  EXPECT_TRUE(lines.back().ends_with(u"\");"));
}

TEST(BuildSnippet, NameGoesInThreeTimesAsItStands) {
  EXPECT_EQ(BuildSnippet(u" my buf! ", 2, u"x"),
            u"new  my buf! [2];\r\nformat( my buf! , sizeof( my buf! ), \"x\");");
}

TEST(CountAsText, SameDigitsInBothBuilders) {
  const struct {
    std::int32_t count;
    const char16_t* digits;
  } cases[] = {
      {0, u"0"}, {9, u"9"}, {10, u"10"}, {200, u"200"}, {2147483647, u"2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(CounterCaption(c.count), Text(u"Characters: ") + c.digits);
    EXPECT_EQ(BuildSnippet(u"b", c.count, u""),
              Text(u"new b[") + c.digits + u"];\r\nformat(b, sizeof(b), \"\");");
    EXPECT_EQ(CountTextLength(c.count), std::char_traits<char16_t>::length(c.digits));
  }
}

TEST(CountAsText, NegativeCountsGetASign) {
  // The window never passes one; the builders must still not misbehave.
  EXPECT_EQ(CounterCaption(-7), u"Characters: -7");
  // The magnitude 2147483648 does not fit in an int32, so a builder that simply negated the count
  // would overflow here.
  EXPECT_EQ(CounterCaption(std::numeric_limits<std::int32_t>::min()), u"Characters: -2147483648");
}

// Any UTF-16 code units, lone surrogates and NUL included.
Text RandomText(std::mt19937& rng, std::size_t max_length) {
  std::uniform_int_distribution<std::size_t> length(0, max_length);
  // Drawn as int because the standard distribution is not defined for char16_t; the cast loses
  // nothing up to 0xFFFF.
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  Text text(length(rng), u'\0');
  for (char16_t& c : text) c = static_cast<char16_t>(unit(rng));
  return text;
}

TEST(BuildSnippet, PiecesInOrderAndLengthFormulaForArbitraryInput) {
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<std::int32_t> counts(0, std::numeric_limits<std::int32_t>::max());
  for (int i = 0; i < 2000; ++i) {
    const Text name = RandomText(rng, 12);
    const Text message = RandomText(rng, 200);
    // A uniform draw over the whole range is almost always a long number, so every third case uses
    // i itself and covers one to four digits.
    const std::int32_t count = i % 3 == 0 ? i : counts(rng);
    // Skips the 12 units of "Characters: " and keeps the digits.
    const Text digits = CounterCaption(count).substr(12);
    const Text snippet = BuildSnippet(name, count, message);
    // The fixed pieces add up to 4 + 1 + 4 + 7 + 9 + 4 + 3 = 32 units, and the name goes in three
    // times.
    ASSERT_EQ(snippet.size(), 32 + 3 * name.size() + digits.size() + message.size());
    const Text expected = u"new " + name + u"[" + digits + u"];\r\nformat(" + name + u", sizeof(" +
                          name + u"), \"" + message + u"\");";
    ASSERT_EQ(snippet, expected) << "case " << i;
  }
}

}  // namespace
}  // namespace lettrimo
