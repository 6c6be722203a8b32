// The multi-line box that may show a long line in pieces, and the one way
// into it: the runtime reads and writes such a box only through it.
//
// Its document holds what the box shows: the text, and a soft break (a
// word joiner, which shows as nothing, and a paragraph break) after each
// piece of a long line. A ui::PiecedText holds the text exactly and where
// the soft breaks stand, in the document's own units (each paragraph break
// one U+2029). Every change of the document by another hand than the box's
// own (keys, the context menu, a drop, an input method, undo, a screen
// reader) reaches the model through one funnel, the document's
// contentsChange, and the model's fixes go back into the same undo step.
//
// qt_pieced_box.cpp: what the runtime reads and writes, and the funnel;
// qt_pieced_box_edits.cpp: the box's own edit paths (keys, menu, drops,
// copies, pastes); qt_pieced_box_accessible.cpp: what screen readers read.
#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "snippet/snippet.h"
#include "ui/long_lines.h"

class QContextMenuEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;

namespace lettrimo::qt {

class PlainTextWriter;

// A soft break as the document holds it.
inline constexpr char16_t kJoiner = 0x2060;
inline constexpr TextView kSoftBreak = u"\u2060\u2029";

class PiecedBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit PiecedBox(QWidget* parent);
  ~PiecedBox() override;

  // Takes the box's document as it is now (the one it keeps: after
  // LongLines::Install) and what it holds.
  void Start();

  // The text in the handlers' form: CR LF breaks, no soft break.
  void Read(Text& out) const;
  // Leaves the box as setPlainText(text) would, the text shown in pieces
  // where it may be. `changed`, where asked for: the text differs from the
  // one the box held.
  void Write(const Text& text, bool* changed);
  // Where the selection starts, as an offset into the handlers' form.
  std::int32_t SelStart() const;

  // The text in the document's units (a break one U+2029), and offsets in
  // it against document positions: what a screen reader is given.
  Text DocumentText() const;
  std::size_t TextSize() const;
  Text DocumentText(std::size_t from, std::size_t to) const;
  std::size_t TextOffset(int position) const;
  int Position(std::size_t text_offset) const;
  // Whether the box shows pieces now (for the tests).
  bool in_pieces() const { return model_ != nullptr; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // The funnel.
  void OnContentsChange(int from, int removed, int added);
  // Whether a change made a paragraph long that was not; whether what it
  // brought holds a joiner.
  bool GrewLong(int from, int added) const;
  bool BringsJoiner(int from, int added) const;
  // The model made for what the document holds, shown in pieces where it
  // may be: as the user's text, or as undo brings it back.
  void Adopt(ui::EditSource source);
  // The model told of a change, `held` what the document now holds in its
  // place; what the document must change besides, changed.
  void Feed(std::size_t at, std::size_t removed, TextView held, ui::EditSource source);
  void QuietOwnReports();
  // Tells a screen reader that the text changed: [at, at + removed) of it
  // is now `inserted`.
  void TellScreenReaders(std::size_t at, std::size_t removed, TextView inserted);
  // A document position's offset into the text, every soft break before
  // it taken for one.
  std::size_t OffsetInText(int position) const;
  // Makes the document show [at, at + removed) as `inserted`: in an undo
  // step of its own, or in that of the change being heard.
  void Apply(const ui::ShownEdit& edit, bool own_step);
  // The document read again, every soft break in it taken for one.
  void Resync();
  // The text shown whole from now on, the caret and the selection at these
  // text offsets; done once the change being heard is over.
  void ShowWholeLater(std::size_t anchor, std::size_t position);
  void ShowWhole();

  void OnCursorMoved();
  // Typing, Backspace and Delete where their change may need a fix: done
  // here, in an edit block of their own, so that the fix joins their undo
  // step. False where the box's own key serves.
  bool KeyInItsOwnStep(QKeyEvent* event);
  void RunHistory(bool undo);

  std::unique_ptr<PlainTextWriter> writer_;
  // Only while the box shows pieces: null where the text is shown as it
  // is, as it has no long line or holds what a soft break could not be
  // told from.
  std::unique_ptr<ui::PiecedText> model_;
  int own_ = 0;           // the box's own writes: not heard
  bool history_ = false;  // undo or redo runs
  bool resyncing_ = false;
  bool ours_ = false;  // the soft breaks the next change inserts are ours
  // Our own insertion, which the next change is: what it inserts.
  struct Insertion {
    std::size_t at, removed;
    Text shown;
  };
  std::optional<Insertion> inserting_;
  int heard_ = 0;  // changes heard, to tell whether one was
  struct Whole {
    std::size_t anchor, position;
    bool stale;  // the document changed again meanwhile
  };
  std::optional<Whole> whole_;
  int last_position_ = 0;
  bool snapping_ = false;
};

// Installs, once, what makes a screen reader read a PiecedBox's text
// without its soft breaks (qt_pieced_box_accessible.cpp).
void InstallPiecedBoxAccessibility();

}  // namespace lettrimo::qt
