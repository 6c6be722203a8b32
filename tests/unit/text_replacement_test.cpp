/*
 * Checks plans that turn an old text into a new one through a few replaced ranges, or through a
 * full write when too much changes. Some tests pin exact plans through Describe, and most hand the
 * plan to ExpectSound, which applies it and checks the rules for ranges on any pair of texts.
 * Random edits then look for texts that break those rules. An old text held as bytes must lead to
 * the same plan as its UTF-16 form.
 */
#include "ui/text_replacement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "snippet/snippet.h"
#include "tests/support/apply_replacements.h"
#include "tests/support/sample_text.h"

namespace lettrimo::ui {
namespace {

using testing::Lines;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Tells whether a cut before unit p would part a surrogate pair or a CR LF. The start and the end
// of the text part nothing, and the bounds test also keeps both index accesses valid. A lone
// surrogate half may be cut off freely.
bool Splits(TextView text, std::size_t p) {
  return p > 0 && p < text.size() &&
         ((IsHigh(text[p - 1]) && IsLow(text[p])) || (text[p - 1] == u'\r' && text[p] == u'\n'));
}

// Gives a plan as text that a table can hold, one "(at,removed,from,inserted)" for each range with
// nothing between them. "(13,2,13,4)" replaces two old units at 13 with the four new units from
// 13.
std::string Describe(const ReplacementPlan& plan) {
  if (plan.full_write) return "full write";
  std::string out;
  for (const Replacement& r : plan.ranges) {
    out += '(';
    for (const std::size_t n : {r.at, r.removed, r.from, r.inserted})
      out.append(std::to_string(n)) += ',';
    // Every number was followed by a comma, so the last comma turns into the closing bracket.
    out.back() = ')';
  }
  return out.empty() ? "none" : out;
}

// Everything a plan must satisfy, whatever the texts.
void ExpectSound(TextView old_text, TextView new_text, const ReplacementPlan& plan) {
  SCOPED_TRACE(Describe(plan));
  // A failed ASSERT leaves only this function; the calling test goes on with its next check or
  // round.
  ASSERT_EQ(ApplyReplacements(old_text, new_text, plan), Text(new_text));
  if (plan.full_write) {
    // A full write stands for the whole new text, so it must not carry ranges as well.
    EXPECT_TRUE(plan.ranges.empty());
    return;
  }
  // With no full write, an empty list means equal texts, and equal texts must give an empty list.
  EXPECT_EQ(plan.ranges.empty(), old_text == new_text);
  // Ends of the previous range, in the old and in the new text.
  std::size_t old_end = 0, new_end = 0;
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    const Replacement& r = plan.ranges[i];
    EXPECT_TRUE(r.removed > 0 || r.inserted > 0) << "range " << i << " does nothing";
    // These two stop the check at once, because the substr further down throws when its start lies
    // past the end.
    ASSERT_LE(r.at + r.removed, old_text.size()) << "range " << i;
    ASSERT_LE(r.from + r.inserted, new_text.size()) << "range " << i;
    // Ascending and separated by common text, which maps one to one.
    if (i > 0) {
      // Strictly greater: ranges that touch have no common unit between them and should have been
      // one range.
      EXPECT_GT(r.at, old_end) << "range " << i << " touches the one before";
      EXPECT_EQ(r.at - old_end, r.from - new_end) << "range " << i;
    } else {
      // Everything before the first range is common to both texts, so its offset is the same in
      // both.
      EXPECT_EQ(r.at, r.from);
    }
    // Both ends are tested in both texts, since an edge can fall between whole characters in one
    // and inside a pair in the other.
    for (const std::size_t p : {r.at, r.at + r.removed})
      EXPECT_FALSE(Splits(old_text, p)) << "old text split at " << p;
    for (const std::size_t p : {r.from, r.from + r.inserted})
      EXPECT_FALSE(Splits(new_text, p)) << "new text split at " << p;
    old_end = r.at + r.removed;
    new_end = r.from + r.inserted;
  }
  // What follows the last range is common text too, so both tails must be equally long.
  if (!plan.ranges.empty()) {
    EXPECT_EQ(old_text.size() - old_end, new_text.size() - new_end);
  }
  // Applied first one first, each range lies at `from`: the earlier ones
  // have moved it there.
  Text forward(old_text);
  for (const Replacement& r : plan.ranges)
    forward.replace(r.from, r.removed, new_text.substr(r.from, r.inserted));
  EXPECT_EQ(forward, Text(new_text)) << "applied first one first";
}

TEST(PlanReplacements, AKeystrokeChangesTheCountAndOneCharacter) {
  const Text message = Lines(100000);
  const std::size_t caret = 50000;
  const Text typed = message.substr(0, caret) + u"x" + message.substr(caret);
  const Text old_text = BuildSnippet(u"string", static_cast<std::int32_t>(caret), message);
  const Text new_text = BuildSnippet(u"string", static_cast<std::int32_t>(caret + 1), typed);
  const ReplacementPlan plan = PlanReplacements(old_text, new_text);
  ExpectSound(old_text, new_text, plan);
  ASSERT_EQ(plan.ranges.size(), 2u) << Describe(plan);
  // "50000" becomes "50001", the x goes in before the caret's character.
  const std::size_t digit = Text(u"new string[5000").size();
  EXPECT_EQ(plan.ranges[0], (Replacement{digit, 1, digit, 1}));
  // The name holds no quote, so the first one found opens the message.
  const std::size_t head = old_text.find(u'"') + 1;
  EXPECT_EQ(plan.ranges[1].removed + plan.ranges[1].inserted, 1u);
  // Together with the next check this allows the insertion at the caret or one unit before it, and
  // nowhere else.
  EXPECT_LE(plan.ranges[1].at, head + caret);
  EXPECT_GE(plan.ranges[1].at + plan.ranges[1].inserted, head + caret);
}

TEST(PlanReplacements, Cases) {
  struct Case {
    const char* name;
    Text old_text, new_text;
    const char* expected;  // Describe() of the plan
  };
  // Both pairs share the high half, so a comparison unit by unit sees a change in the low half
  // alone and would cut at 14, inside the pair. The expected ranges start at 13 instead.
  const Text hi = u"\xD83D", lo1 = u"\xDE00", lo2 = u"\xDE01";
  // In the base text the letter n stands at 13, or the pair or CR LF when there is one. For a line
  // break added after another, the common start runs through the whole first CR LF, hence offset
  // 15. When only the LF goes, deleting at 14 would cut the CR LF, so the range takes both units
  // and puts the CR back.
  const Case cases[] = {
      {"equal", u"abc", u"abc", "none"},
      {"both empty", u"", u"", "none"},
      {"empty old, small new: a share of the new text too big", u"", u"abc", "full write"},
      {"empty new", u"abc", u"", "full write"},
      {"whole text different", u"abcdefgh", u"stuvwxyz", "full write"},
      {"change at the very start", u"xbcdefghijklmnopqrstuvwxyz", u"ybcdefghijklmnopqrstuvwxyz",
       "(0,1,0,1)"},
      {"change at the very end", u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrstuvwxyZ",
       "(25,1,25,1)"},
      {"insertion", u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklm-nopqrstuvwxyz", "(13,0,13,1)"},
      {"deletion", u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklnopqrstuvwxyz", "(12,1,12,0)"},
      {"the low half of a pair changes: the pair is replaced whole",
       u"abcdefghijklm" + hi + lo1 + u"nopqrstuvwxyz",
       u"abcdefghijklm" + hi + lo2 + u"nopqrstuvwxyz", "(13,2,13,2)"},
      {"a character goes in between a high and a low half",
       u"abcdefghijklm" + hi + lo1 + u"nopqrstuvwxyz",
       u"abcdefghijklm" + hi + u"x" + lo1 + u"nopqrstuvwxyz", "(13,2,13,3)"},
      {"a pair goes in before a pair", u"abcdefghijklm" + hi + lo1 + u"nopqrstuvwxyz",
       u"abcdefghijklm" + hi + lo2 + hi + lo1 + u"nopqrstuvwxyz", "(13,2,13,4)"},
      {"LF goes between CR and LF", u"abcdefghijklm\r\nnopqrstuvwxyz",
       u"abcdefghijklm\r\n\r\nnopqrstuvwxyz", "(15,0,15,2)"},
      {"a line break goes", u"abcdefghijklm\r\nnopqrstuvwxyz", u"abcdefghijklmnopqrstuvwxyz",
       "(13,2,13,0)"},
      {"the LF of a CR LF goes", u"abcdefghijklm\r\nnopqrstuvwxyz", u"abcdefghijklm\rnopqrstuvwxyz",
       "(13,2,13,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplacementPlan plan = PlanReplacements(c.old_text, c.new_text);
    // Checked apart from the expected string, so a wrong entry in the table can be told from an
    // unsound plan.
    ExpectSound(c.old_text, c.new_text, plan);
    EXPECT_EQ(Describe(plan), c.expected);
  }
}

TEST(PlanReplacements, LimitsMakeAFullWrite) {
  const Text old_text = Lines(10000);
  Text three_changes = old_text;
  for (const std::size_t at : {1000u, 4000u, 7000u}) three_changes[at] = u'#';
  ReplacementLimits limits;
  ExpectSound(old_text, three_changes, PlanReplacements(old_text, three_changes, limits));
  EXPECT_EQ(PlanReplacements(old_text, three_changes, limits).ranges.size(), 3u);
  // One below the three ranges needed, so the same texts that gave a plan above now need a full
  // write.
  limits.max_ranges = 2;
  EXPECT_TRUE(PlanReplacements(old_text, three_changes, limits).full_write);

  // A paste of 3000 characters into the middle: replaced in place (the
  // text repeats every line, so the paste may be found to start at a line's
  // start), unless more than the limit changes.
  const Text pasted = old_text.substr(0, 5000) + Lines(3000) + old_text.substr(5000);
  // Back to the defaults; otherwise the range limit of 2 set above would still hold.
  limits = {};
  const ReplacementPlan plan = PlanReplacements(old_text, pasted, limits);
  ExpectSound(old_text, pasted, plan);
  EXPECT_FALSE(plan.full_write);
  EXPECT_LE(plan.ranges.size(), 2u);
  // The share is counted in 256ths: 3000 changed of 13000 gives 768000 / 13000 = 59, rounded down.
  // A limit of 58 is just too low for the paste.
  limits.max_changed_share = 256 * 3000 / 13000 - 1;
  EXPECT_TRUE(PlanReplacements(old_text, pasted, limits).full_write);
}

// The share limit holds for texts whose changed length times 256 passes
// 2^32, where size_t has 32 bits (the Windows build runs this too).
TEST(PlanReplacements, ShareLimitOfAHugeChange) {
  // 17 * 2^20 units times 256 is 17 * 2^28, while 2^32 is 16 * 2^28. A product cut to 32 bits
  // would leave 2^28 and make a complete change look like about 15 parts in 256.
  const Text old_text(17u << 20, u'a');
  const Text new_text(17u << 20, u'b');
  EXPECT_TRUE(PlanReplacements(old_text, new_text).full_write);
}

// Random texts over an alphabet rich in what must not be split, edited in a
// few places or replaced outright.
TEST(PlanReplacements, RandomTextsAndEdits) {
  std::mt19937 random(20261219);
  const char16_t alphabet[] = {u'a', u'b', u'\r', u'\n', 0xD83D, 0xDE00, 0xDE01, u'"'};
  // The bound is included, so indexing an array takes its size less one, while a place in a text
  // may be its end.
  const auto pick = [&](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound)(random);
  };
  const auto piece = [&](std::size_t length) {
    Text text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(std::size(alphabet) - 1)];
    return text;
  };
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t sizes[] = {0, 1, 2, 5, 30, 300, 3000};
    Text old_text = piece(sizes[pick(std::size(sizes) - 1)]);
    Text new_text;
    // Every fifth round pairs two unrelated texts; the others edit a copy of the old one.
    if (round % 5 == 0) {
      new_text = piece(sizes[pick(std::size(sizes) - 1)]);
    } else {
      new_text = old_text;
      const std::size_t edits = 1 + pick(4);
      for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = pick(new_text.size());
        // Cut to what is left behind the place, which is nothing when the edit appends. Removed
        // and inserted lengths may both be 0, so some rounds leave the texts equal.
        const std::size_t removed = std::min(pick(6), new_text.size() - at);
        new_text.replace(at, removed, piece(pick(6)));
      }
    }
    ReplacementLimits limits;
    if (round % 3 == 0) limits = {256, 1000, 8, 4};  // few full writes
    // Only soundness is checked, because several different plans can be right for the same texts.
    ExpectSound(old_text, new_text, PlanReplacements(old_text, new_text, limits));
  }
}

