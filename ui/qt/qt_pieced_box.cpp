#include "ui/qt/qt_pieced_box.h"

#include <QAccessible>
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

using ui::EditSource;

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
    const auto length = static_cast<std::size_t>(b.length() - 1);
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

}  // namespace lettrimo::qt
