#include "ui/qt/qt_pieced_box.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

#include "ui/qt/qt_system.h"
#include "ui/qt/qt_text_write.h"

namespace lettrimo::qt {
namespace {

using ui::DeleteKey;
using ui::EditSource;

// Units found with Qt's own search, many at a time.
qsizetype IndexOf(TextView text, char16_t unit, std::size_t from) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size()))
      .indexOf(QChar(unit), static_cast<qsizetype>(from));
}

// What a document holds for a text of the handlers' form, as Text: each
// line break (as DocumentForm has them) one U+2029.
Text DocumentUnits(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t r = 0;;) {
    const qsizetype cr = IndexOf(text, u'\r', r);
    const std::size_t end = cr < 0 ? text.size() : static_cast<std::size_t>(cr);
    out.append(text.substr(r, end - r));
    if (cr < 0) break;
    out.push_back(kParagraphBreak);  // CR LF or a lone CR
    r = end + 1;
    if (r < text.size() && text[r] == u'\n') ++r;
  }
  for (const char16_t unit : {u'\n', u'\uFDD0', u'\uFDD1'})
    for (qsizetype at = IndexOf(out, unit, 0); at >= 0;
         at = IndexOf(out, unit, static_cast<std::size_t>(at) + 1))
      out[static_cast<std::size_t>(at)] = kParagraphBreak;
  return out;
}

// The handlers' form of a text in the document's units: each U+2029 a CR LF.
void HandlerUnits(TextView text, Text& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t at = 0;;) {
    const qsizetype brk = IndexOf(text, kParagraphBreak, at);
    out.append(text.substr(at, brk < 0 ? TextView::npos : static_cast<std::size_t>(brk) - at));
    if (brk < 0) break;
    out.append(u"\r\n");
    at = static_cast<std::size_t>(brk) + 1;
  }
}

// The document's units in [from, to): each paragraph break one U+2029.
Text Units(QTextDocument& doc, std::size_t from, std::size_t to) {
  if (from >= to) return {};
  QTextCursor cursor(&doc);
  cursor.setPosition(static_cast<int>(from));
  cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
  return FromQString(cursor.selectedText());
}

// The text of what a document shows, each soft break in it taken for one.
Text WithoutSoftBreaks(TextView shown) {
  ui::PiecedText read(kSoftBreak);
  read.Edit(0, 0, shown, EditSource::History);
  return read.text();
}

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

PiecedBox::PiecedBox(QWidget* parent) : QPlainTextEdit(parent) {
  InstallPiecedBoxAccessibility();
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PiecedBox::OnCursorMoved);
}

PiecedBox::~PiecedBox() = default;

void PiecedBox::Start() {
  writer_ = std::make_unique<PlainTextWriter>(*this);
  connect(document(), &QTextDocument::contentsChange, this, &PiecedBox::OnContentsChange);
  QuietOwnReports();
  const QSignalBlocker quiet(this);
  Adopt(EditSource::User);
}

void PiecedBox::QuietOwnReports() {
  // The box's own reports to screen readers count soft breaks; this one
  // reports each change in offsets into the text instead. The box connects
  // its own again whenever it is given a whole text.
  for (QObject* child : children())
    if (child->inherits("QWidgetTextControl"))
      disconnect(document(), &QTextDocument::contentsChange, child, nullptr);
}

// --- What the runtime reads and writes.

void PiecedBox::Read(Text& out) const {
  if (whole_ && whole_->stale) return HandlerUnits(DocumentText(), out);
  if (model_) return HandlerUnits(model_->text(), out);
  HandlerForm(document()->toRawText(), document()->blockCount(), out);
}

Text PiecedBox::DocumentText() const {
  if (whole_ && whole_->stale) return WithoutSoftBreaks(FromQString(document()->toRawText()));
  if (model_) return model_->text();
  return FromQString(document()->toRawText());
}

std::size_t PiecedBox::TextSize() const {
  if (whole_ && whole_->stale) return DocumentText().size();
  if (model_) return model_->text().size();
  return static_cast<std::size_t>(document()->characterCount() - 1);
}

Text PiecedBox::DocumentText(std::size_t from, std::size_t to) const {
  const auto part = [&](TextView text) {
    to = std::min(to, text.size());
    return Text(text.substr(std::min(from, to), to - std::min(from, to)));
  };
  if (whole_ && whole_->stale) return part(DocumentText());
  if (model_) return part(model_->text());
  to = std::min(to, static_cast<std::size_t>(document()->characterCount() - 1));
  return Units(*document(), std::min(from, to), to);
}

