// The Qt runtime on its own, on Qt's offscreen platform: the window as the
// description has it, text at the boundary, the events in their order, the
// colours on screen, the timer, the clipboard and the error report.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/qt/qt_forms.h"
#include "ui/qt/qt_system.h"
#include "ui/window_description.h"

namespace lettrimo::qt {
namespace {

using ui::ControlId;
using ui::Event;

// Records what the runtime raises; handlers for the (control, event) pairs
// given, and an action to run on one of them.
class RecordingSink final : public ui::EventSink {
 public:
  // One recorded event. The arguments are kept as a copy, since Raise gets them by reference and
  // they need not outlive the call.
  struct Raised {
    ControlId control;
    Event event;
    ui::MouseArgs args;
  };
  // Decides the answer of HasHandler and the result of Raise, not what is recorded: an event
  // without an entry here still lands in raised if the runtime raises it.
  std::vector<std::pair<ControlId, Event>> handled;
  std::vector<Raised> raised;
  std::function<void(ControlId, Event)> on_raise;

  // Records first and runs the action second, so that the action finds its own event already in
  // the list. The action may call back into the runtime, as the own-write test does when it reads
  // the box inside Change.
  bool Raise(ControlId control, Event event, const ui::MouseArgs& args) override {
    raised.push_back({control, event, args});
    if (on_raise) on_raise(control, event);
    return HasHandler(control, event);
  }
  bool HasHandler(ControlId control, Event event) const override {
    for (const auto& [c, e] : handled)
      if (c == control && e == event) return true;
    return false;
  }
  int Count(ControlId control, Event event) const {
    int n = 0;
    for (const Raised& r : raised)
      if (r.control == control && r.event == event) ++n;
    return n;
  }
  // Keeps the order in which the events came, so that a test can compare whole sequences such as
  // MouseDown, MouseUp, Click.
  std::vector<Event> EventsOf(ControlId control) const {
    std::vector<Event> out;
    for (const Raised& r : raised)
      if (r.control == control) out.push_back(r.event);
    return out;
  }
};

class QtFormsTest : public ::testing::Test {
 protected:
  // The handlers are listed before Open, so that the runtime finds them from its first event on.
  // What start-up itself raised is dropped at the end, so that each test counts from nothing. The
  // wait for exposure gives the focus and pixel tests a window that is really shown.
  void SetUp() override {
    sink.handled = {{ControlId::Text1, Event::Change},
                    {ControlId::Timer, Event::Timer},
                    {ControlId::Command1, Event::Click},
                    {ControlId::Command1, Event::MouseDown},
                    {ControlId::Command1, Event::MouseUp}};
    ASSERT_TRUE(forms.Open(sink));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forms.window()));
    sink.raised.clear();
  }

  // For Text1 and Text2. Text3 is a QLineEdit, for which this cast gives null, so the tests cast
  // that one themselves.
  QPlainTextEdit* Box(ControlId id) { return qobject_cast<QPlainTextEdit*>(forms.widget(id)); }
  QPushButton* Button(ControlId id) { return qobject_cast<QPushButton*>(forms.widget(id)); }
  // EXPECT and not ASSERT: ASSERT leaves a function by a bare return, which one that returns a
  // value can't have. After a failed read the test goes on with whatever is in out.
  Text Read(ControlId id) {
    Text out;
    EXPECT_TRUE(forms.ReadText(id, out).ok);
    return out;
  }
  // Starts from -1, which is no offset in a text, so that a read which reports success without
  // setting the value shows up in the comparison.
  std::int32_t SelStart(ControlId id) {
    std::int32_t out = -1;
    EXPECT_TRUE(forms.ReadSelStart(id, out).ok);
    return out;
  }
  // The colour on screen at a point of a widget, in its own pixels.
  QColor PixelOf(QWidget* w, QPoint at) {
    // grab() gives an image in device pixels, so the point is scaled before the lookup: at a ratio
    // of 1.5 the point (5, 8) is read at (7, 12), the fraction dropped.
    const QImage image = w->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
  }

  // Declared before forms and so destroyed after it: the runtime raises its events into this sink
  // for as long as it lives, and must not outlast it.
  RecordingSink sink;
  QtForms forms;
};

TEST_F(QtFormsTest, WindowAndEveryControlWhereTheDescriptionPutsThem) {
  QWidget* window = forms.window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Lettrimo"));
  EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(window->size(), QSize(386, 340));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_GE(window->windowIcon().availableSizes().size(), 2);
  for (const ui::ControlDescription& desc : ui::ControlTable()) {
    SCOPED_TRACE(std::string(desc.name));
    QWidget* w = forms.widget(desc.id);
    // The timer stands in the control table like the others but has no widget, and widget() must
    // say so with null.
    if (desc.kind == ui::ControlKind::Timer) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName().toStdString(), desc.name);
    // The table counts 15 units to a pixel: Command2, at pixel 72 and 73 pixels wide, has a left
    // of 1080 and a width of 1095 there.
    EXPECT_EQ(w->geometry(),
              QRect(desc.left / 15, desc.top / 15, desc.width / 15, desc.height / 15));
    EXPECT_TRUE(w->isVisible());
  }
}

