// The message box with a line too long to show whole, driven as a user
// drives it (keys, the context menu, undo) on Qt's offscreen platform: what
// the runtime reads, what the box copies and what a screen reader reads
// are the text the user made, never a soft break of the box's own.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "ui/qt/qt_forms.h"
#include "ui/qt/qt_pieced_box.h"
#include "ui/qt/qt_system.h"

namespace lettrimo::qt {
namespace {

using ui::ControlId;

class NoHandlers final : public ui::EventSink {
 public:
  bool Raise(ControlId, ui::Event, const ui::MouseArgs&) override { return false; }
  bool HasHandler(ControlId, ui::Event) const override { return false; }
};

// Words of three letters and a space: the 1,025th character starts one.
Text Words(std::size_t n) {
  Text line;
  for (std::size_t i = 0; i < n; ++i)
    line += i % 4 == 3 ? u' ' : static_cast<char16_t>(u'a' + i % 4);
  return line;
}

QString Lf(const Text& text) {
  return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The steps of the cases below are the fixture's, as a user's actions.
class PiecedBoxTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(forms.Open(sink));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forms.window()));
    box = qobject_cast<PiecedBox*>(forms.widget(ControlId::Text1));
    ASSERT_NE(box, nullptr);
    box->setFocus();
  }
  Text Read() {
    Text out;
    EXPECT_TRUE(forms.ReadText(ControlId::Text1, out).ok);
    return out;
  }
  std::int32_t SelStart() {
    std::int32_t out = -1;
    EXPECT_TRUE(forms.ReadSelStart(ControlId::Text1, out).ok);
    return out;
  }
  // The base state: the line pasted into the empty box.
  void Paste(const Text& text) {
    ASSERT_TRUE(forms.WriteText(ControlId::Text1, u"").ok);
    QGuiApplication::clipboard()->setText(ToQString(text));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(Read() == text);
    ASSERT_TRUE(box->in_pieces());
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(box, key, mods);
  }
  // A key that types `text`, whatever key it is on.
  void Type(const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
  }
  void Caret(int anchor, int position) {
    QTextCursor cursor(box->document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
  }
  int Block(int n) { return box->document()->findBlockByNumber(n).position(); }
  int EndOfBlock(int n) { return Block(n) + box->document()->findBlockByNumber(n).length() - 2; }
  // The box's context menu at the caret; runs the action of that name.
  void Menu(const char* action) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, box->cursorRect().center(),
                            box->viewport()->mapToGlobal(box->cursorRect().center()));
    QApplication::sendEvent(box->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* found = nullptr;
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String(action)) found = a;
    ASSERT_NE(found, nullptr) << action;
    ASSERT_TRUE(found->isEnabled()) << action;
    found->trigger();
    menu->close();
    QApplication::processEvents();
  }

  // What every path must leave: the runtime, the box's own copy and a
  // screen reader all give `text`; the counter and the reader's caret
  // agree; the pieces keep their size.
  void ExpectText(const Text& text) {
    QApplication::processEvents();  // a text to be shown whole is, by now
    EXPECT_TRUE(Read() == text) << "read: " << Read().size() << " units, want " << text.size();
    const QString lf = Lf(text);
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(acc, nullptr);
    QAccessibleTextInterface* reader = acc->textInterface();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->characterCount(), lf.size()) << "a screen reader's count";
    EXPECT_TRUE(reader->text(0, reader->characterCount()) == lf) << "what a screen reader reads";
    const std::int32_t sel_start = SelStart();
    const auto breaks_before = static_cast<int>(
        QStringView(ToQString(text)).left(sel_start).count(QStringLiteral("\r\n")));
    EXPECT_EQ(reader->cursorPosition() + breaks_before, sel_start) << "the reader's caret";
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
      ASSERT_LE(b.length(), box->in_pieces() ? 2 * 1024 + 2 : 1 << 30) << "a piece";
    const QTextCursor kept = box->textCursor();
    box->selectAll();
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == lf) << "the box's own copy";
    box->setTextCursor(kept);
  }

  NoHandlers sink;
  QtForms forms;
  PiecedBox* box = nullptr;
  std::int32_t mark = 0;  // where a case's steps saw something land
};