void PiecedBox::Write(const Text& text, bool* changed) {
  if (whole_) {
    // What was to be shown whole is written over.
    if (whole_->stale) model_.reset();
    whole_.reset();
  }
  // What a screen reader is told changed, where one listens.
  const Text before = QAccessible::isActive() ? DocumentText() : Text();
  const auto tell = [&] {
    if (!QAccessible::isActive()) return;
    const ui::ShownEdit edit = ui::Difference(before, DocumentText());
    TellScreenReaders(edit.at, edit.removed, edit.inserted);
  };
  if (!model_ && !ui::HasLongLine(text)) {
    ++own_;
    const PlainTextWrite written = writer_->Write(text, changed != nullptr);
    --own_;
    QuietOwnReports();
    if (changed != nullptr) *changed = written.changed;
    return tell();
  }
  // What the box shows is not the text: whether the text changed is worked
  // out from the text.
  const Text units = DocumentUnits(text);
  if (changed != nullptr)
    *changed = (model_ ? model_->text() : FromQString(document()->toRawText())) != units;
  if (!model_) model_ = std::make_unique<ui::PiecedText>(kSoftBreak);
  // The pieces of what is unchanged stay where they are; false where the
  // text may not be shown in pieces.
  if (!model_->Write(units)) model_.reset();
  ++own_;
  // U+2029 makes a break for the writer as CR LF does.
  writer_->Write(model_ ? TextView(model_->shown()) : TextView(text), false);
  --own_;
  QuietOwnReports();
  if (model_ &&
      static_cast<std::size_t>(document()->characterCount() - 1) != model_->shown().size())
    Resync();
  tell();
}

std::int32_t PiecedBox::SelStart() const {
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  if (whole_) {
    const Text text = DocumentText();
    const std::size_t at = std::min({whole_->anchor, whole_->position, text.size()});
    return static_cast<std::int32_t>(at + static_cast<std::size_t>(std::count(
                                              text.begin(), text.begin() + at, kParagraphBreak)));
  }
  const int blocks = document()->findBlock(start).blockNumber();
  if (!model_) return start + blocks;
  // The document's blocks before `start` end at the text's breaks and at
  // the soft breaks wholly before it, each two units of what is shown.
  const std::size_t text_at = model_->ToText(static_cast<std::size_t>(start));
  const std::size_t soft = (static_cast<std::size_t>(start) - text_at) / kSoftBreak.size();
  return static_cast<std::int32_t>(text_at + static_cast<std::size_t>(blocks) - soft);
}

std::size_t PiecedBox::TextOffset(int position) const {
  const auto p = static_cast<std::size_t>(std::max(position, 0));
  if (model_ && !whole_) return model_->ToText(std::min(p, model_->shown().size()));
  return std::min(p, static_cast<std::size_t>(document()->characterCount() - 1));
}

int PiecedBox::Position(std::size_t text_offset) const {
  if (model_ && !whole_)
    return static_cast<int>(model_->ToShown(std::min(text_offset, model_->text().size())));
  return static_cast<int>(
      std::min(text_offset, static_cast<std::size_t>(document()->characterCount() - 1)));
}

// --- The funnel.