TEST_F(QtFormsTest, InitialTextsFontsAndSettings) {
  EXPECT_EQ(Read(ControlId::Text3), u"string");
  EXPECT_EQ(Read(ControlId::Text1), u"");
  EXPECT_EQ(Read(ControlId::Text2), u"");
  EXPECT_EQ(qobject_cast<QLabel*>(forms.widget(ControlId::Label1))->text(),
            QStringLiteral("Characters: 200"));
  // Text2 starts locked and Text1 open. The tests below rely on it when they type into Text1 at
  // once but unlock Text2 first.
  EXPECT_TRUE(Box(ControlId::Text2)->isReadOnly());
  EXPECT_FALSE(Box(ControlId::Text1)->isReadOnly());
  EXPECT_EQ(Box(ControlId::Text1)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(Box(ControlId::Text1)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Box(ControlId::Text1)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Box(ControlId::Text2)->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Box(ControlId::Text2)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Box(ControlId::Text2)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_NE(qobject_cast<QLineEdit*>(forms.widget(ControlId::Text3)), nullptr);
  struct FontCase {
    ControlId label;
    qreal points;
  };
  for (const FontCase& c : {FontCase{ControlId::Label, 11.25}, FontCase{ControlId::Label1, 8.25},
                            FontCase{ControlId::Label2, 8.25}}) {
    const QFont font = forms.widget(c.label)->font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
    EXPECT_EQ(font.weight(), QFont::Bold);
    // weight() above is merely what was asked for; QFontInfo answers for the font that was matched
    // to the request.
    EXPECT_TRUE(QFontInfo(font).bold());
  }
  EXPECT_EQ(forms.widget(ControlId::Label2)->palette().color(QPalette::WindowText),
            QColor(128, 128, 128));
  // widget() gives null for the timer, so it is looked up by its object name among the window's
  // children.
  const auto* timer = forms.window()->findChild<QTimer*>(QStringLiteral("Timer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 10);
  // The Tab tests count their key presses from this box, so a different first focus would shift
  // each of their expectations.
  EXPECT_EQ(QApplication::focusWidget(), forms.widget(ControlId::Text1));
}

TEST_F(QtFormsTest, TabVisitsTheFocusableControlsInTabIndexOrder) {
  // One full round from Text1, where the focus starts, back to Text1. The labels and the timer
  // take no focus and are not in it.
  const std::vector<ControlId> expected = {
      ControlId::Command1, ControlId::Text2,    ControlId::Command2, ControlId::Command3,
      ControlId::Text3,    ControlId::Command4, ControlId::Text1};
  for (ControlId want : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), forms.widget(want)) << ui::ControlName(want);
  }
  // A QPlainTextEdit takes Tab as a character unless told otherwise, so the empty box also shows
  // that this default is off.
  EXPECT_EQ(Read(ControlId::Text1), u"") << "Tab is never inserted";
  EXPECT_EQ(Read(ControlId::Text2), u"");
}

TEST_F(QtFormsTest, TabbingIntoABoxSelectsAllOfItClickingDoesNot) {
  ASSERT_TRUE(forms.WriteText(ControlId::Text2, u"new\r\nsnippet").ok);
  QTest::keyClicks(forms.widget(ControlId::Text1), "abc");
  ASSERT_EQ(SelStart(ControlId::Text1), 3);
  // Seven Tabs make one full round, so Text1 is now entered by Tab instead of holding the focus
  // from start-up. The selection start then moves from 3, behind "abc", to 0.
  for (int i = 0; i < 7; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), forms.widget(ControlId::Text1));
  EXPECT_EQ(SelStart(ControlId::Text1), 0);
  EXPECT_EQ(Box(ControlId::Text1)->textCursor().selectedText(), QStringLiteral("abc"));
  // Backwards from Text1 come Command4 and then Text3, the single-line box, which must select its
  // content just as the multi-line ones do.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), forms.widget(ControlId::Text3));
  EXPECT_EQ(qobject_cast<QLineEdit*>(forms.widget(ControlId::Text3))->selectedText(),
            QStringLiteral("string"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Command4
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Text1
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Command1
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Text2, locked
  ASSERT_EQ(QApplication::focusWidget(), forms.widget(ControlId::Text2));
  // A QTextCursor gives a paragraph break within a selection as U+2029, not as a line feed, so the
  // CR LF written above comes back as that one character.
  EXPECT_EQ(Box(ControlId::Text2)->textCursor().selectedText(),
            QString(QStringLiteral("new")) + QChar(0x2029) + "snippet");
  // A click places the caret and selects nothing.
  QTest::mouseClick(Box(ControlId::Text1)->viewport(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(QApplication::focusWidget(), forms.widget(ControlId::Text1));
  EXPECT_FALSE(Box(ControlId::Text1)->textCursor().hasSelection());
  // The point clicked lies beyond the three letters, so the caret goes to the end of the text,
  // offset 3.
  EXPECT_EQ(SelStart(ControlId::Text1), 3);
}

// One text as written and as it must read back; the two differ where the box turns another kind of
// break into its own.
struct TextCase {
  const char* name;
  Text written;
  Text read;
};

TEST_F(QtFormsTest, TextAtTheBoundary) {
  // A break reads back as CR LF, whichever form was written. U+2028 and the no-break space must
  // survive: QTextDocument::toPlainText would give a line feed and a plain space for them, so a
  // runtime that read the box that way would fail here.
  const TextCase cases[] = {
      {"empty", u"", u""},
      {"CR LF kept", u"a\r\nb\r\n", u"a\r\nb\r\n"},
      {"lone LF becomes a break", u"a\nb", u"a\r\nb"},
      {"lone CR becomes a break", u"a\rb", u"a\r\nb"},
      {"blank lines", u"\r\n\r\n", u"\r\n\r\n"},
      // The document's own markers: each becomes a break.
      {"paragraph separator and frame markers", u"a\u2029b\ufdd0c\ufdd1d", u"a\r\nb\r\nc\r\nd"},
      {"line and paragraph separators, no-break space kept", u"a\u2028b\u00a0c",
       u"a\u2028b\u00a0c"},
      {"surrogate pair and lone surrogate", u"\U0001F600x\xd800y", u"\U0001F600x\xd800y"},
      {"right-to-left and combining marks", u"\u05d0\u0301\u202e", u"\u05d0\u0301\u202e"},
  };
  // The open box and the locked one must follow the same rules. Each case replaces the text of the
  // one before in the same box, so anything left over from an earlier write would show as well.
  for (ControlId box : {ControlId::Text1, ControlId::Text2}) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(std::string(ui::ControlName(box)) + ": " + c.name);
      ASSERT_TRUE(forms.WriteText(box, c.written).ok);
      EXPECT_EQ(Read(box), c.read);
    }
  }
  ASSERT_TRUE(forms.WriteText(ControlId::Text3, u"\U0001F600name").ok);
  EXPECT_EQ(Read(ControlId::Text3), u"\U0001F600name");
  // The name box holds a megabyte as the multi-line boxes do.
  const Text long_name(1024 * 1024 + 3, u'n');
  // A QLineEdit holds 32,767 characters unless its maximum is raised, and cuts off what goes
  // beyond. Both this write and the paste of 70,000 below are longer than that.
  ASSERT_TRUE(forms.WriteText(ControlId::Text3, long_name).ok);
  EXPECT_EQ(Read(ControlId::Text3), long_name);
  QApplication::clipboard()->setText(QString(70000, u'p'));
  auto* name = qobject_cast<QLineEdit*>(forms.widget(ControlId::Text3));
  // The paste has to replace the long name and not join it, or the count below would be over
  // 70,000.
  name->selectAll();
  name->paste();
  EXPECT_EQ(Read(ControlId::Text3).size(), 70000u) << "pasted whole";
}

// A line too long to wrap between words, written whole and then changed in
// place, leaves each box as the same text laid out afresh: its size, its
// bars and its pixels (the box lays such a line out once the write is done).
TEST_F(QtFormsTest, ALongLineWrittenLeavesTheBoxAsLaidOutAfresh) {
  Text line;
  // 40,000 letters in a row without a space, so that there is no place between words at which to
  // wrap.
  for (int i = 0; line.size() < 40000; ++i) line += static_cast<char16_t>(u'a' + i % 26);
  const Text first = u"new string[9];\r\nformat(string, sizeof(string), \"" + line + u"\");";
  // Differs from the first text near both ends: the count goes from 9 to 10 in the first line, and
  // a "z" comes in after the long run. Nearly all of the long line stays the same between the two
  // writes.
  const Text second = u"new string[10];\r\nformat(string, sizeof(string), \"" + line + u"z\");";
  for (ControlId id : {ControlId::Text1, ControlId::Text2}) {
    QPlainTextEdit* box = Box(id);
    QTextDocument* doc = box->document();
    // The order matters: the first text goes into a box with other content, the second is a small
    // change to what the box already holds.
    for (const Text* text : {&first, &second}) {
      SCOPED_TRACE(std::string(ui::ControlName(id)) + (text == &first ? ": first" : ": second"));
      ASSERT_TRUE(forms.WriteText(id, *text).ok);
      // Lets the layout that waits for the event loop take place, so that the values taken next
      // are the final ones.
      QApplication::processEvents();
      const QSizeF size = doc->documentLayout()->documentSize();
      const int across = box->horizontalScrollBar()->maximum();
      const int down = box->verticalScrollBar()->maximum();
      const QImage shown = box->grab().toImage();
      // Marks the whole document as changed without changing it, which makes Qt lay it out again
      // from nothing. The size, bars and picture taken before must then come out the same.
      doc->markContentsDirty(0, doc->characterCount());
      QApplication::processEvents();
      EXPECT_EQ(doc->documentLayout()->documentSize(), size);
      EXPECT_EQ(box->horizontalScrollBar()->maximum(), across);
      EXPECT_EQ(box->verticalScrollBar()->maximum(), down);
      EXPECT_TRUE(box->grab().toImage() == shown);
    }
  }
}

// Letters, a surrogate pair now and then, no break.
Text LongLine(std::size_t n, char16_t first = u'a') {
  Text line;
  for (std::size_t i = 0; line.size() < n; ++i) {
    // A pair at each 997th step, the first at i = 996. A round is thus 998 units long, out of step
    // with pieces of 1,024, so the pairs fall at different places within the pieces.
    if (i % 997 == 996)
      line += u"\U0001F600";
    else
      line += static_cast<char16_t>(first + i % 26);
  }
  // A pair as the last addition can overshoot by one. For n = 997 the line stands at 996 units,
  // the pair makes it 998, and the cut back to 997 leaves the first half of the pair alone at the
  // end; it becomes "x". The size check covers n = 0, as back() needs a character.
  line.resize(n);
  if (line.size() > 0 && line.back() == u'\xD83D') line.back() = u'x';
  return line;
}

// The paragraphs of a box's document, as laid out (one each).
std::vector<QString> Paragraphs(QPlainTextEdit* box) {
  std::vector<QString> out;
  // Even an empty document has one block, so the list has at least one entry.
  for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) out.push_back(b.text());
  return out;
}

// One write in a series to the snippet box. new_pieces is looked at only where paragraphs is 0,
// that is where the text must show in pieces.
struct SnippetWriteCase {
  const char* what;
  Text text;
  std::size_t paragraphs;  // shown whole: one for each line; 0: in pieces
  std::size_t new_pieces;  // at most this many pieces that were not there before
};

// The snippet box shows a line over 16 Ki in pieces of about 1,024, and
// reads, counts and copies as the text it was given; a change anywhere in
// the line changes only the pieces it touches; a line that is no longer
// long, or a text with a word joiner of its own, is shown whole.
TEST_F(QtFormsTest, TheSnippetBoxShowsALongLineInPiecesAndGivesTheTextBack) {
  const std::size_t n = 40000;
  const Text head = u"new string[9];\r\nformat(string, sizeof(string), \"";
  const Text line = LongLine(n);
  // One letter put in at 20,000 moves the rest of the line along by one. Pieces cut at fixed
  // offsets would change from there to the end; the limit of one new piece in the case below shows
  // that they are not cut anew.
  const Text mid = line.substr(0, n / 2) + u"Z" + line.substr(n / 2);
  const Text cut = mid.substr(0, 3000) + mid.substr(9000);
  // A run of 30,000 capitals makes about 30 pieces of 1,024, and its ends touch the neighbours,
  // hence the limit of 33 for its case.
  const Text pasted = cut.substr(0, 5000) + LongLine(30000, u'A') + u"\r\n" + cut.substr(5000);
  // The order is part of the test: each text is compared with the pieces left by the one before,
  // so a case moved elsewhere needs a new limit. The case that is no longer long has 32 units
  // before the run, 16,320 in it and 3 after it: 16,355, just under 16,384. The one after it
  // starts from a line shown whole and so may make all its pieces new.
  const SnippetWriteCase cases[] = {
      {"a long line", head + line + u"\");", 0, 100},
      {"a key at the end", head + line + u"z\");", 0, 1},
      {"a key in the middle", head + mid + u"z\");", 0, 1},
      {"6000 cut from the middle", head + cut + u"z\");", 0, 1},
      {"a long line and a break pasted in", head + pasted + u"z\");", 0, 33},
      {"the count, and the line's end cut",
       u"new string[10];\r\nformat(string, sizeof(string), \"" + pasted.substr(0, 60000), 0, 3},
      {"no longer long", head + line.substr(0, 16 * 1024 - 64) + u"\");", 2, 0},
      {"long, with a lone LF", head + line + u"\n\");", 0, 100},
      {"long, with a word joiner of its own", head + line + u"\x2060\");", 2, 0},
  };
  QPlainTextEdit* box = Box(ControlId::Text2);
  std::vector<QString> before;
  for (const SnippetWriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(forms.WriteText(ControlId::Text2, c.text).ok);
    // A lone LF reads back as the CR LF that the box makes of it.
    Text read = c.text;
    // Looks for the LF together with the quote and bracket behind it, which just the lone-LF case
    // has; the CR LF breaks of the other texts are left as they are.
    if (const std::size_t at = read.find(u"\n\")"); at != Text::npos) read.replace(at, 1, u"\r\n");
    // Compared inside EXPECT_TRUE, so that a failure doesn't print two texts of tens of thousands
    // of characters.
    EXPECT_TRUE(Read(ControlId::Text2) == read);
    const std::vector<QString> shown = Paragraphs(box);
    if (c.paragraphs > 0) {
      EXPECT_EQ(shown.size(), c.paragraphs) << "shown whole";
    } else {
      // The shortest text shown in pieces has about 34,000 units, some 33 pieces at 1,024 each, so
      // 20 leaves room for uneven ones.
      EXPECT_GT(shown.size(), 20u) << "in pieces";
      for (const QString& p : shown) EXPECT_LE(p.size(), 2 * 1024) << "a piece";
      // Counts the paragraphs whose text was not among those of the write before. For the first
      // case before is empty and each paragraph counts, hence its limit of 100.
      std::size_t fresh = 0;
      for (const QString& p : shown)
        fresh += std::find(before.begin(), before.end(), p) == before.end();
      EXPECT_LE(fresh, c.new_pieces) << "written in place, piece by piece";
    }
    // The end of the text, counted without the pieces' breaks.
    box->moveCursor(QTextCursor::End);
    // The caret stands at the very end, so a single break between pieces counted as part of the
    // text would make this offset too large.
    EXPECT_EQ(static_cast<std::size_t>(SelStart(ControlId::Text2)), read.size());
    before = shown;
  }

  // The box's own copy of a selection across pieces; then unlocked, typed
  // over.
  const Text text = head + mid + u"\");";
  ASSERT_TRUE(forms.WriteText(ControlId::Text2, text).ok);
  ASSERT_GT(Paragraphs(box).size(), 30u);
  QTextCursor selection(box->document());
  // Anchored in the 21st paragraph and drawn back to position 5 in the first, the selection spans
  // the text's own break and 19 breaks between pieces. It runs backwards, yet its start must be
  // reported as 5.
  selection.setPosition(box->document()->findBlockByNumber(20).position() + 7);
  selection.setPosition(5, QTextCursor::KeepAnchor);
  box->setTextCursor(selection);
  EXPECT_EQ(SelStart(ControlId::Text2), 5);
  QGuiApplication::clipboard()->clear();
  box->setFocus();
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  // From the 6th character, the CR LF copied as LF, as Qt copies a break.
  const QString from_the_text =
      QString::fromStdU16String(text).mid(5).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Nineteen whole pieces of about 1,024 lie between the two ends of the selection, so a shorter
  // copy has lost some of them.
  EXPECT_GT(copied.size(), 19 * 1024);
  EXPECT_EQ(copied, from_the_text.left(copied.size()));
  EXPECT_EQ(copied.count(u'\n'), 1) << "the text's break, none of the pieces'";
  ASSERT_TRUE(forms.WriteLocked(ControlId::Text2, false).ok);
  QTest::keyClicks(box, "y");
  // The copy holds the text's CR LF as a single LF, so the selection covered one unit more of the
  // text than copied.size(); that is the + 1. The letter typed takes the place of the selection,
  // and the text before and behind it must stay whole.
  EXPECT_TRUE(Read(ControlId::Text2) ==
              text.substr(0, 5) + u"y" +
                  text.substr(5 + static_cast<std::size_t>(copied.size()) + 1))
      << "the user's edit";
  ASSERT_TRUE(forms.WriteLocked(ControlId::Text2, true).ok);
}

// expected gets the text by value, free to edit and return, and the caret's offset in it before
// the keys, a CR LF counted as two.
struct PieceKeysCase {
  const char* what;
  std::function<void(QPlainTextEdit*)> keys;
  std::function<Text(Text, std::size_t)> expected;  // from the text, and the caret's offset
};

// In the message box a pasted line too long shows in pieces, and at the
// start of a piece every key acts on the text as the line break between
// pieces were not there, undo included.
TEST_F(QtFormsTest, KeysAtAPieceOfThePastedLineActOnTheText) {
  const Text text = u"top\r\n" + LongLine(40000) + u"\r\nend";
  // key and then build actions to be run later on a box. They capture by value, so an action stays
  // good after the expression that built it; then runs its two in order and can be nested for
  // three.
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](QPlainTextEdit* box) { QTest::keyClick(box, k, m); };
  };
  const auto then = [](auto first, auto second) {
    return [=](QPlainTextEdit* box) { first(box), second(box); };
  };
  // The caret starts at the head of a piece, offset o in the text. One Left crosses just the break
  // between two pieces, so a letter typed next still goes in at o; a second Left reaches o - 1.
  // Backspace and Delete must take a character and not that break: the one at o - 1 from the head
  // of the piece, the one at o from the end of the piece before.
  const PieceKeysCase cases[] = {
      {"Backspace", key(Qt::Key_Backspace),
       [](Text t, std::size_t o) { return t.erase(o - 1, 1); }},
      {"Left, then a letter", then(key(Qt::Key_Left), key(Qt::Key_X)),
       [](Text t, std::size_t o) { return t.insert(o, u"x"); }},
      {"Left twice, then a letter",
       then(then(key(Qt::Key_Left), key(Qt::Key_Left)), key(Qt::Key_X)),
       [](Text t, std::size_t o) { return t.insert(o - 1, u"x"); }},
      {"Left, then Delete", then(key(Qt::Key_Left), key(Qt::Key_Delete)),
       [](Text t, std::size_t o) { return t.erase(o, 1); }},
      {"Enter", key(Qt::Key_Return), [](Text t, std::size_t o) { return t.insert(o, u"\r\n"); }},
      {"Shift+Left twice, then a letter",
       then(then(key(Qt::Key_Left, Qt::ShiftModifier), key(Qt::Key_Left, Qt::ShiftModifier)),
            key(Qt::Key_X)),
       [](Text t, std::size_t o) { return t.replace(o - 1, 1, u"x"); }},
      {"End of the piece before, then a letter",
       then(key(Qt::Key_Up), then(key(Qt::Key_End), key(Qt::Key_X))),
       [](Text t, std::size_t o) { return t.insert(o, u"x"); }},
      {"Backspace, then undo", then(key(Qt::Key_Backspace), key(Qt::Key_Z, Qt::ControlModifier)),
       [](Text t, std::size_t) { return t; }},
  };
  QPlainTextEdit* box = Box(ControlId::Text1);
  for (const PieceKeysCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before each case, so that the paste is the whole content and nothing of the last
    // case's edit is left over.
    ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"").ok);
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
    box->setFocus();
    // A real paste, as a user makes it, and not WriteText. In the undo case the Backspace must be
    // a step of its own, or Ctrl+Z would take the paste away with it.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(Read(ControlId::Text1) == text);
    ASSERT_GT(Paragraphs(box).size(), 30u) << "in pieces";
    for (const QString& p : Paragraphs(box)) EXPECT_LE(p.size(), 2 * 1024) << "a piece";
    // The start of a piece in the middle, one line down from the start of
    // the piece before it.
    box->setTextCursor(QTextCursor(box->document()->findBlockByNumber(10)));
    // Block 0 is "top", so block 10 is the tenth piece, with nine pieces of 1,024 before it: 5 +
    // 9,216 = 9,221, which leaves 5 as the remainder.
    const auto at = static_cast<std::size_t>(SelStart(ControlId::Text1));
    ASSERT_EQ(at % 1024, 5u);  // "top", CR LF, then whole pieces
    c.keys(box);
    EXPECT_TRUE(Read(ControlId::Text1) == c.expected(text, at));
    // Copying the whole box after the edit shows that no break between pieces gets into the
    // clipboard once an edit has touched the pieces around it.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(FromQString(QGuiApplication::clipboard()->text()) ==
                FromQString(QString::fromStdU16String(c.expected(text, at))
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
        << "the box's own copy";
  }
}