struct KeysCase {
  const char* what;
  Text line;  // pasted
  std::function<void(PiecedBoxTest&)> steps;
  std::function<Text(Text, std::int32_t)> expected;  // from the line and the mark
  std::int32_t counter;                              // -1: not checked
};

TEST_F(PiecedBoxTest, KeysAfterALongPasteLeaveTheUsersTextExactly) {
  const Text line = Text(20000, u'x');
  const Text forty = Words(40000);
  const KeysCase cases[] = {
      {"a joiner typed at the end, then Enter and a letter", line,
       [](PiecedBoxTest& t) {
         t.Key(Qt::Key_End, Qt::ControlModifier);
         t.Type(QString(QChar(0x2060)));
         t.Key(Qt::Key_Return);
         t.Type(QStringLiteral("b"));
       },
       [](Text l, std::int32_t) { return l + u"\u2060\r\nb"; }, 20004},
      {"the same in a short text once shown in pieces", line,
       [](PiecedBoxTest& t) {
         t.Key(Qt::Key_A, Qt::ControlModifier);
         t.Type(QStringLiteral("a"));
         t.Type(QString(QChar(0x2060)));
         t.Key(Qt::Key_Return);
         t.Type(QStringLiteral("b"));
       },
       [](Text, std::int32_t) { return Text(u"a\u2060\r\nb"); }, 5},
      {"a joiner typed inside a piece, then a letter after it", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(7) + 100, t.Block(7) + 100);
         t.Type(QString(QChar(0x2060)));
         t.Type(QStringLiteral("q"));
       },
       [](Text l, std::int32_t) { return l.insert(7 * 1024 + 100, u"\u2060q"); }, 7 * 1024 + 102},
      {"a joiner and a line break of the user's pasted at the end", line,
       [](PiecedBoxTest& t) {
         t.Key(Qt::Key_End, Qt::ControlModifier);
         QGuiApplication::clipboard()->setText(QStringLiteral("x\u2060\ny"));
         t.Key(Qt::Key_V, Qt::ControlModifier);
       },
       [](Text l, std::int32_t) { return l + u"x\u2060\r\ny"; }, 20005},
      {"Ctrl+Delete at the end of the first piece: the next word", forty,
       [](PiecedBoxTest& t) {
         t.Key(Qt::Key_Home, Qt::ControlModifier);
         t.Key(Qt::Key_Right, Qt::NoModifier, 1024);
         t.Key(Qt::Key_Delete, Qt::ControlModifier);
       },
       [](Text l, std::int32_t) { return l.erase(1024, 4); }, 1024},
      {"Ctrl+Backspace at the start of a piece: the word before", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(3), t.Block(3));
         t.Key(Qt::Key_Backspace, Qt::ControlModifier);
       },
       [](Text l, std::int32_t) { return l.erase(3 * 1024 - 4, 4); }, 3 * 1024 - 4},
      {"piece 10's letters deleted, then Backspace at the start of piece 11", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(10), t.EndOfBlock(10));
         t.Key(Qt::Key_Delete);
         t.Caret(t.Block(11), t.Block(11));
         t.Key(Qt::Key_Backspace);
       },
       [](Text l, std::int32_t) { return l.erase(10 * 1024, 1024).erase(10 * 1024 - 1, 1); },
       10 * 1024 - 1},
      {"piece 10's letters deleted, then Delete at the end of piece 9", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(10), t.EndOfBlock(10));
         t.Key(Qt::Key_Delete);
         t.Caret(t.EndOfBlock(9), t.EndOfBlock(9));
         t.Key(Qt::Key_Delete);
       },
       [](Text l, std::int32_t) { return l.erase(10 * 1024, 1025); }, 10 * 1024},
      {"a selection across pieces deleted, undone, redone", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(3) + 100, t.Block(7) + 200);
         t.Key(Qt::Key_Delete);
         t.Key(Qt::Key_Z, Qt::ControlModifier);
         t.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
       },
       [](Text l, std::int32_t) { return l.erase(3 * 1024 + 100, 4 * 1024 + 100); },
       3 * 1024 + 100},
      {"a selection across pieces deleted and undone from the menu", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(3) + 100, t.Block(7) + 200);
         t.Menu("edit-delete");
         t.Menu("edit-undo");
         t.Menu("edit-redo");
         t.Menu("edit-undo");
       },
       [](Text l, std::int32_t) { return l; }, -1},
      {"cut from the menu across pieces, pasted back at the end", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(30) + 10, t.Block(2) + 3);
         t.Menu("edit-cut");
         EXPECT_TRUE(FromQString(QGuiApplication::clipboard()->text()) ==
                     Words(40000).substr(2 * 1024 + 3, 28 * 1024 + 7))
             << "what the cut took";
         t.Key(Qt::Key_End, Qt::ControlModifier);
         t.Menu("edit-paste");
       },
       [](Text l, std::int32_t) {
         const Text cut = l.substr(2 * 1024 + 3, 28 * 1024 + 7);
         return l.erase(2 * 1024 + 3, cut.size()) + cut;
       },
       40000},
      {"an input method's text committed at the start of a piece", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(5), t.Block(5));
         QInputMethodEvent event;
         event.setCommitString(QStringLiteral("\u00e9t\u00e9"));
         QApplication::sendEvent(t.box, &event);
       },
       [](Text l, std::int32_t) { return l.insert(5 * 1024, u"\u00e9t\u00e9"); }, 5 * 1024 + 3},
      {"a long line dropped into a piece", forty,
       [](PiecedBoxTest& t) {
         t.Caret(t.Block(2) + 10, t.Block(2) + 10);
         t.box->ensureCursorVisible();
         auto data = std::make_unique<QMimeData>();
         data->setText(QString(20000, u'Q'));
         const QPoint point = t.box->cursorRect().center();
         QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(t.box->viewport(), &enter);
         QDragMoveEvent move(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(t.box->viewport(), &move);
         QDropEvent drop(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(t.box->viewport(), &drop);
         t.mark = t.SelStart() - 20000;
         EXPECT_EQ(t.mark, 2 * 1024 + 10) << "dropped where it was let go";
       },
       [](Text l, std::int32_t mark) {
         return l.insert(static_cast<std::size_t>(mark), Text(20000, u'Q'));
       },
       -1},
      {"shrunk below 16 Ki, grown past, each undone", Text(16 * 1024 + 1, u'y'),
       [](PiecedBoxTest& t) {
         t.Key(Qt::Key_End, Qt::ControlModifier);
         t.Key(Qt::Key_Backspace);
         EXPECT_FALSE(t.box->in_pieces()) << "a line of 16 Ki shows whole";
         EXPECT_EQ(t.box->document()->blockCount(), 1);
         t.Type(QStringLiteral("z"));
         EXPECT_TRUE(t.box->in_pieces()) << "grown past 16 Ki";
         EXPECT_TRUE(t.Read() == Text(16 * 1024, u'y') + u"z");
         t.Key(Qt::Key_Z, Qt::ControlModifier);
         EXPECT_FALSE(t.box->in_pieces());
         EXPECT_TRUE(t.Read() == Text(16 * 1024, u'y'));
         t.Key(Qt::Key_Z, Qt::ControlModifier);
         EXPECT_TRUE(t.box->in_pieces()) << "back to the paste";
       },
       [](Text l, std::int32_t) { return l; }, 16 * 1024 + 1},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.what);
    Paste(c.line);
    c.steps(*this);
    ExpectText(c.expected(c.line, mark));
    if (c.counter >= 0) {
      EXPECT_EQ(SelStart(), c.counter) << "the counter";
    }
  }
}

