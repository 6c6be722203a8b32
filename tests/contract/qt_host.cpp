// The contract on the Qt runtime: the real window on Qt's offscreen
// platform, driven in-process through the widgets' own key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include "tests/contract/contract.h"
#include "tests/support/paint_counter.h"
#include "ui/qt/qt_forms.h"
#include "ui/qt/qt_system.h"

namespace lettrimo::contract {
namespace {

constexpr char kOtherFormat[] = "application/x-lettrimo-contract";

using testing::PaintCounter;

// The member order matters: the sink is declared before the forms and so outlives them, while the
// paint counter goes first, after the destructor has taken it off the label.
class QtHost final : public Host {
 public:
  QtHost() {
    // A constructor has no result to report, and no case could run without the window.
    if (!forms_.Open(sink_)) std::abort();
    forms_.widget(ControlId::Label1)->installEventFilter(&label_paints_);
  }
  ~QtHost() override { forms_.widget(ControlId::Label1)->removeEventFilter(&label_paints_); }
  ui::FormsRuntime& runtime() override { return forms_; }
  RecordingSink& sink() override { return sink_; }

  void Type(ControlId box, std::u16string_view text) override {
    QWidget* w = forms_.widget(box);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i, 2) == u"\r\n") {
        QTest::keyClick(w, Qt::Key_Return);
        // Steps over the LF, as the Return key already stood for both units.
        ++i;
      } else {
        // One click per code unit, which the case that counts a Change per keystroke relies on.
        QTest::keyClicks(w, QString(QChar(text[i])));
      }
    }
  }
  void CaretToEnd(ControlId box) override { Move(box, QTextCursor::End, false); }
  void CaretToStart(ControlId box) override { Move(box, QTextCursor::Start, false); }
  void SelectAll(ControlId box) override {
    // The first move drops the old selection and sets the anchor at the start; the second keeps
    // that anchor and takes the caret to the end.
    Move(box, QTextCursor::Start, false);
    Move(box, QTextCursor::End, true);
  }
  int CaptionDraws(ControlId label) override {
    EXPECT_EQ(label, ControlId::Label1) << "paints are counted for the counter label only";
    // Qt merges repaint requests that are still pending, so they have to be delivered here for
    // successive captions to be counted apart.
    QCoreApplication::sendPostedEvents();  // the repaints asked for so far
    return label_paints_.paints;
  }

  Text Shown(ControlId box) override {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(forms_.widget(box))) {
      Text shown;
      // The raw text keeps characters that QTextDocument's toPlainText would replace, such as
      // no-break spaces, and marks paragraphs with its own separators, hence the conversion.
      qt::HandlerForm(edit->document()->toRawText(), edit->document()->blockCount(), shown);
      return shown;
    }
    // A box that is no QPlainTextEdit has to be a QLineEdit, as the cast's result is used
    // directly.
    const QString text = qobject_cast<QLineEdit*>(forms_.widget(box))->text();
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
  }
  Text ClipboardText() override {
    const QString text = QGuiApplication::clipboard()->text();
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
  }
  void PutOtherClipboardData() override {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kOtherFormat), QByteArray("data"));
    // The clipboard takes ownership of the data object, so it is not deleted here. The call
    // replaces the former content, text included.
    QGuiApplication::clipboard()->setMimeData(data);
  }
  bool ClipboardHasOtherData() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(QString::fromLatin1(kOtherFormat));
  }
  // qWait runs the event loop while it waits, so timers and posted events are delivered.
  void Pump(int ms) override { QTest::qWait(ms); }

 private:
  void Move(ControlId box, QTextCursor::MoveOperation where, bool select) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(forms_.widget(box))) {
      edit->moveCursor(where, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    } else if (auto* line = qobject_cast<QLineEdit*>(forms_.widget(box))) {
      // A single line knows two targets here: End goes to the end, and whatever else is asked for
      // goes to the start.
      if (where == QTextCursor::End)
        line->end(select);
      else
        line->home(select);
    }
  }

  RecordingSink sink_;
  qt::QtForms forms_;
  PaintCounter label_paints_;
};

}  // namespace

std::unique_ptr<Host> MakeHost() { return std::make_unique<QtHost>(); }

}  // namespace lettrimo::contract