TEST_F(QtFormsTest, SelStartCountsABreakAsTwo) {
  QPlainTextEdit* box = Box(ControlId::Text1);
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"ab\r\ncd\r\n\r\nef").ok);
  struct Case {
    int position;  // in the document: a break is one
    std::int32_t sel_start;
  };
  // Each break before the caret adds one to the document's position. Position 7, in front of "ef",
  // has three of them behind it: 7 + 3 = 10. Position 6, on the empty line, has two: 6 + 2 = 8.
  for (const Case& c :
       {Case{0, 0}, Case{2, 2}, Case{3, 4}, Case{5, 6}, Case{6, 8}, Case{7, 10}, Case{9, 12}}) {
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(c.position);
    box->setTextCursor(cursor);
    EXPECT_EQ(SelStart(ControlId::Text1), c.sel_start) << "position " << c.position;
  }
  // A selection made backwards still reports its start.
  QTextCursor cursor = box->textCursor();
  cursor.setPosition(9);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  // The lower end of the selection is position 3, with one break before it: 3 + 1 = 4. Position 9,
  // where the selection was begun, would give 12.
  EXPECT_EQ(SelStart(ControlId::Text1), 4);

  auto* name = qobject_cast<QLineEdit*>(forms.widget(ControlId::Text3));
  name->setCursorPosition(3);
  EXPECT_EQ(SelStart(ControlId::Text3), 3);
  // A negative length selects backwards from 5, which leaves characters 1 to 5 of "string"
  // selected; a single-line box has no breaks to add.
  name->setSelection(5, -4);
  EXPECT_EQ(SelStart(ControlId::Text3), 1);
}

