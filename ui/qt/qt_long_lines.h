// Keeps a text box answering when it holds a line far longer than it shows.
//
// Qt lays out a paragraph whole, each time it changes. Wrapped between
// words, a paragraph with nowhere to break costs that layout the square of
// its length (a mebibyte of one word: minutes); and a single-line box lays
// out and draws its whole text at every paint, the caret's blink included.
#pragma once

#include <QObject>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>

#include <cstddef>

#include "snippet/snippet.h"
#include "ui/long_lines.h"

class QLineEdit;
class QMimeData;

namespace lettrimo::qt {

// Up to this many characters a paragraph wraps between words, as always.
inline constexpr int kLongLine = static_cast<int>(ui::kLongLine);

// A multi-line box shows a line longer than kLongLine in pieces of
// ui::kPiece, each ended by a soft break: a word joiner, which shows as
// nothing, and a line break, which the document makes a paragraph break as
// any other. A change then lays out one paragraph, and a paint draws the few
// in view. The runtime leaves the soft breaks out of all it reads.
inline constexpr char16_t kJoiner = 0x2060;
inline constexpr TextView kSoftBreak = u"\u2060\r\n";  // as the handlers' form has it

// Whether a box shows `text` in pieces: it holds a line too long, and no
// word joiner of its own, which a soft break could not be told from.
bool ShownInPieces(TextView text);
// What a box that shows `shown` in pieces shows for `text` instead: only
// what changed is changed, so that a key typed in the middle of a long line
// changes one piece, not every piece after it.
Text ShownAfter(TextView shown, TextView text);

// A multi-line box that can show its text in pieces and keeps its soft
// breaks whole: the caret never stands between a joiner and its break,
// Backspace and Delete there remove the text's character beyond it, a paste
// with a line too long goes in in pieces, and a copy of a selection (the
// keys, the menu, the X11 selection, a drag) leaves the soft breaks out.
class TextBox : public QPlainTextEdit {
 public:
  explicit TextBox(QWidget* parent);
  // Whether the box may show its text in pieces; set by each write.
  bool pieces() const { return pieces_; }
  void set_pieces(bool pieces) { pieces_ = pieces; }
  // The offset into the text, soft breaks left out, of a document position.
  std::size_t TextOffset(int position) const;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool InsideSoftBreak(int position) const;
  void OnCursorMoved();
  // Shows the text whole, the caret and the selection where they were.
  void ShowWhole();

  bool pieces_ = false;
  int last_position_ = 0;
  bool snapping_ = false;
  // Where the soft breaks stand, worked out for one revision of the document.
  mutable ui::PieceMap map_{kSoftBreak.size()};
  mutable const QTextDocument* mapped_document_ = nullptr;
  mutable int mapped_revision_ = -1;
};

// While a multi-line box holds a paragraph longer than kLongLine, a box that
// wraps wraps it, and its other paragraphs, at any character, which costs
// the length of the paragraph and not its square; the box shapes its text
// without kerning or ligatures, about a third cheaper; and no caret in the
// window blinks, as each blink measures the caret's paragraph whole again.
// The box goes back to its own ways once no such paragraph is left.
class LongLines : public QPlainTextDocumentLayout {
 public:
  // Gives the box a new, empty document laid out by this; made before
  // anything else watches the box's document.
  static LongLines* Install(QPlainTextEdit& box);
  bool on() const { return on_; }

 protected:
  // Where the layout hears of each change before it lays anything out, so
  // that a long paragraph is never laid out in the box's own way even once,
  // and the switch lays the document out once, not once per setting.
  void documentChanged(int from, int removed, int added) override;
  QRectF blockBoundingRect(const QTextBlock& block) const override;

 private:
  LongLines(QTextDocument* doc, QPlainTextEdit& box);
  bool AnyLongParagraph() const;
  void Set(bool on);

  QPlainTextEdit& box_;
  bool on_ = false;
  bool switching_ = false;
  int seen_characters_ = 1;  // the document's length at the last change heard
};

// The same for a single-line box holding more than kLongLine characters: it
// shapes without kerning or ligatures, and no caret blinks, as each blink
// would lay out and draw the whole text again.
class LongName : public QObject {
 public:
  // Owned by the box.
  explicit LongName(QLineEdit& box);

 private:
  void OnTextChanged();

  QLineEdit& box_;
  bool on_ = false;
};

}  // namespace lettrimo::qt
