// Lines too long for the input box to wrap.
//
// Wine's word-wrapping EDIT lays a paragraph out line by line and measures
// the whole rest of the paragraph for each line it cuts, so a paragraph of n
// characters costs it about n squared: seconds at 80,000 characters, hours
// at ten million. An EDIT that does not wrap measures each paragraph once.
// While the input box's text holds a line longer than kLongLine, a box that
// does not wrap stands in for it (Win32Forms::SwapInputBox).
#pragma once

#include <windows.h>

#include <cstddef>

namespace lettrimo::win32 {

// Up to this many characters a line wraps between words, as always.
inline constexpr std::size_t kLongLine = 16 * 1024;

// Whether `text` holds a line (a run with no CR or LF) longer than kLongLine.
bool HasLongLine(const wchar_t* text, std::size_t length) noexcept;
// The same for the clipboard's text; false when it cannot be read.
bool ClipboardHasLongLine(HWND owner) noexcept;
// The same for a box's text.
bool BoxHasLongLine(HWND box) noexcept;

}  // namespace lettrimo::win32