TEST_F(QtFormsTest, EnterShiftEnterAndCtrlEnterEachMakeALineBreak) {
  QWidget* box = forms.widget(ControlId::Text1);
  QTest::keyClicks(box, "a");
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, "b");
  // Qt's own Shift+Enter puts in U+2028, a break within the paragraph, and that would read back as
  // itself and not as CR LF.
  QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(box, "c");
  QTest::keyClick(box, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
  QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Read(ControlId::Text1), u"a\r\nb\r\nc\r\n\r\n");
  // Three letters and four breaks of two units each: 3 + 8 = 11.
  EXPECT_EQ(SelStart(ControlId::Text1), 11);
}

TEST_F(QtFormsTest, ChangeOnceForEachUserEdit) {
  QPlainTextEdit* box = Box(ControlId::Text1);
  QTest::keyClicks(box, "abc");
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 3) << "typing";
  sink.raised.clear();
  // The steps build on each other: the cut leaves "abc" on the clipboard for the paste, and the
  // undo takes the paste back to an empty box. raised is cleared between them so that each count
  // belongs to one edit.
  box->selectAll();
  QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 1) << "cut";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  sink.raised.clear();
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 1) << "paste";
  sink.raised.clear();
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 1) << "undo";
  EXPECT_EQ(Read(ControlId::Text1), u"");
  sink.raised.clear();
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  box->setTextCursor(cursor);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 0) << "moving the caret changes nothing";
}

