#include "ui/qt/qt_text_write.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lettrimo::qt {
namespace {

// How many CR LF pairs lie wholly inside text[0, n): each is two characters
// to the handlers and one position in the document.
template <class C>
std::size_t CrLfPairs(const C* text, std::size_t n) {
  std::size_t pairs = 0;
  for (std::size_t i = 0; i + 1 < n; ++i)
    pairs += static_cast<std::size_t>((text[i] == u'\r') & (text[i + 1] == u'\n'));
  return pairs;
}

std::size_t CrLfPairs(const KeptText& text, std::size_t at, std::size_t n) {
  return text.narrow() ? CrLfPairs(text.bytes().data() + at, n)
                       : CrLfPairs(text.wide().data() + at, n);
}

// Whether every line break in `text` is a CR LF, so that each break is two
// characters to the handlers and one position in the document, and every
// other character one of each.
bool OnlyCrLfBreaks(TextView text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
      ++i;
    else if (c == u'\r' || c == u'\n' || c == kParagraphBreak || c == 0xFDD0 || c == 0xFDD1)
      return false;
  }
  return true;
}

}  // namespace

// Block k starts at offset position + k. A binary search over the blocks,
// each found in logarithmic time, where counting the CR LF pairs before the
// offset reads the text.
int DocumentPosition(const QTextDocument& doc, std::size_t offset) {
  const auto start = [&](int k) {
    return static_cast<std::size_t>(doc.findBlockByNumber(k).position()) +
           static_cast<std::size_t>(k);
  };
  int low = 0;
  int high = doc.blockCount() - 1;
  while (low < high) {  // the last block that starts at or before the offset
    const int mid = low + (high - low + 1) / 2;
    if (start(mid) <= offset)
      low = mid;
    else
      high = mid - 1;
  }
  return static_cast<int>(offset - static_cast<std::size_t>(low));
}

namespace {

// How much more room than a text needs its copy may keep, so that a text
// that grows by a little at a time is not copied anew each time.
constexpr std::size_t kSpareRoom = 4096;

// The widest line that QPlainTextEdit knows of after setPlainText and the
// paint that follows: setPlainText forgets every line's width, and the paint
// of the view at the top left lays out the lines from the first down to the
// bottom of the viewport. These are laid out here, as that paint lays them
// out.
qreal WidestLineAtTheTop(QPlainTextEdit& box) {
  QTextDocument* doc = box.document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const qreal margin = doc->documentMargin();
  const qreal bottom = box.viewport()->height();
  qreal widest = 0;
  qreal top = margin;
  for (QTextBlock block = doc->firstBlock(); block.isValid() && top <= bottom;
       block = block.next()) {
    top += layout->blockBoundingRect(block).height();
    const QTextLayout* lines = block.layout();
    for (int i = 0; i < lines->lineCount(); ++i)
      widest = std::max(widest, lines->lineAt(i).naturalTextWidth() + 2 * margin);
  }
  return widest;
}

// What setPlainText leaves besides the content: the caret at the start with
// nothing selected, the view at the top left, no undo or redo, unmodified.
void ResetAsAWholeWrite(QPlainTextEdit& box) {
  QTextDocument* doc = box.document();
  doc->setModified(false);
  box.setTextCursor(QTextCursor(doc));
  box.horizontalScrollBar()->setValue(0);
  box.verticalScrollBar()->setValue(0);
}

// One replacement in document positions.
struct Edit {
  int at;
  int end;
  QString text;
};

// Where the plan's replacements go in the document.
struct Located {
  std::vector<Edit> edits;
  bool changed = false;    // a replacement makes the content differ
  bool crlf_only = false;  // every break of the new text is CR LF
};

// The replacements in document positions; no replacement ends inside a CR
// LF, so each piece converts on its own. Where every break of the kept text
// is CR LF, an offset maps through the document's blocks; otherwise (a lone
// CR or LF was written) by counting the CR LF pairs before it.
Located Locate(const QTextDocument& doc, const KeptText& kept, bool kept_crlf_only,
               const ui::ReplacementPlan& plan, TextView text) {
  Located out;
  out.edits.reserve(plan.ranges.size());
  out.crlf_only = kept_crlf_only;
  std::size_t scanned = 0;
  std::size_t pairs = 0;
  for (const ui::Replacement& r : plan.ranges) {
    const std::size_t removed_pairs = CrLfPairs(kept, r.at, r.removed);
    int at;
    if (kept_crlf_only) {
      at = DocumentPosition(doc, r.at);
    } else {
      pairs += CrLfPairs(kept, scanned, r.at - scanned);
      at = static_cast<int>(r.at - pairs);
      pairs += removed_pairs;
      scanned = r.at + r.removed;
    }
    const TextView inserted = text.substr(r.from, r.inserted);
    Edit edit{at, at + static_cast<int>(r.removed - removed_pairs), DocumentForm(inserted)};
    // CR LF written for a lone CR, say, leaves the same content.
    out.changed = out.changed || edit.text != DocumentForm(kept.Piece(r.at, r.removed));
    out.crlf_only = out.crlf_only && OnlyCrLfBreaks(inserted);
    out.edits.push_back(std::move(edit));
  }
  return out;
}

// Makes the replacements, last one first, without undo: turning it off
// empties both stacks, as setPlainText leaves them. Each replacement is a
// change of its own: one within a line has that line laid out again, where
// one change spanning the first replacement to the last would drop the
// layout of every line between them.
void Apply(QTextDocument& doc, const Located& located) {
  if (!located.changed) {
    doc.clearUndoRedoStacks();
    return;
  }
  const bool undo = doc.isUndoRedoEnabled();
  doc.setUndoRedoEnabled(false);
  QTextCursor cursor(&doc);
  for (auto e = located.edits.rbegin(); e != located.edits.rend(); ++e) {
    // In an edit block of its own, the cursor leaves its place on screen
    // unworked out (it is thrown away), where alone it shapes its line
    // again at each move and after the change.
    cursor.beginEditBlock();
    cursor.setPosition(e->at);
    cursor.setPosition(e->end, QTextCursor::KeepAnchor);
    if (e->text.isEmpty())
      cursor.removeSelectedText();
    else
      cursor.insertText(e->text);
    cursor.endEditBlock();
  }
  doc.setUndoRedoEnabled(undo);
}

}  // namespace

