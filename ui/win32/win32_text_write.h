// Writing a multi-line EDIT's whole text by replacing only what changed, so
// that the box ends exactly as WM_SETTEXT of the new text would leave it
// (content, selection and caret, view, scroll bars, undo, modify flag and
// pixels) at a fraction of its cost: WM_SETTEXT lays out every line again.
#pragma once

#include <windows.h>

#include <span>

#include "snippet/snippet.h"
#include "ui/text_replacement.h"

namespace lettrimo::win32 {

// Locates what the box shows, applies `ranges` (planned from the box's
// current text to new_text) with the box hidden, then restores what
// WM_SETTEXT leaves and repaints only what differs: the phases of the Qt
// box's write too (ui/qt/qt_text_write.h), after TextBoxWriter's plan. False
// when the box does not end up holding new_text's length: the caller then
// writes the text whole.
bool ReplaceRanges(HWND edit, TextView new_text, std::span<const ui::Replacement> ranges);

// What the runtime knows of one box's text between its own writes, so that a
// write need not read the box back. Whoever owns the box calls Forget when
// its content changes by any other way (the user's edits report EN_CHANGE;
// WM_SETTEXT from elsewhere reports nothing).
class TextBoxWriter {
 public:
  // Makes text the box's whole content. *changed tells whether the content
  // differs from what the box held. False, with the system's last error,
  // when the box refused the text.
  bool Write(HWND box, const Text& text, bool* changed);
  void Forget() noexcept;

 private:
  bool FullWrite(HWND box, const Text& text);

  Text last_;  // the box's content, while known_
  bool known_ = false;
};

}  // namespace lettrimo::win32
