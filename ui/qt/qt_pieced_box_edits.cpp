// The pieced box's own edit paths: the keys, the context menu, a drop, the
// caret's place, the box's copies and pastes. Whatever they change, the
// funnel (qt_pieced_box.cpp) hears; here they only make it hear changes
// it can keep exact and in one undo step.
#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/qt/qt_pieced_box.h"
#include "ui/qt/qt_system.h"

namespace lettrimo::qt {
namespace {

using ui::DeleteKey;

// Whether a key types its text into a box, as Qt's own text input decides
// (QInputControl::isAcceptableInput), a tab aside: it moves the focus.
bool Types(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  if (c.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers m = event.modifiers();
  if (m == Qt::ControlModifier || m == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// The delete key an event is, in the order in which the box's own keys
// test them.
std::optional<DeleteKey> DeleteKeyOf(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier))
    return DeleteKey::Backspace;
  if (event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
      event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Paste))
    return std::nullopt;
  if (event.matches(QKeySequence::Delete)) return DeleteKey::Delete;
  if (event.matches(QKeySequence::Backspace)) return DeleteKey::Backspace;
  if (event.matches(QKeySequence::DeleteEndOfWord)) return DeleteKey::WordDelete;
  if (event.matches(QKeySequence::DeleteStartOfWord)) return DeleteKey::WordBackspace;
  return std::nullopt;
}

std::size_t Length(const QTextBlock& block) { return static_cast<std::size_t>(block.length() - 1); }

}  // namespace

bool PiecedBox::event(QEvent* event) {
  // Whatever the user does next finds the text shown whole, if it is to be.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      ShowWhole();
      const bool done = QPlainTextEdit::event(event);
      ShowWhole();
      return done;
    }
    default: return QPlainTextEdit::event(event);
  }
}

// Between a joiner and its break the caret would put what is typed into
// the soft break: it goes on to the next piece from just before the joiner
// (the right arrow), and to just before the joiner from anywhere else.
void PiecedBox::OnCursorMoved() {
  QTextCursor cursor = textCursor();
  int position = cursor.position();
  if (model_ && !whole_ && !snapping_ && own_ == 0) {
    const auto inside = [&](int p) { return model_->InsideSoftBreak(static_cast<std::size_t>(p)); };
    if (inside(position) || inside(cursor.anchor())) {
      if (inside(position)) position = last_position_ == position - 1 ? position + 1 : position - 1;
      int anchor = cursor.hasSelection() ? cursor.anchor() : position;
      if (inside(anchor)) --anchor;
      cursor.setPosition(anchor);
      cursor.setPosition(position, QTextCursor::KeepAnchor);
      snapping_ = true;
      setTextCursor(cursor);
      snapping_ = false;
    }
  }
  last_position_ = position;
}

void PiecedBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    const bool was = history_;
    history_ = true;
    QPlainTextEdit::keyPressEvent(event);
    history_ = was;
    return;
  }
  if (KeyInItsOwnStep(event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

bool PiecedBox::KeyInItsOwnStep(QKeyEvent* event) {
  if (whole_ || isReadOnly()) return false;
  QTextCursor cursor = textCursor();
  const bool pieces = model_ != nullptr;
  const QTextBlock block = cursor.block();
  if (const std::optional<DeleteKey> key = DeleteKeyOf(*event)) {
    if (cursor.hasSelection()) return false;  // the box's own: one edit block
    const bool back = *key == DeleteKey::Backspace || *key == DeleteKey::WordBackspace;
    std::optional<ui::Range> range;
    if (pieces) range = model_->KeyRange(*key, static_cast<std::size_t>(cursor.position()));
    if (!range) {
      // A word delete is the box's own, one edit block. Backspace and
      // Delete are not: done here where the change may need a fix, in a
      // line shown in pieces or one that the two lines they join make long.
      if (*key == DeleteKey::WordBackspace || *key == DeleteKey::WordDelete) return false;
      const QTextBlock other = back ? block.previous() : block.next();
      const bool joins_long = (back ? cursor.atBlockStart() : cursor.atBlockEnd()) &&
                              other.isValid() && Length(block) + Length(other) > ui::kLongLine;
      if (!pieces && !joins_long) return false;
      if (back ? cursor.atStart() : cursor.atEnd()) return true;  // nothing to remove
      cursor.beginEditBlock();
      if (back)
        cursor.deletePreviousChar();
      else
        cursor.deleteChar();
      cursor.endEditBlock();
    } else if (range->to > range->from) {
      // The text's character or word beyond the soft break.
      cursor.beginEditBlock();
      cursor.setPosition(static_cast<int>(range->from));
      cursor.setPosition(static_cast<int>(range->to), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      cursor.endEditBlock();
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
  }
  if (!Types(*event)) return false;
  const QString text = event->text();
  if (!pieces && Length(block) + static_cast<std::size_t>(text.size()) <= ui::kLongLine)
    return false;
  cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  return true;
}

void PiecedBox::RunHistory(bool undo_it) {
  const bool was = history_;
  history_ = true;
  if (undo_it)
    undo();
  else
    redo();
  history_ = was;
}

void PiecedBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  // The menu's undo and redo bring soft breaks back, as the keys do.
  for (QAction* action : menu->actions()) {
    const QString name = action->objectName();
    if (name != QLatin1String("edit-undo") && name != QLatin1String("edit-redo")) continue;
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this,
            [this, undo_it = name == QLatin1String("edit-undo")] { RunHistory(undo_it); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PiecedBox::dropEvent(QDropEvent* event) {
  // A move within the box removes and inserts in one change, which holds
  // soft breaks of what lies between: ours, unless the text dropped holds
  // a joiner.
  const QMimeData* data = event->mimeData();
  ours_ = model_ && data != nullptr && data->hasText() && !data->text().contains(QChar(kJoiner));
  QPlainTextEdit::dropEvent(event);
  ours_ = false;
}

QMimeData* PiecedBox::createMimeDataFromSelection() const {
  if (!model_ || whole_) return QPlainTextEdit::createMimeDataFromSelection();
  const QTextCursor cursor = textCursor();
  Text text = model_->TextOf(ui::Range{static_cast<std::size_t>(cursor.selectionStart()),
                                       static_cast<std::size_t>(cursor.selectionEnd())});
  // A break as Qt's own copy gives it.
  std::replace(text.begin(), text.end(), kParagraphBreak, u'\n');
  auto* data = new QMimeData;
  data->setText(ToQString(text));
  return data;
}

void PiecedBox::insertFromMimeData(const QMimeData* source) {
  if (whole_ || source == nullptr || !source->hasText() || isReadOnly())
    return QPlainTextEdit::insertFromMimeData(source);
  const QString pasted = source->text();
  Text units = DocumentUnits(TextView(reinterpret_cast<const char16_t*>(pasted.utf16()),
                                      static_cast<std::size_t>(pasted.size())));
  // A joiner of the user's: the funnel shows the text whole.
  if (IndexOf(units, kJoiner, 0) >= 0 || !ui::HasLongLine(units))
    return QPlainTextEdit::insertFromMimeData(source);
  if (!model_) {
    const Text shown = FromQString(document()->toRawText());
    if (ui::Confusable(shown, kSoftBreak)) return QPlainTextEdit::insertFromMimeData(source);
    model_ = std::make_unique<ui::PiecedText>(kSoftBreak);
    model_->Assign(shown);  // no long line: shown as it is
  }
  // A long line goes in in pieces, laid out a piece at a time; the funnel
  // is told that their soft breaks are ours, and what they are.
  QTextCursor cursor = textCursor();
  Insertion insertion{static_cast<std::size_t>(cursor.selectionStart()),
                      static_cast<std::size_t>(cursor.selectionEnd() - cursor.selectionStart()),
                      ui::InPieces(units, kSoftBreak)};
  units = Text();
  const QString shown = ToQString(insertion.shown);
  ours_ = true;
  inserting_ = std::move(insertion);
  const int heard = heard_;
  cursor.beginEditBlock();
  cursor.insertText(shown);
  cursor.endEditBlock();
  // Inside an edit block of Qt's (a drop) the change is heard when the
  // block ends, and the box makes the caret visible after it.
  if (heard_ != heard) {
    ours_ = false;
    inserting_.reset();
    ensureCursorVisible();
  }
}

}  // namespace lettrimo::qt