TEST_F(QtFormsTest, OwnWriteRaisesChangeOnceWithinTheWriteAndOnlyWhenTheContentChanged) {
  Text seen;
  // Reads the box from inside the handler, while WriteText is still running. This shows both that
  // the new content is already in place when Change is raised and that a handler may call the
  // runtime again.
  sink.on_raise = [&](ControlId control, Event event) {
    if (control == ControlId::Text1 && event == Event::Change) seen = Read(ControlId::Text1);
  };
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"new").ok);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 1);
  EXPECT_EQ(seen, u"new") << "raised inside the write, after the content changed";
  sink.raised.clear();
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"new").ok);
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 0) << "same content";
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"").ok);
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"").ok);
  // Covers both writes of the empty text: the first empties "new" and raises Change, the second
  // finds nothing to change.
  EXPECT_EQ(sink.Count(ControlId::Text1, Event::Change), 1)
      << "emptied once, then nothing to change";
  sink.raised.clear();
  // No handler: nothing raised for the runtime's writes.
  ASSERT_TRUE(forms.WriteText(ControlId::Text2, u"snippet").ok);
  ASSERT_TRUE(forms.WriteText(ControlId::Text3, u"name").ok);
  EXPECT_TRUE(sink.raised.empty());
}

TEST_F(QtFormsTest, LockedBoxTakesTheFocusSelectsAndCopiesButRefusesTyping) {
  QPlainTextEdit* box = Box(ControlId::Text2);
  ASSERT_TRUE(forms.WriteText(ControlId::Text2, u"new string[3];\r\nx").ok)
      << "written while locked";
  EXPECT_EQ(Read(ControlId::Text2), u"new string[3];\r\nx");
  // Locked is not disabled: Tab must still reach the box, so that its text can be selected and
  // copied from the keyboard.
  EXPECT_NE(box->focusPolicy() & Qt::TabFocus, 0);
  box->setFocus();
  QTest::keyClicks(box, "zz");
  EXPECT_EQ(Read(ControlId::Text2), u"new string[3];\r\nx");
  // Ctrl+Home and then Shift+End select the first line without its break, so the copy has no line
  // end in it.
  QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("new string[3];"));

  ASSERT_TRUE(forms.WriteLocked(ControlId::Text2, false).ok);
  // The first line is still selected from the copy above, so the letter replaces it and leaves "y"
  // before the break.
  QTest::keyClicks(box, "y");
  EXPECT_EQ(Read(ControlId::Text2), u"y\r\nx");
  ASSERT_TRUE(forms.WriteLocked(ControlId::Text2, true).ok);
  QTest::keyClicks(box, "w");
  EXPECT_EQ(Read(ControlId::Text2), u"y\r\nx");
  // QPlainTextEdit's own read-only setting leaves selection by mouse alone; locking the box again
  // must not cost it selection by keyboard.
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