void KeptText::Assign(TextView text) {
  const std::size_t n = text.size();
  // After a text that was not narrow, the next one is looked at before any
  // room is made for it.
  if (narrow_ || IsNarrow(text)) {
    if (n > capacity_ || capacity_ / 2 > n + kSpareRoom) {
      bytes_.reset();
      bytes_ = std::make_unique_for_overwrite<char[]>(n + kSpareRoom);
      capacity_ = n + kSpareRoom;
    }
    if (NarrowInto(text, bytes_.get())) {
      size_ = n;
      narrow_ = true;
      Text().swap(wide_);
      return;
    }
  }
  bytes_.reset();
  size_ = capacity_ = 0;
  narrow_ = false;
  if (wide_.capacity() / 2 > n + kSpareRoom) Text().swap(wide_);
  wide_.assign(text);
}

void KeptText::Apply(const ui::ReplacementPlan& plan, TextView new_text) {
  if (plan.full_write) return Assign(new_text);
  if (!narrow_) {
    bool wide_removed = false;
    for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r) {
      wide_removed = wide_removed || !IsNarrow(TextView(wide_).substr(r->at, r->removed));
      wide_.replace(r->at, r->removed, new_text.substr(r->from, r->inserted));
    }
    // Only where a unit of 0x100 or more went can the text have become narrow.
    if (wide_removed && IsNarrow(wide_)) Assign(new_text);
    return;
  }
  // Made last one first, the replacements can lengthen the text beyond its
  // final size on the way; that must fit in the room there is.
  std::size_t size = size_;
  std::size_t longest = size;
  for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r) {
    if (!IsNarrow(new_text.substr(r->from, r->inserted))) return Assign(new_text);
    size = size + r->inserted - r->removed;
    longest = std::max(longest, size);
  }
  if (longest > capacity_) return Assign(new_text);
  // The text after each replacement moves to its new place once.
  char* const bytes = bytes_.get();
  for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r) {
    if (r->inserted != r->removed)
      std::memmove(bytes + r->at + r->inserted, bytes + r->at + r->removed,
                   size_ - r->at - r->removed);
    NarrowInto(new_text.substr(r->from, r->inserted), bytes + r->at);
    size_ = size_ + r->inserted - r->removed;
  }
  if (capacity_ / 2 > size_ + kSpareRoom) Assign(new_text);
}

