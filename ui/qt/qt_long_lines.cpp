#include "ui/qt/qt_long_lines.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace lettrimo::qt {
namespace {

bool IsLong(const QTextBlock& block) { return block.length() - 1 > kLongLine; }

void SetShaping(QWidget& box, bool shaped) {
  QFont font = box.font();
  font.setStyleStrategy(shaped ? QFont::PreferDefault : QFont::PreferNoShaping);
  box.setFont(font);
}

// The carets blink again once the last box with a long text lets go.
void HoldSteadyCarets(bool hold) {
  static int holders = 0;
  static int flash_ms = 0;
  if (hold && holders++ == 0) {
    flash_ms = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
  } else if (!hold && --holders == 0) {
    QApplication::setCursorFlashTime(flash_ms);
  }
}

}  // namespace

LongLines* LongLines::Install(QPlainTextEdit& box) {
  auto* doc = new QTextDocument(&box);
  auto* layout = new LongLines(doc, box);
  doc->setDocumentLayout(layout);
  doc->setDefaultFont(box.font());
  // The new document is as empty as the box: no Change.
  const QSignalBlocker quiet(box);
  box.setDocument(doc);
  return layout;
}

LongLines::LongLines(QTextDocument* doc, QPlainTextEdit& box)
    : QPlainTextDocumentLayout(doc), box_(box) {}

void LongLines::documentChanged(int from, int removed, int added) {
  if (switching_) return;  // laid out once the switch is done
  // A change made while the document reports one (a pieced box's fix) is
  // heard merged with it; the report then ends with none.
  if (from < 0) return;
  const QTextDocument* doc = document();
  seen_characters_ = doc->characterCount();
  // Only a changed paragraph can have grown. A long one keeps its glyphs
  // once laid out: the caret's place, each paint and each move would
  // otherwise itemize and measure the whole paragraph again.
  bool grown_long = false;
  const QTextBlock last = doc->findBlock(from + added);
  for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
    if (IsLong(b)) {
      grown_long = true;
      b.layout()->setCacheEnabled(true);
    }
    if (b == last) break;
  }
  const bool turn = on_ ? removed > 0 && !grown_long && !AnyLongParagraph() : grown_long;
  if (!turn) {
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
  } else {
    Set(!on_);
    QPlainTextDocumentLayout::documentChanged(0, 0, doc->characterCount());
    // After the layout, so that the carets' last paint finds it made.
    HoldSteadyCarets(on_);
  }
}

QRectF LongLines::blockBoundingRect(const QTextBlock& block) const {
  // A cursor moved inside an edit (setPlainText selects what it wrote) asks
  // for the layout of its paragraph before the layout hears of the edit,
  // which then lays it out again. A long paragraph waits for that.
  if (block.isValid() && block.layout()->lineCount() == 0 && IsLong(block) &&
      document()->characterCount() != seen_characters_)
    return QRectF();
  return QPlainTextDocumentLayout::blockBoundingRect(block);
}

bool LongLines::AnyLongParagraph() const {
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (IsLong(b)) return true;
  return false;
}

void LongLines::Set(bool on) {
  on_ = on;
  switching_ = true;
  if (box_.lineWrapMode() != QPlainTextEdit::NoWrap)
    box_.setWordWrapMode(on ? QTextOption::WrapAnywhere
                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextDocument* doc = document();
  QFont font = doc->defaultFont();
  font.setStyleStrategy(on ? QFont::PreferNoShaping : QFont::PreferDefault);
  doc->setDefaultFont(font);
  switching_ = false;
}

LongName::LongName(QLineEdit& box) : QObject(&box), box_(box) {
  connect(&box, &QLineEdit::textChanged, this, &LongName::OnTextChanged);
}

void LongName::OnTextChanged() {
  const bool on = box_.text().size() > kLongLine;
  if (on == on_) return;
  on_ = on;
  HoldSteadyCarets(on);
  SetShaping(box_, !on);
}

}  // namespace lettrimo::qt