// A mouse button as Qt names it, as the runtime must report it, and whether a Click has to follow
// its release.
struct MouseCase {
  Qt::MouseButton button;
  ui::MouseButton expected;
  bool clicks;
};

TEST_F(QtFormsTest, MouseDownAndUpBeforeTheButtonsOwnHandlingOnlyLeftClicks) {
  QPushButton* button = Button(ControlId::Command1);
  for (const MouseCase& c : {MouseCase{Qt::LeftButton, ui::MouseButton::Left, true},
                             MouseCase{Qt::RightButton, ui::MouseButton::Right, false},
                             MouseCase{Qt::MiddleButton, ui::MouseButton::Middle, false}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    sink.raised.clear();
    // Starts as true, so that the check below also fails if MouseDown is never raised.
    bool down_during_press = true;
    sink.on_raise = [&](ControlId, Event event) {
      if (event == Event::MouseDown) down_during_press = button->isDown();
    };
    QTest::mouseClick(button, c.button, Qt::ShiftModifier, QPoint(10, 5));
    // The release is reported before the click, since the button makes its click out of the
    // release that it handles afterwards.
    std::vector<Event> want = {Event::MouseDown, Event::MouseUp};
    if (c.clicks) want.push_back(Event::Click);
    EXPECT_EQ(sink.EventsOf(ControlId::Command1), want);
    EXPECT_FALSE(down_during_press) << "raised before the button took the press";
    ASSERT_GE(sink.raised.size(), 1u);
    const ui::MouseArgs& args = sink.raised.front().args;
    EXPECT_EQ(args.button, c.expected);
    EXPECT_EQ(args.shift, ui::kShift);
    // Mouse positions are given in the units of the control table, 15 to a pixel: the point (10,
    // 5) becomes 150 and 75.
    EXPECT_FLOAT_EQ(args.x, 150.0f);
    EXPECT_FLOAT_EQ(args.y, 75.0f);
  }
  // The action refers to down_during_press, which ended with the loop, so it has to go before the
  // button can raise anything more.
  sink.on_raise = nullptr;
  sink.raised.clear();
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(sink.EventsOf(ControlId::Command1), std::vector<Event>{Event::Click})
      << "Space clicks, no mouse";
}

TEST_F(QtFormsTest, ButtonFacePaintsExactlyTheColourWrittenPressedOrNot) {
  QPushButton* button = Button(ControlId::Command2);
  // A point inside the bevel and to the left of the caption, where nothing but the face is
  // painted.
  const QColor face = PixelOf(button, QPoint(5, 8));
  EXPECT_EQ(face, QApplication::palette().color(QPalette::Button));
  // Colours are written as 0x00BBGGRR, red in the lowest byte: 0x008080FF is red 255, green 128,
  // blue 128.
  ASSERT_TRUE(forms.WriteBackColor(ControlId::Command2, 0x008080FF).ok);
  // Styles commonly shade a button that is held down; the colour written must show unshaded in
  // this state too.
  button->setDown(true);
  EXPECT_EQ(PixelOf(button, QPoint(5, 8)), QColor(255, 128, 128)) << "pressed";
  button->setDown(false);
  EXPECT_EQ(PixelOf(button, QPoint(5, 8)), QColor(255, 128, 128));
  ASSERT_TRUE(forms.WriteBackColor(ControlId::Command2, ui::kButtonFace).ok);
  EXPECT_EQ(PixelOf(button, QPoint(5, 8)), face) << "face colour back";
  // Colouring the face must not move or resize the button.
  EXPECT_EQ(button->geometry(), QRect(72, 280, 73, 17));
}

// Run also with QT_SCALE_FACTOR=1.5 (144 DPI): each button's face lies at
// its rectangle scaled by the window's device pixel ratio.
TEST_F(QtFormsTest, EveryButtonFaceAtItsRectangleOnScreen) {
  const qreal ratio = forms.window()->devicePixelRatioF();
  const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
  // Ties the ratio to the environment, so that a run meant for 1.5 can't pass unnoticed at 1.0.
  EXPECT_DOUBLE_EQ(ratio, factor.isEmpty() ? 1.0 : factor.toDouble());
  for (ControlId id :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
    SCOPED_TRACE(std::string(ui::ControlName(id)));
    ASSERT_TRUE(forms.WriteBackColor(id, 0x008080FF).ok);
    const QImage image = forms.window()->grab().toImage();
    // At a ratio of 1.5 the window's 386 x 340 becomes 579 x 510 device pixels.
    ASSERT_EQ(image.size(), QSize(qRound(386 * ratio), qRound(340 * ratio)));
    // Grows into the smallest rectangle around all pixels of the colour written. It starts null,
    // and uniting a null rectangle with another gives the other, so the first match sets it.
    QRect face;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(255, 128, 128)) face |= QRect(x, y, 1, 1);
    // Back to the normal face before the next button is coloured, or the search would find this
    // one too and span both.
    ASSERT_TRUE(forms.WriteBackColor(id, ui::kButtonFace).ok);
    const ui::ControlDescription& desc = ui::DescriptionOf(id);
    // Command2, at 72, 280 and 73 x 17 in size, comes to 108, 420 and 110 x 26 at a ratio of 1.5,
    // halves rounded up.
    const QRect scaled(qRound(desc.left / 15 * ratio), qRound(desc.top / 15 * ratio),
                       qRound(desc.width / 15 * ratio), qRound(desc.height / 15 * ratio));
    // Inside the rectangle, short of it by no more than the bevel.
    EXPECT_TRUE(scaled.contains(face))
        << face.x() << "," << face.y() << " " << face.width() << "x" << face.height();
    // The allowance for the bevel follows the ratio: 3 device pixels at 1.0, 4 at 1.5.
    const int bevel = qCeil(2 * ratio) + 1;
    EXPECT_LE(face.left() - scaled.left(), bevel);
    EXPECT_LE(face.top() - scaled.top(), bevel);
    EXPECT_LE(scaled.right() - face.right(), bevel);
    EXPECT_LE(scaled.bottom() - face.bottom(), bevel);
  }
}

