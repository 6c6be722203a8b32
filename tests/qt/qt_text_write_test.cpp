// Writing only what changed into a QPlainTextEdit leaves it as setPlainText
// does: two boxes side by side, one given every text with setPlainText and
// one through PlainTextWriter (the runtime's write), compared field by field
// and pixel by pixel after each step of a session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "snippet/snippet.h"
#include "tests/support/apply_replacements.h"
#include "ui/qt/qt_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::qt {
namespace {

using ui::ControlId;

// n characters of printable text with a CR LF after every `line` of them.
Text Message(std::size_t n, std::size_t line = 68) {
  Text text;
  for (std::size_t i = 0; text.size() < n; ++i) {
    text += static_cast<char16_t>(u'a' + i % 26);
    if ((i + 1) % line == 0) text += u"\r\n";
  }
  return text;
}

Text Snippet(TextView name, TextView message) {
  return BuildSnippet(name, static_cast<std::int32_t>(message.size()), message);
}

// A box in a window of its own, made as the runtime makes the snippet box
// (no wrap, both bars, read-only) or the input box (wrapping, no bars).
struct Box {
  explicit Box(bool snippet, QStyle* style) {
    const ControlId id = snippet ? ControlId::Text2 : ControlId::Text1;
    const ui::ControlDescription& desc = ui::DescriptionOf(id);
    window.setStyle(style);
    window.resize(360, 200);
    edit = new QPlainTextEdit(&window);
    edit->setStyle(style);
    edit->setLineWrapMode(snippet ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    const Qt::ScrollBarPolicy bars = snippet ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    edit->setHorizontalScrollBarPolicy(bars);
    edit->setVerticalScrollBarPolicy(bars);
    edit->setGeometry(0, 0, desc.width / 15, desc.height / 15);
    if (snippet) {
      edit->setReadOnly(true);
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Neither box has the focus: a blinking caret would differ by the time.
    edit->setFocusPolicy(Qt::NoFocus);
    window.show();
  }
  QWidget window;
  QPlainTextEdit* edit;
};

struct Session : ::testing::TestWithParam<bool> {
  void SetUp() override {
    style.reset(QStyleFactory::create(QStringLiteral("Windows")));
    whole = std::make_unique<Box>(GetParam(), style.get());
    runtime = std::make_unique<Box>(GetParam(), style.get());
    writer = std::make_unique<PlainTextWriter>(*runtime->edit);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole->window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&runtime->window));
  }
  void TearDown() override { writer.reset(); }

  // Both boxes given `text`, then compared; returns whether the runtime's
  // write went in place.
  bool Write(const Text& text, const std::string& step) {
    SCOPED_TRACE(step);
    const QString before = whole->edit->document()->toRawText();
    whole->edit->setPlainText(ToQString(text));
    const PlainTextWrite result = writer->Write(text, true);
    EXPECT_EQ(result.changed, whole->edit->document()->toRawText() != before);
    Compare();
    return result.in_place;
  }
  // Done to both boxes alike.
  void Both(const std::function<void(QPlainTextEdit&)>& action) {
    action(*whole->edit);
    action(*runtime->edit);
    QApplication::processEvents();
  }

  static void Bar(const QScrollBar* a, const QScrollBar* b, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(a->value(), b->value());
    EXPECT_EQ(a->minimum(), b->minimum());
    EXPECT_EQ(a->maximum(), b->maximum());
    EXPECT_EQ(a->pageStep(), b->pageStep());
    EXPECT_EQ(a->singleStep(), b->singleStep());
  }
  // What the screen shows of a window: the offscreen platform's copy of what
  // was painted and flushed, so a part left unpainted shows as it was.
  static QImage OnScreen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
  }

