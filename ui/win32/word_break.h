// Where a multi-line EDIT may wrap a line, and where Ctrl+Left, Ctrl+Right
// and a double click stop: at the start of a word, a word being what lies
// between spaces and tabs.
//
// The system's own procedure (under Wine) runs Unicode line breaking over
// the box's whole text again after every change before it wraps a line, so
// that one keystroke in a 1 Mi message costs the wrapping input box about
// 25 ms; this one looks only at the line the box hands it.
#pragma once

#include <windows.h>

namespace lettrimo::win32 {

// An EDITWORDBREAKPROCW for EM_SETWORDBREAKPROC. `text` holds `count`
// characters; `index` is a position in it.
//   WB_LEFT: the last word start before index, or 0.
//   WB_RIGHT: the first word start at or after index, or count.
//   WB_ISDELIMITER: whether the character at index is a space or a tab.
int CALLBACK WordBreak(LPWSTR text, int index, int count, int code) noexcept;

}  // namespace lettrimo::win32
