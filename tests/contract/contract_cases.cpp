/*
 * Holds the behaviour a forms runtime must show as a list of named lambdas, and turns each into a
 * GoogleTest test of its own. A test picks its case by index, builds a fresh host, points the sink
 * at that host's runtime, lets start-up events pass and clears them, and only then runs the case.
 * The cases write or type, pump so that late events can still arrive, and compare the box with
 * what the sink recorded. The sink reads the box while Change is being raised, so a case can check
 * what a handler would have seen.
 */
#include <gtest/gtest.h>

#include "tests/contract/contract.h"

namespace lettrimo::contract {

bool RecordingSink::Raise(ControlId control, ui::Event event, const ui::MouseArgs&) {
  // Ticks come on their own schedule. Kept in the list, they would make the exact comparisons of
  // events depend on timing.
  if (event == ui::Event::Timer) {
    ++ticks;
    return true;
  }
  events.push_back(std::string(ui::ControlName(control)) + "." + std::string(ui::EventName(event)));
  // The read has to happen inside the raise, since a later one would give the final content.
  // Before Watch is called a Change still leaves its line in events, but no content.
  if (event == ui::Event::Change && runtime_ != nullptr) {
    Text now;
    EXPECT_TRUE(runtime_->ReadText(control, now).ok);
    content_at_change.push_back(now);
  }
  return true;
}

namespace {

using Lines = std::vector<std::string>;

Text Read(Host& h, ControlId box) {
  Text out;
  EXPECT_TRUE(h.runtime().ReadText(box, out).ok);
  return out;
}

// The start value -1 is no valid offset, so a failed read that leaves it alone cannot match an
// expected position.
std::int32_t SelStart(Host& h, ControlId box) {
  std::int32_t out = -1;
  EXPECT_TRUE(h.runtime().ReadSelStart(box, out).ok);
  return out;
}

// ASSERT_TRUE returns from this helper only: after a failed write the case records the failure and
// carries on.
void Write(Host& h, ControlId box, const Text& text) {
  ASSERT_TRUE(h.runtime().WriteText(box, text).ok);
}

// A line long enough to show in pieces, between short ones, with a pair
// where a cut would fall.
Text LongLine() {
  // The whole text is 7 + 20000 + 6 = 20013 code units. The surrogate pair takes indexes 1023 and
  // 1024 of the line, so a cut after 1024 units would split it.
  Text line(20000, u'a');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char16_t>(u'a' + i % 26);
  line[1023] = u'\xD83D';
  line[1024] = u'\xDE00';
  return u"first\r\n" + line + u"\r\nlast";
}

// Mixes quotes, a backslash, a tab, a combining accent, right-to-left letters, a surrogate pair, a
// noncharacter and the Unicode line separator: text that escaping, normalising or line handling
// could alter.
const Text kHostile = u"\"q\" \\ tab\t \u00e9\u0301 \u05d0\u05d1 \U0001F600 \uFFFF \u2028 end";

}  // namespace

const std::vector<Case>& Cases() {
  // Built on the first call and kept for the whole run, so the indexes the tests carry and the
  // references they take stay valid.
  static const std::vector<Case> cases{
      {"a write replaces the whole content and raises Change once, within the write",
       [](Host& h) {
         Write(h, ControlId::Text1, u"first");
         h.sink().Clear();
         Write(h, ControlId::Text1, u"second");
         EXPECT_EQ(Read(h, ControlId::Text1), u"second");
         // A second Change delivered late would show up only after pumping.
         h.Pump(30);
         EXPECT_EQ(h.sink().events, (Lines{"Text1.Change"}));
         EXPECT_EQ(h.sink().content_at_change, (std::vector<Text>{u"second"}));
       }},
      {"a write of the same content raises no Change",
       [](Host& h) {
         Write(h, ControlId::Text1, u"same");
         // Anything the first write left pending is delivered before the sink is cleared, so it
         // cannot be blamed on the second write.
         h.Pump(10);
         h.sink().Clear();
         Write(h, ControlId::Text1, u"same");
         h.Pump(30);
         EXPECT_EQ(h.sink().events, Lines{});
       }},
      {"emptying a box raises Change; emptying an empty one does not",
       [](Host& h) {
         Write(h, ControlId::Text1, u"abc");
         h.sink().Clear();
         Write(h, ControlId::Text1, u"");
         Write(h, ControlId::Text1, u"");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text1), u"");
         EXPECT_EQ(h.sink().events, (Lines{"Text1.Change"}));
       }},
      {"a write takes effect while the box is locked; the user's typing does not",
       [](Host& h) {
         ASSERT_TRUE(h.runtime().WriteLocked(ControlId::Text2, true).ok);
         Write(h, ControlId::Text2, u"snippet");
         EXPECT_EQ(Read(h, ControlId::Text2), u"snippet");
         h.sink().Clear();
         h.CaretToEnd(ControlId::Text2);
         h.Type(ControlId::Text2, u"x");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text2), u"snippet");
         EXPECT_EQ(h.sink().events, Lines{});
         // Unlocking and typing the same key shows that the lock stopped it before, not the host's
         // typing. The sink is not cleared in between, so the one Change expected below covers
         // both attempts.
         ASSERT_TRUE(h.runtime().WriteLocked(ControlId::Text2, false).ok);
         h.CaretToEnd(ControlId::Text2);
         h.Type(ControlId::Text2, u"x");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text2), u"snippetx");
         EXPECT_EQ(h.sink().events, (Lines{"Text2.Change"}));
       }},
      {"a write replaces whatever the user typed, also text of the same length",
       [](Host& h) {
         Text written;
         // Four times 45 units make 180, so the character changed below is at index 90, the T that
         // opens the third sentence.
         for (int i = 0; i < 4; ++i) written += u"The quick brown fox jumps over the lazy dog. ";
         Write(h, ControlId::Text1, written);
         h.SelectAll(ControlId::Text1);
         h.Type(ControlId::Text1, Text(written.size(), u'x'));
         h.Pump(30);
         ASSERT_EQ(Read(h, ControlId::Text1), Text(written.size(), u'x'));
         // One character away from the text written before: what the box
         // holds now counts, not what was written last.
         Text next = written;
         next[written.size() / 2] = u'#';
         Write(h, ControlId::Text1, next);
         EXPECT_EQ(Read(h, ControlId::Text1), next);
       }},
      {"each keystroke of the user raises Change once",
       [](Host& h) {
         h.CaretToEnd(ControlId::Text1);
         h.Type(ControlId::Text1, u"abc");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text1), u"abc");
         EXPECT_EQ(h.sink().events, (Lines{"Text1.Change", "Text1.Change", "Text1.Change"}));
         EXPECT_EQ(h.sink().content_at_change.back(), u"abc");
       }},
      {"line breaks read as CR LF and count two in SelStart",
       [](Host& h) {
         Write(h, ControlId::Text1, u"ab\r\ncd");
         EXPECT_EQ(Read(h, ControlId::Text1), u"ab\r\ncd");
         h.CaretToEnd(ControlId::Text1);
         // Two letters, two units for the break and two letters make 6; the Enter key then brings
         // it to 8.
         EXPECT_EQ(SelStart(h, ControlId::Text1), 6);
         h.Type(ControlId::Text1, u"\r\n");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text1), u"ab\r\ncd\r\n");
         EXPECT_EQ(SelStart(h, ControlId::Text1), 8);
         h.CaretToStart(ControlId::Text1);
         EXPECT_EQ(SelStart(h, ControlId::Text1), 0);
       }},
      {"SelStart is the caret after typing mid-text, the selection's start otherwise",
       [](Host& h) {
         Write(h, ControlId::Text1, u"abc");
         h.CaretToStart(ControlId::Text1);
         h.Type(ControlId::Text1, u"x");
         EXPECT_EQ(Read(h, ControlId::Text1), u"xabc");
         EXPECT_EQ(SelStart(h, ControlId::Text1), 1);
         // With everything selected the answer is 0, wherever in the selection the caret stands.
         h.SelectAll(ControlId::Text1);
         EXPECT_EQ(SelStart(h, ControlId::Text1), 0);
       }},
      {"text goes in and out unchanged, UTF-16 code unit for code unit",
       [](Host& h) {
         Write(h, ControlId::Text1, kHostile);
         EXPECT_EQ(Read(h, ControlId::Text1), kHostile);
         Write(h, ControlId::Text3, u"name \U0001F600");
         EXPECT_EQ(Read(h, ControlId::Text3), u"name \U0001F600");
       }},
      {"a long line written reads back exactly, and SelStart at its end is its length",
       [](Host& h) {
         const Text text = LongLine();
         for (const ControlId box : {ControlId::Text1, ControlId::Text2}) {
           Write(h, box, text);
           h.Pump(30);
           EXPECT_EQ(Read(h, box), text);
           h.CaretToEnd(box);
           EXPECT_EQ(SelStart(h, box), static_cast<std::int32_t>(text.size()));
         }
         // Text1 still has its caret at the end from the loop, as moving the one in Text2 does not
         // touch it. The length goes from 20013 to 20014, with no soft break counted.
         h.Type(ControlId::Text1, u"z");
         h.Pump(30);
         EXPECT_EQ(Read(h, ControlId::Text1), text + u"z");
         EXPECT_EQ(SelStart(h, ControlId::Text1), static_cast<std::int32_t>(text.size() + 1));
       }},
      {"a long line with what a soft break could be confused with is shown whole",
       [](Host& h) {
         // A word joiner, a CR CR LF: a soft break of one runtime or another.
         const Text text = LongLine() + u"\u2060x\r\r\ny";
         Write(h, ControlId::Text2, text);
         h.Pump(30);
         // Equality means that no soft break was put into the shown text, although the line is
         // long enough to get some.
         EXPECT_EQ(h.Shown(ControlId::Text2), Read(h, ControlId::Text2));
       }},
      {"a caption equal to the one shown is not drawn again",
       [](Host& h) {
         ASSERT_TRUE(h.runtime().WriteCaption(ControlId::Label1, u"Characters: 7").ok);
         // Taken as a baseline after the first write, since opening the window may have drawn the
         // caption already.
         const int drawn = h.CaptionDraws(ControlId::Label1);
         for (int i = 0; i < 5; ++i)
           ASSERT_TRUE(h.runtime().WriteCaption(ControlId::Label1, u"Characters: 7").ok);
         EXPECT_EQ(h.CaptionDraws(ControlId::Label1), drawn);
         ASSERT_TRUE(h.runtime().WriteCaption(ControlId::Label1, u"Characters: 8").ok);
         EXPECT_EQ(h.CaptionDraws(ControlId::Label1), drawn + 1);
       }},
      {"Clear empties the clipboard of every format; SetText puts the exact text",
       [](Host& h) {
         h.PutOtherClipboardData();
         ASSERT_TRUE(h.ClipboardHasOtherData());
         ASSERT_TRUE(h.runtime().ReadClipboard().ok);
         ASSERT_TRUE(h.runtime().ClipboardClear().ok);
         EXPECT_FALSE(h.ClipboardHasOtherData());
         EXPECT_EQ(h.ClipboardText(), u"");
         // Line breaks at both places, one of them at the very end, would reveal a runtime that
         // trims or converts them.
         const Text text = u"line one\r\n" + kHostile + u"\r\n";
         ASSERT_TRUE(h.runtime().ClipboardSetText(text).ok);
         EXPECT_EQ(h.ClipboardText(), text);
         ASSERT_TRUE(h.runtime().ClipboardClear().ok);
         ASSERT_TRUE(h.runtime().ClipboardSetText(u"").ok);
         EXPECT_EQ(h.ClipboardText(), u"");
       }},
      {"colours and locks take a write at once and raise nothing",
       [](Host& h) {
         EXPECT_TRUE(h.runtime().WriteBackColor(ControlId::Text2, 0x0000FFFF).ok);
         EXPECT_TRUE(h.runtime().WriteBackColor(ControlId::Command1, 0x008080FF).ok);
         EXPECT_TRUE(h.runtime().WriteBackColor(ControlId::Command1, ui::kButtonFace).ok);
         EXPECT_TRUE(h.runtime().WriteLocked(ControlId::Text2, false).ok);
         h.Pump(30);
         EXPECT_EQ(h.sink().events, Lines{});
       }},
      {"the timer ticks",
       [](Host& h) {
         h.Pump(300);
         // Only the presence of ticks is checked, because the number delivered in 300 ms depends
         // on the toolkit and the load.
         EXPECT_GT(h.sink().ticks, 0);
       }},
  };
  return cases;
}

namespace {

// The parameter is an index into Cases().
class Contract : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Contract, Holds) {
  const Case& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  std::unique_ptr<Host> host = MakeHost();
  // Watch comes after the window is open, so a Change raised while opening is recorded without
  // content. Clear then drops the start-up events, but leaves the tick count as it is.
  host->sink().Watch(host->runtime());
  host->Pump(10);
  host->sink().Clear();
  c.run(*host);
}

INSTANTIATE_TEST_SUITE_P(Runtime, Contract, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores here: "the
                           // timer ticks" becomes the_timer_ticks. Names must stay unique after
                           // this, so two cases may not differ in punctuation alone.
                           std::string name;
                           for (const char ch : std::string(Cases()[info.param].name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace lettrimo::contract