Text KeptText::Piece(std::size_t at, std::size_t n) const {
  if (!narrow_) return Text(wide_.substr(at, n));
  Text out(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(bytes_[at + i]);
  return out;
}

PlainTextWriter::PlainTextWriter(QPlainTextEdit& box, ui::ReplacementLimits limits)
    : box_(box), limits_(limits) {
  watch_ = QObject::connect(box.document(), &QTextDocument::contentsChange, &box,
                            [this] { kept_valid_ = false; });
}

PlainTextWriter::~PlainTextWriter() { QObject::disconnect(watch_); }

PlainTextWrite PlainTextWriter::WriteWhole(TextView text, bool want_changed) {
  QTextDocument* doc = box_.document();
  // Where either side is empty, whether the content changes shows without
  // reading the box (Clear empties the input box whole).
  const bool trivial = text.empty() || doc->isEmpty();
  const bool changed_trivially = text.empty() != doc->isEmpty();
  const QString before = want_changed && !trivial ? doc->toRawText() : QString();
  box_.setPlainText(ToQString(text));
  const bool changed = want_changed && (trivial ? changed_trivially : doc->toRawText() != before);
  kept_.Assign(text);
  kept_valid_ = true;
  kept_crlf_only_ = OnlyCrLfBreaks(text);
  return {changed, false};
}

// The phases of the Win32 box's write too (ui/win32/win32_text_write.h):
// plan what differs, locate it in the box, apply it, restore what a whole
// write leaves.
PlainTextWrite PlainTextWriter::Write(TextView text, bool want_changed) {
  // A wrapping box counts the lines of a paragraph only once it has laid it
  // out, and setPlainText leaves all but the visible ones unlaid: the
  // vertical bar's range follows from which were laid out, so a wrapping
  // box is written whole (it holds the message, written only to empty it,
  // where setPlainText is the cheapest way).
  if (box_.lineWrapMode() != QPlainTextEdit::NoWrap) return WriteWhole(text, want_changed);
  const ui::ReplacementPlan plan = Plan(text);
  if (plan.full_write) return WriteWhole(text, want_changed);
  QTextDocument& doc = *box_.document();
  const Located located = Locate(doc, kept_, kept_crlf_only_, plan, text);
  Apply(doc, located);
  return Restore(plan, text, located.changed, located.crlf_only);
}

ui::ReplacementPlan PlainTextWriter::Plan(TextView text) {
  const QTextDocument* doc = box_.document();
  // A change of length alone can exceed the share written in place; then
  // the box need not even be read.
  const std::size_t old_length =
      kept_valid_ ? kept_.size()
                  : static_cast<std::size_t>(doc->characterCount() - 1 + doc->blockCount() - 1);
  const std::size_t grown =
      old_length > text.size() ? old_length - text.size() : text.size() - old_length;
  if (std::uint64_t{grown} * 256 >
      std::uint64_t{limits_.max_changed_share} * std::max<std::size_t>(text.size(), 1))
    return {true, {}};
  if (!kept_valid_) {
    Text read;
    HandlerForm(doc->toRawText(), doc->blockCount(), read);
    kept_.Assign(read);
    kept_crlf_only_ = true;  // a break read back is CR LF, so the offsets map
  }
  return kept_.narrow() ? ui::PlanReplacements(kept_.bytes(), text, limits_)
                        : ui::PlanReplacements(kept_.wide(), text, limits_);
}

PlainTextWrite PlainTextWriter::Restore(const ui::ReplacementPlan& plan, TextView text,
                                        bool changed, bool crlf_only) {
  ResetAsAWholeWrite(box_);
  // The lines laid out before keep their widths, and the horizontal bar's
  // range follows the widest line known: where one of them is wider than
  // every line at the top, only a whole write gives the range it gives.
  const qreal top = WidestLineAtTheTop(box_);
  const qreal known = box_.document()->documentLayout()->documentSize().width();
  const bool in_place = static_cast<int>(known) == static_cast<int>(top);
  if (in_place) {
    kept_.Apply(plan, text);
  } else {
    box_.setPlainText(ToQString(text));
    kept_.Assign(text);
  }
  kept_valid_ = true;
  kept_crlf_only_ = crlf_only;
  return {changed, in_place};
}

}  // namespace lettrimo::qt
