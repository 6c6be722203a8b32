#include "ui/qt/qt_long_lines.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <vector>

#include "ui/qt/qt_system.h"
#include "ui/qt/qt_text_write.h"
#include "ui/text_replacement.h"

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

// Only a line over kLongLine shows in pieces: a piece of a line that was
// long and is no longer is not kept.
bool PiecesOnlyInLongLines(TextView shown) {
  std::size_t line = 0;  // the line's characters so far
  bool pieced = false;
  for (std::size_t i = 0; i <= shown.size();) {
    if (shown.compare(i, kSoftBreak.size(), kSoftBreak) == 0) {
      pieced = true;
      i += kSoftBreak.size();
    } else if (i == shown.size() || shown[i] == u'\r' || shown[i] == u'\n') {
      if (pieced && line <= ui::kLongLine) return false;
      line = 0;
      pieced = false;
      ++i;
    } else {
      ++line;
      ++i;
    }
  }
  return true;
}

// The handlers' form of what a box shows.
Text Shown(const QTextDocument& doc) {
  Text shown;
  HandlerForm(doc.toRawText(), doc.blockCount(), shown);
  return shown;
}

}  // namespace

bool ShownInPieces(TextView text) {
  return ui::HasLongLine(text) && text.find(kJoiner) == TextView::npos;
}

Text ShownAfter(TextView shown, TextView text) {
  ui::PieceMap map(kSoftBreak.size());
  map.Reset(shown, kSoftBreak);
  const ui::ReplacementPlan plan = ui::PlanReplacements(ui::WithoutPieces(shown, kSoftBreak), text);
  if (plan.full_write) return ui::InPieces(text, kSoftBreak);
  Text after;
  after.reserve(shown.size() + text.size() / 8);
  std::size_t kept = 0;  // what is shown, kept up to here
  for (const ui::Replacement& r : plan.ranges) {
    // A soft break where a replacement ends stays; one where it starts goes
    // with what it removes.
    const std::size_t from = map.ToShown(r.at);
    after.append(shown.substr(kept, from - kept));
    after.append(ui::InPieces(text.substr(r.from, r.inserted), kSoftBreak));
    kept = map.ToShown(r.at + r.removed);
  }
  after.append(shown.substr(kept));
  if (!PiecesOnlyInLongLines(after)) return ui::InPieces(text, kSoftBreak);
  return after;
}

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TextBox::OnCursorMoved);
}

std::size_t TextBox::TextOffset(int position) const {
  const QTextDocument* doc = document();
  // A break is one position in the document and two characters (CR LF) in
  // what the box shows: before a position in paragraph n stand n breaks.
  const auto shown = static_cast<std::size_t>(position + doc->findBlock(position).blockNumber());
  if (!pieces_) return shown;
  if (mapped_document_ != doc || mapped_revision_ != doc->revision()) {
    // A soft break ends a paragraph with the joiner.
    std::vector<std::size_t> breaks;
    for (QTextBlock b = doc->begin(); b.isValid() && b.next().isValid(); b = b.next()) {
      const int joiner = b.position() + b.length() - 2;
      if (b.length() >= 2 && doc->characterAt(joiner) == QChar(kJoiner))
        breaks.push_back(static_cast<std::size_t>(joiner + b.blockNumber()));
    }
    map_.Reset(std::move(breaks));
    mapped_document_ = doc;
    mapped_revision_ = doc->revision();
  }
  return map_.ToText(shown);
}

bool TextBox::InsideSoftBreak(int position) const {
  const QTextDocument* doc = document();
  return position > 0 && doc->characterAt(position - 1) == QChar(kJoiner) &&
         doc->characterAt(position) == QChar::ParagraphSeparator;
}

// Between a joiner and its break the caret would put what is typed into
// the soft break: it goes on to the next piece from just before the joiner
// (the right arrow), and to just before the joiner from anywhere else.
void TextBox::OnCursorMoved() {
  QTextCursor cursor = textCursor();
  int position = cursor.position();
  if (pieces_ && !snapping_ && (InsideSoftBreak(position) || InsideSoftBreak(cursor.anchor()))) {
    const bool selecting = cursor.hasSelection();
    if (InsideSoftBreak(position))
      position = last_position_ == position - 1 ? position + 1 : position - 1;
    int anchor = selecting ? cursor.anchor() : position;
    if (InsideSoftBreak(anchor)) --anchor;
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    snapping_ = true;
    setTextCursor(cursor);
    snapping_ = false;
  }
  last_position_ = position;
}

void TextBox::keyPressEvent(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const int at = cursor.position();
  if (pieces_ && !isReadOnly() && !cursor.hasSelection()) {
    const bool back =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    if (back && at >= 2 && InsideSoftBreak(at - 1)) {
      cursor.setPosition(at - 2);
      cursor.deletePreviousChar();
      event->accept();
      return;
    }
    if (event->matches(QKeySequence::Delete) && InsideSoftBreak(at + 1)) {
      cursor.setPosition(at + 2);
      cursor.deleteChar();
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

QMimeData* TextBox::createMimeDataFromSelection() const {
  QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
  if (!pieces_ || data == nullptr) return data;
  // Each soft break's paragraph break is an LF in the selection's text.
  QString text = data->text();
  text.replace(QString(kJoiner) + u'\n', QString());
  auto* plain = new QMimeData;
  plain->setText(text);
  delete data;
  return plain;
}

void TextBox::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText() || isReadOnly())
    return QPlainTextEdit::insertFromMimeData(source);
  const QString pasted = source->text();
  if (pasted.contains(QChar(kJoiner))) {
    // Its joiner would be taken for a soft break's.
    if (pieces_) ShowWhole();
    return QPlainTextEdit::insertFromMimeData(source);
  }
  const Text text = FromQString(pasted);
  if (!ui::HasLongLine(text) || (!pieces_ && !document()->find(QString(kJoiner)).isNull()))
    return QPlainTextEdit::insertFromMimeData(source);
  pieces_ = true;
  QTextCursor cursor = textCursor();
  cursor.insertText(ToQString(ui::InPieces(text, kSoftBreak)));
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TextBox::ShowWhole() {
  const QTextCursor cursor = textCursor();
  const std::size_t anchor = TextOffset(cursor.anchor());
  const std::size_t at = TextOffset(cursor.position());
  {
    const QSignalBlocker quiet(this);
    setPlainText(ToQString(ui::WithoutPieces(Shown(*document()), kSoftBreak)));
  }
  pieces_ = false;
  // Every break is now a CR LF.
  QTextCursor back(document());
  back.setPosition(DocumentPosition(*document(), anchor));
  back.setPosition(DocumentPosition(*document(), at), QTextCursor::KeepAnchor);
  setTextCursor(back);
}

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
