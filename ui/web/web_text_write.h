// The program's writes into a textarea: only what changed goes into it,
// through setRangeText, so that the page lays out again only the lines that
// changed (a whole write of a megabyte makes it lay out all of it). It
// keeps what the box holds, in the handlers' form, until the user edits it.
#pragma once

#include "snippet/snippet.h"

namespace lettrimo::web {

class TextWriter {
 public:
  explicit TextWriter(int control) : control_(control) {}

  // The user changed the box: what was kept is read again when needed.
  void Edited() { known_ = false; }
  // What the box holds, line breaks as CR LF.
  const Text& Current();
  // Replaces the box's content with text (its line breaks as the textarea
  // keeps them) and leaves the box as a whole write of the value does: the
  // caret after the end. Tells whether the content changed.
  bool Write(TextView text);

 private:
  int control_;
  Text kept_;
  bool known_ = false;
};

}  // namespace lettrimo::web