TEST_F(QtFormsTest, SnippetBoxBackground) {
  QWidget* viewport = Box(ControlId::Text2)->viewport();
  // Taken from the viewport, the part that holds the text, and not from the frame or the scroll
  // bars. The box is empty here, so no letter lies under the point.
  const QColor start = PixelOf(viewport, QPoint(200, 20));
  EXPECT_EQ(start, QApplication::palette().color(QPalette::Base)) << "the default before any write";
  // With red in the lowest byte and green in the next, this value is yellow.
  ASSERT_TRUE(forms.WriteBackColor(ControlId::Text2, 0x0000FFFF).ok);
  EXPECT_EQ(PixelOf(viewport, QPoint(200, 20)), QColor(255, 255, 0));
  ASSERT_TRUE(forms.WriteBackColor(ControlId::Text2, 0x00FFFFFF).ok);
  EXPECT_EQ(PixelOf(viewport, QPoint(200, 20)), QColor(255, 255, 255));
}

// The style caches the scroll bars' pixmaps under their palette's key: a
// palette change on the bars at every Edit click would fill that cache
// anew each time (memory grew by about 6 KB a click).
TEST_F(QtFormsTest, SnippetBoxColourLeavesItsScrollBarsPalette) {
  QPlainTextEdit* box = Box(ControlId::Text2);
  // A palette's cacheKey changes when the palette is modified, so the same key after the writes
  // means that the bars' palette was left alone.
  const qint64 horizontal = box->horizontalScrollBar()->palette().cacheKey();
  const qint64 vertical = box->verticalScrollBar()->palette().cacheKey();
  // Each colour differs from the one before, so that each write really is a change.
  for (const ui::Colour colour : {0x0000FFFFu, 0x00FFFFFFu, 0x0000FFFFu}) {
    ASSERT_TRUE(forms.WriteBackColor(ControlId::Text2, colour).ok);
    // A palette change that reaches the bars through a posted event has to arrive before the keys
    // are compared.
    QApplication::processEvents();
  }
  EXPECT_EQ(box->horizontalScrollBar()->palette().cacheKey(), horizontal);
  EXPECT_EQ(box->verticalScrollBar()->palette().cacheKey(), vertical);
}

TEST_F(QtFormsTest, AnUnknownSystemColourFailsAndChangesNothing) {
  const QColor before = Button(ControlId::Command1)->palette().color(QPalette::Button);
  // The top bit marks the value as the number of a system colour and not a colour itself; 0xFF is
  // not a number that the runtime knows.
  const ui::Status status = forms.WriteBackColor(ControlId::Command1, 0x800000FFu);
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.code, 0u);
  EXPECT_EQ(Button(ControlId::Command1)->palette().color(QPalette::Button), before);
}