// An old text held one byte a unit gives the plan of the same text held as
// UTF-16: bytes of 0x80 and more stand for the units of their value, and
// the new text may hold any unit. Sizes around the sixteen units compared
// at a time.
TEST(PlanReplacements, AnOldTextHeldOneByteAUnitGivesTheSamePlan) {
  std::mt19937 random(1219);
  // All below 0x100, so they survive the trip through a byte. From 0x80 up a signed char is
  // negative, and widening it without going through unsigned char would turn 0xE9 into 0xFFE9.
  const char16_t narrow[] = {u'a', u'b', u'\r', u'\n', u'"', 0x80, 0xE9, 0xFF};
  // None of these fits in a byte. 0xE9FF shares its low byte with the narrow 0xFF, so comparing
  // low bytes alone would take the two for equal.
  const char16_t wide[] = {0x100, 0xFF00, 0xD83D, 0xDE00, 0xE9FF};
  const auto pick = [&](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound)(random);
  };
  const auto piece = [&](std::size_t length, bool any_unit) {
    Text text;
    // With any_unit set, one unit in four on average comes from the wide list.
    for (std::size_t i = 0; i < length; ++i)
      text += any_unit && pick(3) == 0 ? wide[pick(std::size(wide) - 1)]
                                       : narrow[pick(std::size(narrow) - 1)];
    return text;
  };
  const auto as_bytes = [](const Text& text) {
    std::string bytes;
    for (const char16_t c : text) bytes += static_cast<char>(c);
    return bytes;
  };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 33, 64, 300};
    // Always narrow, as the old text has to fit in bytes; wide units enter only through the edits
    // of odd rounds.
    const Text old_text = piece(sizes[pick(std::size(sizes) - 1)], false);
    Text new_text = old_text;
    for (std::size_t e = pick(3); e-- > 0;) {
      const std::size_t at = pick(new_text.size());
      new_text.replace(at, std::min(pick(4), new_text.size() - at), piece(pick(4), round % 2));
    }
    const ReplacementLimits limits{256, 1000, 8, 4};
    const ReplacementPlan from_bytes = PlanReplacements(as_bytes(old_text), new_text, limits);
    EXPECT_EQ(Describe(from_bytes), Describe(PlanReplacements(old_text, new_text, limits)));
    // One byte stands for one unit, so offsets planned from the bytes must also be sound for the
    // UTF-16 text.
    ExpectSound(old_text, new_text, from_bytes);
  }
  const Text message = Lines(100000);
  const Text old_text = BuildSnippet(u"string", 50000, message);
  const Text new_text =
      BuildSnippet(u"string", 50001, message.substr(0, 50000) + u"\u00e9" + message.substr(50000));
  EXPECT_EQ(Describe(PlanReplacements(as_bytes(old_text), new_text)),
            Describe(PlanReplacements(old_text, new_text)));
}