// Undo and redo through a run of edits in a line shown in pieces: each
// step lands on a text the user had, and they end at the empty box and at
// the last text. The edits make the box cut a piece again, join and split
// lines, cross pieces and go through the funnel's every path.
TEST_F(PiecedBoxTest, UndoAndRedoGoThroughTheUsersTextsExactly) {
  Paste(Words(40000));
  std::unordered_set<Text> seen = {Text(), Read()};
  Text last;
  const auto step = [&](const std::function<void()>& edit) {
    edit();
    last = Read();
    seen.insert(last);
  };
  Caret(Block(4) + 500, Block(4) + 500);
  for (int i = 0; i < 1100; ++i)  // the piece cut again on the way
    step([&] { Type(QStringLiteral("k")); });
  step([&] { Key(Qt::Key_Return); });     // two lines, one no longer long
  step([&] { Key(Qt::Key_Backspace); });  // joined again
  step([&] {
    Caret(Block(20), Block(20));
    Key(Qt::Key_Backspace);
  });
  step([&] {
    Caret(EndOfBlock(21), EndOfBlock(21));
    Key(Qt::Key_Delete);
  });
  step([&] {
    Caret(Block(6) + 3, Block(9) + 7);
    Type(QStringLiteral("Z"));
  });
  step([&] {
    Caret(Block(12) + 2, Block(12) + 2);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
  });
  step([&] {
    Caret(Block(15), Block(15));
    QGuiApplication::clipboard()->setText(QString(30000, u'P'));
    Key(Qt::Key_V, Qt::ControlModifier);
  });
  step([&] {
    Caret(Block(2) + 1, Block(30) + 1);
    Key(Qt::Key_X, Qt::ControlModifier);
  });
  const auto known = [&](const Text& text) { return seen.count(text) > 0; };
  QTextDocument* doc = box->document();
  int undone = 0;
  while (doc->isUndoAvailable() && undone < 10000) {
    Key(Qt::Key_Z, Qt::ControlModifier);
    ++undone;
    ASSERT_TRUE(known(Read())) << "after " << undone << " undo steps: " << Read().size()
                               << " units";
  }
  EXPECT_TRUE(Read().empty()) << "undone to the empty box";
  while (doc->isRedoAvailable() && undone-- > 0) {
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(known(Read())) << "redone: " << Read().size() << " units";
  }
  ExpectText(last);
}

