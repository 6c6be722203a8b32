// Where a multi-line EDIT may wrap a line, and where Ctrl+Left, Ctrl+Right
// and a double click stop: at the start of a word, a word being what lies
// between spaces and tabs.
//
// The system's own procedure (under Wine) runs Unicode line breaking over
// the box's whole text again after every change before it wraps a line, so
// that one keystroke in a 1 Mi message costs the wrapping input box about
// 25 ms; this one looks only at the line the box hands it.
//
// Wine's box wraps a line by asking WB_LEFT from a guess, the number of
// characters a line of the rest of the paragraph holds on average, and then
// stepping left until the line fits; it never steps right. Where the guess
// falls short of the last word that fits, the line wraps early, and since
// the guess depends on the length of the paragraph, so do the line starts:
// a 16 Ki line of words wrapped a word before its first 2,000 characters did
// (in Liberation Sans). A box set up by UseWordBreak answers such a guess
// with the last word start at which its line fits, measured as the box
// measures a line (shaped by Uniscribe, with the box's font), so that a line
// wraps after the last word that fits whatever follows it.
#pragma once

#include <windows.h>

namespace lettrimo::win32 {

// Makes `box`, a multi-line EDIT, wrap and step by words with the procedure
// below, and wrap each line after the last word that fits. For the boxes
// of one thread; a few dozen boxes at once at most (past that, a box gets
// the procedure alone).
void UseWordBreak(HWND box) noexcept;

// An EDITWORDBREAKPROCW for EM_SETWORDBREAKPROC. `text` holds `count`
// characters; `index` is a position in it.
//   WB_LEFT: the last word start before index, or 0.
//   WB_RIGHT: the first word start at or after index, or count.
//   WB_ISDELIMITER: whether the character at index is a space or a tab.
int CALLBACK WordBreak(LPWSTR text, int index, int count, int code) noexcept;

}  // namespace lettrimo::win32