void PiecedBox::OnContentsChange(int from, int removed, int added) {
  if (own_ > 0) return;
  ++heard_;
  if (whole_) {
    whole_->stale = true;
    return;
  }
  if (!model_) {
    if (QAccessible::isActive()) {
      const auto count = static_cast<std::size_t>(document()->characterCount() - 1);
      const std::size_t at = std::min(static_cast<std::size_t>(std::max(from, 0)), count);
      TellScreenReaders(at, static_cast<std::size_t>(std::max(removed, 0)),
                        Units(*document(), at,
                              std::min(at + static_cast<std::size_t>(std::max(added, 0)), count)));
    }
    // Undo and redo bring back the pieces they took away; otherwise only a
    // line grown long makes pieces.
    if (history_ ? BringsJoiner(from, added) : GrewLong(from, added))
      Adopt(history_ ? EditSource::History : EditSource::User);
    return;
  }
  QTextDocument& doc = *document();
  const auto count = static_cast<std::size_t>(doc.characterCount() - 1);
  const std::size_t size = model_->shown().size();
  if (from < 0 || removed < 0 || added < 0) return Resync();
  auto at = static_cast<std::size_t>(from);
  auto gone = static_cast<std::size_t>(removed);
  auto come = static_cast<std::size_t>(added);
  // Some reports count the document's last paragraph break, which no text
  // holds, in both lengths.
  if (at + come > count) {
    const std::size_t over = at + come - count;
    if (over > gone) return Resync();
    gone -= over;
    come -= over;
  }
  if (at + gone > size || size - gone + come != count) return Resync();
  // The soft breaks of our own insertion, like all that undo and redo
  // bring back, are soft breaks; whatever else the user inserts is text.
  const EditSource source = history_ || ours_ ? EditSource::History : EditSource::User;
  ours_ = false;
  const std::optional<Insertion> expected = std::move(inserting_);
  inserting_.reset();
  if (expected && expected->at == at && expected->removed == gone && expected->shown.size() == come)
    return Feed(at, gone, expected->shown, source);  // what it holds is known
  Text inserted = Units(doc, at, at + come);
  if (inserted.size() != come) return Resync();
  // A report can cover more than changed: what the model shows there and
  // the document still holds is left out.
  const Text& shown = model_->shown();
  std::size_t head = 0;
  while (head < gone && head < come && shown[at + head] == inserted[head]) ++head;
  std::size_t tail = 0;
  while (tail < gone - head && tail < come - head &&
         shown[at + gone - 1 - tail] == inserted[come - 1 - tail])
    ++tail;
  if (head + tail == gone && head + tail == come) return;
  Feed(at + head, gone - head - tail, TextView(inserted).substr(head, come - head - tail), source);
}

bool PiecedBox::GrewLong(int from, int added) const {
  const QTextDocument* doc = document();
  const QTextBlock last = doc->findBlock(from + added);
  for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
    const std::size_t length = Length(b);
    if (length > ui::kLongLine &&
        length - std::min(length, static_cast<std::size_t>(added)) <= ui::kLongLine)
      return true;
    if (b == last) break;
  }
  return false;
}

bool PiecedBox::BringsJoiner(int from, int added) const {
  const auto count = static_cast<std::size_t>(document()->characterCount() - 1);
  const std::size_t at = std::min(static_cast<std::size_t>(from), count);
  const Text brought =
      Units(*document(), at, std::min(at + static_cast<std::size_t>(added), count));
  return brought.find(kJoiner) != Text::npos;
}

void PiecedBox::Adopt(EditSource source) {
  const Text shown = FromQString(document()->toRawText());
  model_ = std::make_unique<ui::PiecedText>(kSoftBreak);
  if (source == EditSource::History) {
    // Every soft break there is ours.
    const QTextCursor cursor = textCursor();
    const auto text_offset = [&](int p) {
      const TextView before = TextView(shown).substr(0, static_cast<std::size_t>(p));
      std::size_t breaks = 0;
      for (std::size_t at = before.find(kSoftBreak); at != TextView::npos;
           at = before.find(kSoftBreak, at + kSoftBreak.size()))
        ++breaks;
      return before.size() - breaks * kSoftBreak.size();
    };
    const ui::PiecedText::EditResult result = model_->Edit(0, 0, shown, source);
    if (result.whole)
      return ShowWholeLater(text_offset(cursor.anchor()), text_offset(cursor.position()));
    if (result.fix) Apply(*result.fix, true);
  } else {
    if (ui::Confusable(shown, kSoftBreak)) {
      model_.reset();
      return;
    }
    model_->Assign(shown);
    if (model_->in_pieces()) Apply(ui::Difference(shown, model_->shown()), history_);
  }
  if (!model_->in_pieces()) model_.reset();
}