// Where the caret may stand: never inside a soft break, whatever moves it;
// the counter and a screen reader read the same offset into the text.
TEST_F(PiecedBoxTest, TheCaretNeverStandsInsideASoftBreak) {
  const Text line = Words(20000);
  Paste(line);
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(box);
  QAccessibleTextInterface* reader = acc->textInterface();
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::NoModifier, 1024);
  EXPECT_EQ(box->textCursor().position(), EndOfBlock(0)) << "before the first soft break";
  Key(Qt::Key_Right);
  EXPECT_EQ(box->textCursor().position(), Block(1)) << "over it, to the next piece";
  EXPECT_EQ(SelStart(), 1024);
  Key(Qt::Key_Right);
  EXPECT_EQ(SelStart(), 1025);
  EXPECT_EQ(reader->cursorPosition(), 1025);
  Key(Qt::Key_Left, Qt::NoModifier, 2);
  EXPECT_EQ(box->textCursor().position(), EndOfBlock(0)) << "back over it";
  EXPECT_EQ(reader->cursorPosition(), 1024);
  // Placed inside a soft break, the caret and the anchor go before it.
  Caret(Block(1) - 1, Block(2) - 1);
  EXPECT_EQ(box->textCursor().anchor(), EndOfBlock(0));
  EXPECT_EQ(box->textCursor().position(), EndOfBlock(1));
  // A screen reader places the caret and edits by offsets into the text.
  reader->setCursorPosition(5000);
  EXPECT_EQ(SelStart(), 5000);
  acc->editableTextInterface()->insertText(2048, QStringLiteral("QQ"));
  Text want = line;
  want.insert(2048, u"QQ");
  ExpectText(want);
}

}  // namespace
}  // namespace lettrimo::qt