  // Where two images differ: empty when they are the same.
  static std::string Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    QRect where;
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
      for (int col = 0; col < x.width(); ++col)
        if (x.pixel(col, row) != y.pixel(col, row)) {
          where |= QRect(col, row, 1, 1);
          ++count;
        }
    if (count == 0) return "";
    if (qEnvironmentVariableIsSet("LETTRIMO_SAVE_DIFF")) {
      x.save(QStringLiteral("/tmp/diff_a.png"));
      y.save(QStringLiteral("/tmp/diff_b.png"));
    }
    return std::to_string(count) + " pixels in " + std::to_string(where.width()) + "x" +
           std::to_string(where.height()) + " at " + std::to_string(where.x()) + "," +
           std::to_string(where.y());
  }

  void Compare() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QPlainTextEdit& a = *whole->edit;
    QPlainTextEdit& b = *runtime->edit;
    ASSERT_EQ(a.document()->toRawText(), b.document()->toRawText());
    EXPECT_EQ(a.document()->blockCount(), b.document()->blockCount());
    EXPECT_EQ(a.textCursor().position(), b.textCursor().position());
    EXPECT_EQ(a.textCursor().anchor(), b.textCursor().anchor());
    EXPECT_EQ(a.document()->isUndoAvailable(), b.document()->isUndoAvailable());
    EXPECT_EQ(a.document()->isRedoAvailable(), b.document()->isRedoAvailable());
    EXPECT_EQ(a.document()->isModified(), b.document()->isModified());
    EXPECT_EQ(a.document()->documentLayout()->documentSize(),
              b.document()->documentLayout()->documentSize());
    Bar(a.horizontalScrollBar(), b.horizontalScrollBar(), "horizontal bar");
    Bar(a.verticalScrollBar(), b.verticalScrollBar(), "vertical bar");
    EXPECT_EQ(Difference(a.grab().toImage(), b.grab().toImage()), "")
        << "the box as painted afresh";
    EXPECT_EQ(Difference(OnScreen(whole->window), OnScreen(runtime->window)), "")
        << "the box on screen";
  }

  std::unique_ptr<QStyle> style;
  std::unique_ptr<Box> whole;
  std::unique_ptr<Box> runtime;
  std::unique_ptr<PlainTextWriter> writer;
};

TEST_P(Session, EveryStepEndsAsAWholeWrite) {
  int in_place = 0;
  Text name = u"string";
  Text message;
  const auto write = [&](const std::string& step) {
    if (Write(Snippet(name, message), step)) ++in_place;
  };
  write("empty old text");  // the box starts empty
  message = Message(20000);
  write("a paste into the empty message");
  const std::size_t middle = message.size() / 2 + 1;
  for (const std::size_t at : {message.size(), middle, std::size_t{0}}) {
    for (const char16_t c : {u'x', u'y', u'z'}) {
      message.insert(at, 1, c);
      write("typing at " + std::to_string(at));
    }
  }
  message.erase(middle, 1);
  write("a character deleted");
  message.insert(middle, u"\r\n");
  write("Enter in the middle");
  message.insert(10, u"\r\n\r\n");
  write("two lines added at the top");
  message.erase(10, 4);
  write("two lines removed");
  message.insert(middle, Message(600, 30));
  write("a paste in the middle");
  name = u"msg";
  write("a name change");
  name = u"string";
  write("the name back");

  Both([](QPlainTextEdit& e) {
    e.verticalScrollBar()->setValue(e.verticalScrollBar()->maximum() / 2);
    e.horizontalScrollBar()->setValue(20);
  });
  message.insert(middle, 1, u'w');
  write("typed while the box is scrolled down and sideways");
  Both([](QPlainTextEdit& e) {
    QTextCursor c(e.document());
    c.setPosition(30);
    c.setPosition(200, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
  });
  message.insert(0, 1, u'v');
  write("typed while the box shows a selection");

  // A line wider than the top of the text, seen once when scrolled down,
  // widens the horizontal bar until a whole write forgets it.
  message.insert(middle, Text(300, u'W'));
  write("a long line in the middle");
  Both([](QPlainTextEdit& e) {
    e.verticalScrollBar()->setValue(e.document()->find(QStringLiteral("WWWW")).blockNumber());
  });
  message.insert(2, 1, u'u');
  write("typed after the long line was seen");
  message.insert(2, 1, u't');
  write("typed again");
  message.insert(middle + 2, 1, u'W');
  write("typed in the long line");

  // The box unlocked and edited by hand, as the Edit button allows.
  Both([](QPlainTextEdit& e) {
    e.setReadOnly(false);
    e.moveCursor(QTextCursor::End);
    e.insertPlainText(QStringLiteral("typed by hand"));
    QTextCursor c(e.document());
    c.setPosition(5);
    c.setPosition(9, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
    e.insertPlainText(QStringLiteral("??"));
  });
  message.insert(middle, 1, u's');
  write("written after hand edits");
  Both([](QPlainTextEdit& e) {
    e.moveCursor(QTextCursor::End);
    e.insertPlainText(QStringLiteral("more"));
    e.undo();  // a redo is available
  });
  write("the same text over an undone hand edit");
  Both([](QPlainTextEdit& e) { e.setReadOnly(true); });
  write("the same text again");

  message.insert(middle, u"\u00e9\u00ff\u0080");
  write("letters of Latin-1");
  message.erase(middle + 1, 1);
  write("one of them deleted");
  message.insert(middle, u"\U0001F600\U0001F601");
  write("surrogate pairs");
  message.insert(middle + 2, 1, u'p');
  write("typed between two surrogate pairs");
  message.erase(middle, 2);
  write("a pair deleted");
  message.insert(middle, u"a\rb\nc\r\r\nd\u2029e\u2028f");
  write("lone CR and LF, U+2029, U+2028");
  message.replace(middle + 1, 1, u"\r\n");
  write("a lone CR becomes CR LF: the same content");
  message.insert(middle, u"\uFDD0x\uFDD1");
  write("the frame marks");
  // Past the lone breaks a break is no longer two characters of the text.
  message.insert(message.size() - 3, 1, u'r');
  write("typed after the lone breaks");
  message.insert(message.size() - 3, u"\r\n");
  write("Enter after the lone breaks");
  message = Message(20000, 40);
  write("the whole text different");
  message.clear();
  write("Clear");
  EXPECT_FALSE(Write(u"", "the empty text"));
  Write(u"", "the empty text again");
  message = u"one line";
  write("a short text");
  message = Message(3000);
  write("lines added");
  message.resize(500);
  write("lines removed");
  if (GetParam())
    EXPECT_GE(in_place, 20) << "most keystrokes went in place";
  else
    EXPECT_EQ(in_place, 0) << "a wrapping box is written whole";
}

INSTANTIATE_TEST_SUITE_P(Boxes, Session, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "SnippetBox" : "InputBox");
                         });