void PiecedBox::Feed(std::size_t at, std::size_t removed, TextView held, EditSource source) {
  // Where the caret and the anchor stand in the text, should the model
  // give up the pieces: a user's insertion is all text.
  const QTextCursor cursor = textCursor();
  const auto text_offset = [&](std::size_t p) {
    if (p <= at) return model_->ToText(p);
    if (p >= at + held.size()) {
      const std::size_t was = p - held.size() + removed;
      return model_->ToText(was) - (model_->ToText(at + removed) - model_->ToText(at)) +
             held.size();
    }
    return model_->ToText(at) + (p - at);
  };
  std::size_t anchor = 0, position = 0;
  if (source == EditSource::User) {
    anchor = text_offset(static_cast<std::size_t>(cursor.anchor()));
    position = text_offset(static_cast<std::size_t>(cursor.position()));
  }
  // What stays of the text before and after the change, for screen readers.
  const std::size_t text_at = model_->ToText(at);
  const std::size_t kept_after = model_->text().size() - model_->ToText(at + removed);
  const std::size_t old_size = model_->text().size();
  const ui::PiecedText::EditResult result = model_->Edit(at, removed, held, source);
  if (QAccessible::isActive()) {
    const Text& text = model_->text();
    const std::size_t after = std::min(kept_after, text.size() - std::min(text_at, text.size()));
    const std::size_t from = std::min(text_at, text.size());
    TellScreenReaders(from, old_size - std::min(old_size, after + from),
                      TextView(text).substr(from, text.size() - after - from));
  }
  if (result.whole) {
    if (source == EditSource::History) {
      anchor = OffsetInText(cursor.anchor());
      position = OffsetInText(cursor.position());
    }
    return ShowWholeLater(anchor, position);
  }
  if (result.fix) Apply(*result.fix, history_);
  if (static_cast<std::size_t>(document()->characterCount() - 1) != model_->shown().size())
    return Resync();
  // No piece left: the box shows the text as it is.
  if (!model_->in_pieces() && !resyncing_) model_.reset();
}

void PiecedBox::TellScreenReaders(std::size_t at, std::size_t removed, TextView inserted) {
  if (!QAccessible::isActive() || (removed == 0 && inserted.empty())) return;
  QString text = ToQString(inserted);
  text.replace(QChar(kParagraphBreak), u'\n');
  // As Qt's own box: the removed text's length, in spaces.
  const QString gone(static_cast<qsizetype>(removed), u' ');
  const int position = static_cast<int>(at);
  if (removed == 0) {
    QAccessibleTextInsertEvent event(this, position, text);
    QAccessible::updateAccessibility(&event);
  } else if (inserted.empty()) {
    QAccessibleTextRemoveEvent event(this, position, gone);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(this, position, gone, text);
    QAccessible::updateAccessibility(&event);
  }
}

std::size_t PiecedBox::OffsetInText(int position) const {
  const Text before = Units(*document(), 0, static_cast<std::size_t>(position));
  std::size_t breaks = 0;
  for (std::size_t at = before.find(kSoftBreak); at != Text::npos;
       at = before.find(kSoftBreak, at + kSoftBreak.size()))
    ++breaks;
  return before.size() - breaks * kSoftBreak.size();
}

void PiecedBox::Apply(const ui::ShownEdit& edit, bool own_step) {
  ++own_;
  {
    // The change being heard raises the box's signals once, when it is done.
    const QSignalBlocker quiet(this);
    QTextCursor cursor(document());
    if (own_step)
      cursor.beginEditBlock();
    else
      cursor.joinPreviousEditBlock();
    cursor.setPosition(static_cast<int>(edit.at));
    cursor.setPosition(static_cast<int>(edit.at + edit.removed), QTextCursor::KeepAnchor);
    if (edit.inserted.empty())
      cursor.removeSelectedText();
    else
      cursor.insertText(ToQString(edit.inserted));
    cursor.endEditBlock();
  }
  --own_;
}

void PiecedBox::Resync() {
  if (!model_ || resyncing_) return;
  resyncing_ = true;
  const Text shown = FromQString(document()->toRawText());
  Feed(0, model_->shown().size(), shown, EditSource::History);
  resyncing_ = false;
  if (model_ && !whole_ &&
      static_cast<std::size_t>(document()->characterCount() - 1) != model_->shown().size()) {
    // The document will not agree with the model: its text is read as
    // undo would read it, and shown whole.
    const std::size_t at = TextOffset(textCursor().position());
    ShowWholeLater(at, at);
    whole_->stale = true;
  }
}

void PiecedBox::ShowWholeLater(std::size_t anchor, std::size_t position) {
  whole_ = Whole{anchor, position, false};
  // Not inside the change being heard: Qt's document is in the middle of it.
  QMetaObject::invokeMethod(this, &PiecedBox::ShowWhole, Qt::QueuedConnection);
}

void PiecedBox::ShowWhole() {
  if (!whole_) return;
  const Text text = DocumentText();
  const Whole whole = *whole_;
  whole_.reset();
  model_.reset();
  ++own_;
  {
    // The text is the same: no Change.
    const QSignalBlocker quiet(this);
    writer_->Write(text, false);
  }
  --own_;
  QuietOwnReports();
  // Shown whole, a text offset is a document position.
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(std::min(whole.anchor, text.size())));
  cursor.setPosition(static_cast<int>(std::min(whole.position, text.size())),
                     QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// --- The box's own ways.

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