// Small edits far apart in a long text are found one by one, not written whole.
TEST(PlanReplacements, SmallEditsFarApartStaySmall) {
  std::mt19937 random(7);
  const char16_t alphabet[] = {u'a', u'b', u'c', u'd', u'\r', u'\n', 0xD83D, 0xDE00};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Text old_text;
    for (int i = 0; i < 5000; ++i) old_text += alphabet[random() % std::size(alphabet)];
    Text new_text = old_text;
    const std::size_t edits = 1 + random() % 3;
    // From the back, so that earlier places keep their offsets.
    for (std::size_t e = edits; e-- > 0;) {
      // Edits start at 300 to 799, 1800 to 2299 and 3300 to 3799. At least 997 unchanged units lie
      // between two of them, even after four are removed.
      const std::size_t at = 300 + e * 1500 + random() % 500;
      // The alphabet has no z and at least one is inserted, so every edit is a real change.
      new_text.replace(at, random() % 5, Text(random() % 5 + 1, u'z'));
    }
    const ReplacementPlan plan = PlanReplacements(old_text, new_text);
    ExpectSound(old_text, new_text, plan);
    EXPECT_FALSE(plan.full_write);
    EXPECT_LE(plan.ranges.size(), edits);
    // An edit removes up to 4 units and inserts up to 5. The rest of the 16 is room for widening a
    // range so that it cuts no pair.
    for (const Replacement& r : plan.ranges) EXPECT_LE(r.removed + r.inserted, 16u);
  }
}

}  // namespace
}  // namespace lettrimo::ui