// The kept text holds what it was given, one byte a unit while it can, and
// its plan's replacements leave it as the text they were made for.
TEST(KeptText, HoldsTheTextInTheFormItAllows) {
  struct Case {
    const char* name;
    Text text;
    bool narrow;
  };
  const Text long_text = Message(5000);
  const Case cases[] = {
      {"empty", u"", true},
      {"ASCII", long_text, true},
      {"Latin-1, bytes of 0x80 and more", u"\u0080caf\u00e9 \u00ff", true},
      {"a unit of 0x100 at the very end", long_text + u"\u0100", false},
      {"a surrogate pair in the first sixteen", u"ab\U0001F600" + long_text, false},
      {"ASCII again after a wide text", long_text, true},
      {"0xFF00: its low byte alone would pass", u"x\uFF00", false},
  };
  KeptText kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kept.Assign(c.text);
    EXPECT_EQ(kept.narrow(), c.narrow);
    ASSERT_EQ(kept.size(), c.text.size());
    EXPECT_EQ(kept.Piece(0, kept.size()), c.text);
  }
}

TEST(KeptText, ApplyingAPlanGivesItsText) {
  struct Case {
    const char* name;
    Text old_text, new_text;
    bool narrow;  // the form it ends in
  };
  const Text text = Snippet(u"string", Message(20000));
  const std::size_t middle = text.size() / 2;
  const auto edit = [&](std::size_t at, std::size_t removed, TextView inserted) {
    return Text(text).replace(at, removed, inserted);
  };
  const Text wide = u"\U0001F600" + text;
  const Case cases[] = {
      {"a character typed in the middle", text, edit(middle, 0, u"x"), true},
      {"one deleted", text, edit(middle, 1, u""), true},
      {"one replaced at the start and one at the end", text,
       edit(0, 1, u"N").replace(text.size() - 1, 1, u"!"), true},
      {"a Latin-1 letter", text, edit(middle, 0, u"\u00e9"), true},
      {"lines pasted in the middle", text, edit(middle, 0, Message(3000)), true},
      {"a wide unit typed: held as UTF-16 from then on", text, edit(middle, 0, u"\u0100"), false},
      {"a UTF-16 text edited", wide, Text(wide).replace(middle, 2, u"\u00e9\u0100"), false},
      {"its one wide character deleted: one byte a unit again", wide, Text(wide).erase(0, 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptText kept;
    kept.Assign(c.old_text);
    const ui::ReplacementPlan plan = kept.narrow() ? ui::PlanReplacements(kept.bytes(), c.new_text)
                                                   : ui::PlanReplacements(kept.wide(), c.new_text);
    ASSERT_FALSE(plan.full_write);
    kept.Apply(plan, c.new_text);
    EXPECT_EQ(kept.narrow(), c.narrow);
    ASSERT_EQ(kept.size(), c.new_text.size());
    EXPECT_EQ(kept.Piece(0, kept.size()), c.new_text);
  }
}

// Replacements made last one first may lengthen the text on the way beyond
// both its old and its new size: a plan (made by hand, as the planner's
// limits keep its own replacements small) that removes at the start and
// inserts more than the spare room at the end.
TEST(KeptText, ApplyingAPlanThatLengthensItOnTheWay) {
  const Text old_text(10000, u'a');
  const Text new_text = old_text.substr(5000) + Text(8000, u'b');
  KeptText kept;
  kept.Assign(old_text);
  ui::ReplacementPlan plan;
  plan.ranges = {{0, 5000, 0, 0}, {10000, 0, 5000, 8000}};
  ASSERT_EQ(ui::ApplyReplacements(old_text, new_text, plan), new_text);
  kept.Apply(plan, new_text);
  ASSERT_EQ(kept.size(), new_text.size());
  EXPECT_EQ(kept.Piece(0, kept.size()), new_text);
}

// After a long text, a short one gives the long one's memory back, in either
// form; a text that grows a little at a time keeps its room.
TEST(KeptText, ItsMemoryFollowsTheText) {
  const Text long_text = Message(1 << 20);
  for (const Text& tail : {Text(), Text(u"\u0100")}) {
    SCOPED_TRACE(tail.empty() ? "one byte a unit" : "UTF-16");
    KeptText kept;
    kept.Assign(long_text + tail);
    const std::size_t unit = tail.empty() ? 1 : 2;
    EXPECT_GE(kept.held(), long_text.size() * unit);
    EXPECT_LE(kept.held(), long_text.size() * unit * 5 / 4);
    kept.Assign(u"short" + tail);
    EXPECT_LE(kept.held(), 16u * 1024);
  }
  KeptText kept;
  kept.Assign(long_text);
  const std::size_t held = kept.held();
  Text grown = long_text;
  for (int i = 0; i < 100; ++i) {
    grown.insert(grown.size() / 2, 1, u'x');
    kept.Apply(ui::PlanReplacements(kept.bytes(), grown), grown);
    EXPECT_EQ(kept.held(), held) << "typed key " << i;
  }
  EXPECT_EQ(kept.Piece(0, kept.size()), grown);
  // Deleting in place down to a small part of it gives the room back too.
  Text shrunk = grown;
  while (shrunk.size() > 10000) {
    shrunk.resize(shrunk.size() * 3 / 4);
    kept.Apply(ui::PlanReplacements(kept.bytes(), shrunk), shrunk);
  }
  EXPECT_EQ(kept.Piece(0, kept.size()), shrunk);
  EXPECT_LE(kept.held(), 3 * shrunk.size());
}

// The document form is what setPlainText stores, and the handler form what
// the handlers read back.
TEST(DocumentForm, IsWhatSetPlainTextStores) {
  QPlainTextEdit box;
  const Text texts[] = {u"",
                        u"a\r\nb",
                        u"a\rb\nc\r\r\nd\n\r",
                        u"\r\n\r\n",
                        u"\u2029x\u2028y\uFDD0z\uFDD1",
                        u"\U0001F600\xD800 lone \xDC00\t\x0001 \u00A0",
                        u"ends with CR\r"};
  for (const Text& text : texts) {
    box.setPlainText(ToQString(text));
    const QString raw = box.document()->toRawText();
    EXPECT_EQ(DocumentForm(text), raw);
    Text back;
    HandlerForm(raw, box.document()->blockCount(), back);
    EXPECT_EQ(DocumentForm(back), raw) << "read back and written again: the same content";
  }
}

}  // namespace
}  // namespace lettrimo::qt
