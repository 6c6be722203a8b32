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

#include "ui/long_lines.h"

class QLineEdit;

namespace lettrimo::qt {

// Up to this many characters a paragraph wraps between words, as always.
inline constexpr int kLongLine = static_cast<int>(ui::kLongLine);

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
