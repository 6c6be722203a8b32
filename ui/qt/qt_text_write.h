// Writing a whole text into a QPlainTextEdit by changing only the parts
// that differ, leaving the box exactly as setPlainText of the text would:
// content, caret and selection, both scroll bars, undo, modified flag and
// what is painted.
#pragma once

#include <QMetaObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

#include "snippet/snippet.h"
#include "ui/qt/qt_system.h"
#include "ui/text_replacement.h"

class QPlainTextEdit;
class QTextDocument;

namespace lettrimo::qt {

// The document position of an offset into the handlers' form of the
// document's text, where every break is CR LF.
int DocumentPosition(const QTextDocument& doc, std::size_t offset);

struct PlainTextWrite {
  bool changed = false;   // the content differs from what the box held
  bool in_place = false;  // written by replacements, not setPlainText
};

// A copy of a text held one byte a code unit while every unit is below
// 0x100 (half the memory of the text, for the mostly ASCII texts that the
// boxes hold), else as it is. Its memory follows the text's size: a short
// text after a long one gives the long one's back.
class KeptText {
 public:
  void Assign(TextView text);
  // The plan's replacements made, new_text the text it was made for: the
  // same as Assign(new_text), in the time of what changed.
  void Apply(const ui::ReplacementPlan& plan, TextView new_text);
  std::size_t size() const { return narrow_ ? size_ : wide_.size(); }
  bool narrow() const { return narrow_; }
  // The one that holds the text, by narrow().
  std::string_view bytes() const { return {bytes_.get(), size_}; }
  TextView wide() const { return wide_; }
  // text[at, at + n) as code units.
  Text Piece(std::size_t at, std::size_t n) const;
  // The bytes of memory it holds.
  std::size_t held() const { return narrow_ ? capacity_ : wide_.capacity() * sizeof(char16_t); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  Text wide_;
  bool narrow_ = true;
};

// Writes whole texts into one box. It keeps the text it wrote last, so that
// the next write compares with it instead of reading the box back; any
// change of the document by another hand (the user, setPlainText) makes it
// read the box again.
class PlainTextWriter {
 public:
  // `limits` are the planner's: the runtime keeps its defaults, which the
  // Qt keystroke benchmark measures; the benchmark lifts them to time the
  // writes in place that they would send whole.
  explicit PlainTextWriter(QPlainTextEdit& box, ui::ReplacementLimits limits = {});
  ~PlainTextWriter();
  PlainTextWriter(const PlainTextWriter&) = delete;
  PlainTextWriter& operator=(const PlainTextWriter&) = delete;

  // Leaves the box as box.setPlainText(text) would; in place only in a box
  // that does not wrap. `text` has CR LF line
  // breaks as the handlers write them (a lone CR or LF breaks a line too).
  // `changed` is only worked out when asked for. The caller blocks the
  // box's signals if it wants none.
  PlainTextWrite Write(TextView text, bool want_changed);

  // What the box holds in the handlers' form, where known without reading
  // the box; else null.
  const KeptText* kept() const { return kept_valid_ ? &kept_ : nullptr; }

 private:
  PlainTextWrite WriteWhole(TextView text, bool want_changed);
  // The replacements from the kept text (read from the box first where it
  // is not known) to `text`; a whole write where the length alone changes
  // more than the limits let.
  ui::ReplacementPlan Plan(TextView text);
  // What setPlainText leaves besides the content, and the kept text made
  // `text`; the box written whole after all where the bars would differ.
  PlainTextWrite Restore(const ui::ReplacementPlan& plan, TextView text, bool changed,
                         bool crlf_only);

  QPlainTextEdit& box_;
  ui::ReplacementLimits limits_;
  KeptText kept_;
  bool kept_valid_ = false;
  // Every line break in kept_ is CR LF.
  bool kept_crlf_only_ = false;
  bool writing_ = false;
  QMetaObject::Connection watch_;
};

}  // namespace lettrimo::qt