TEST_F(QtFormsTest, CaptionShowsTheTextAsIs) {
  // Both a tag and an ampersand: by default a QLabel guesses the format and would take this for
  // rich text.
  ASSERT_TRUE(forms.WriteCaption(ControlId::Label1, u"<b>&x</b>").ok);
  auto* label = qobject_cast<QLabel*>(forms.widget(ControlId::Label1));
  EXPECT_EQ(label->text(), QStringLiteral("<b>&x</b>"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(QtFormsTest, ClipboardClearThenPlainText) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* image = new QMimeData;
  image->setImageData(QImage(4, 4, QImage::Format_RGB32));
  // The clipboard takes ownership of the object, so the test must not delete it.
  clipboard->setMimeData(image);
  // The clipboard holds an image and no text at this point, and reading it must still succeed.
  ASSERT_TRUE(forms.ReadClipboard().ok);
  ASSERT_TRUE(forms.ClipboardClear().ok);
  const QMimeData* cleared = clipboard->mimeData();
  // Either form counts as empty: no data object, or one without formats.
  EXPECT_TRUE(cleared == nullptr || cleared->formats().isEmpty());
  const Text text = u"a\r\nb \U0001F600 \u00e9";
  ASSERT_TRUE(forms.ClipboardSetText(text).ok);
  const QMimeData* held = clipboard->mimeData();
  ASSERT_NE(held, nullptr);
  // The exact list, so that a second format put beside the plain text would fail.
  EXPECT_EQ(held->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(held->text(), QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

TEST_F(QtFormsTest, TimerTicksRaiseTimer) {
  // At 10 ms a tick, 120 ms have room for about 12. The upper limit leaves a little slack for the
  // time around the wait, the lower one a lot for a slow machine.
  QTest::qWait(120);
  const int ticks = sink.Count(ControlId::Timer, Event::Timer);
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 14) << "no faster than every 10 ms";
}

// Minimised or hidden, the counter's timer stops; shown again, the counter is
// refreshed at once, within the show (before any paint), and the timer runs.
TEST_F(QtFormsTest, TimerStopsWhileMinimisedOrHiddenAndCatchesUpOnReturn) {
  auto* timer = forms.window()->findChild<QTimer*>(QStringLiteral("Timer"));
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  // Both ways of going out of sight, one after the other on the same window; the second starts
  // from the state to which the first has returned.
  for (const bool minimise : {true, false}) {
    SCOPED_TRACE(minimise ? "minimised" : "hidden");
    if (minimise)
      forms.window()->setWindowState(Qt::WindowMinimized);
    else
      forms.window()->hide();
    // No events are processed in between, so the timer must have stopped within the call that hid
    // or minimised the window.
    EXPECT_FALSE(timer->isActive());
    // Waits twice: the first wait lets anything still under way come in and be cleared, the second
    // must then stay without a tick.
    QTest::qWait(100);
    sink.raised.clear();
    QTest::qWait(100);
    EXPECT_EQ(sink.Count(ControlId::Timer, Event::Timer), 0) << "a tick while away";
    if (minimise)
      forms.window()->setWindowState(Qt::WindowNoState);
    else
      forms.window()->show();
    // Again before any events are processed: this one tick can't come from the running timer and
    // must have been raised within the show itself.
    EXPECT_EQ(sink.Count(ControlId::Timer, Event::Timer), 1) << "the refresh on the way back";
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sink.Count(ControlId::Timer, Event::Timer) > 1; }, 10000))
        << "ticking again";
  }
}

TEST_F(QtFormsTest, ReportStopsTheTimerAndShowsAModalBoxOnTheWindow) {
  QString shown;
  bool modal = false;
  QWidget* parent = nullptr;
  // ReportFatal returns only when the box is closed, so the checks are queued beforehand and run
  // inside the box's own event loop. accept() closes it; without that the test would wait there
  // for good.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    modal = box->isModal();
    parent = box->parentWidget();
    box->accept();
  });
  forms.ReportFatal("Run-time error: Text2 (TextBox): write Text failed");
  EXPECT_EQ(shown, QStringLiteral("Run-time error: Text2 (TextBox): write Text failed"));
  EXPECT_TRUE(modal);
  EXPECT_EQ(parent, forms.window());
  EXPECT_TRUE(forms.ended());
  sink.raised.clear();
  // Long enough for about six ticks at 10 ms, and the button has handlers for its press, release
  // and click; after a report none of these may come through.
  QTest::qWait(60);
  QTest::mouseClick(Button(ControlId::Command1), Qt::LeftButton);
  EXPECT_TRUE(sink.raised.empty()) << "no event after the report";
}

TEST_F(QtFormsTest, ScreenReadersHearTheNamesOfTheWindowDescription) {
  for (const ui::ControlDescription& desc : ui::ControlTable()) {
    if (desc.kind == ui::ControlKind::Timer) continue;
    SCOPED_TRACE(std::string(desc.name));
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(forms.widget(desc.id));
    ASSERT_NE(acc, nullptr);
    // Without a name of its own a control is named by its caption.
    const QString name = desc.accessible_name.empty()
                             ? QString::fromStdU16String(std::u16string(desc.text))
                             : QString::fromStdU16String(std::u16string(desc.accessible_name));
    EXPECT_EQ(acc->text(QAccessible::Name), name);
    EXPECT_EQ(acc->text(QAccessible::Description),
              QString::fromStdU16String(std::u16string(desc.accessible_description)));
    switch (desc.kind) {
      case ui::ControlKind::CommandButton:
        EXPECT_EQ(acc->role(), QAccessible::Button);
        ASSERT_NE(acc->actionInterface(), nullptr);
        // Assistive programs press a button through this action, so having the role of a button is
        // not enough.
        EXPECT_TRUE(acc->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        break;
      case ui::ControlKind::TextBox: EXPECT_EQ(acc->role(), QAccessible::EditableText); break;
      case ui::ControlKind::Label: EXPECT_EQ(acc->role(), QAccessible::StaticText); break;
      // Not reached, as the loop passes over the timer above; the case is here so that the switch
      // names each kind.
      case ui::ControlKind::Timer: break;
    }
  }
  // The counter is read as it stands; its caption on screen is unchanged.
  ASSERT_TRUE(forms.WriteCaption(ControlId::Label1, u"Characters: 7").ok);
  QAccessibleInterface* counter =
      QAccessible::queryAccessibleInterface(forms.widget(ControlId::Label1));
  EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("Characters: 7"));
  EXPECT_EQ(qobject_cast<QLabel*>(forms.widget(ControlId::Label1))->text(),
            QStringLiteral("Characters: 7"));
  // The captions stay as they were: AT-SPI shows the names in their place.
  EXPECT_EQ(Button(ControlId::Command1)->text(), QStringLiteral("Clear"));
  EXPECT_EQ(Button(ControlId::Command2)->text(), QStringLiteral("Edit"));
  // Two buttons share this caption, so a caption alone doesn't tell a listener which of them is
  // meant.
  EXPECT_EQ(Button(ControlId::Command3)->text(), QStringLiteral("Copy"));
  EXPECT_EQ(Button(ControlId::Command4)->text(), QStringLiteral("Copy"));
}

TEST_F(QtFormsTest, PressThroughTheAccessibleButtonIsAClickWithoutMouseEvents) {
  QAccessibleInterface* acc =
      QAccessible::queryAccessibleInterface(forms.widget(ControlId::Command1));
  ASSERT_NE(acc, nullptr);
  ASSERT_NE(acc->actionInterface(), nullptr);
  acc->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The press is animated: the click comes a moment later.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return sink.Count(ControlId::Command1, Event::Click) > 0; }, 2000));
  // Command1 has handlers for MouseDown and MouseUp as well, so a press imitated with mouse events
  // would show up in this list.
  EXPECT_EQ(sink.EventsOf(ControlId::Command1), (std::vector<Event>{Event::Click}));
}

}  // namespace
}  // namespace lettrimo::qt
