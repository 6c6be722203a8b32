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

#include "snippet/snippet.h"
#include "ui/long_lines.h"
#include "ui/win32/handles.h"

namespace lettrimo::win32 {

// Hands the clipboard's text (up to its first NUL, within its block) to
// `use(const wchar_t* text, std::size_t length)` while the clipboard is
// open; false where there is no text to read.
template <typename Use>
bool UseClipboardText(HWND owner, Use&& use) {
  ClipboardSession session;
  if (!session.Open(owner)) return false;
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return false;
  const GlobalLock locked(static_cast<HGLOBAL>(data));
  const auto* text = static_cast<const wchar_t*>(locked.data());
  if (text == nullptr) return false;
  const std::size_t room = ::GlobalSize(static_cast<HGLOBAL>(data)) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < room && text[length] != L'\0') ++length;
  use(text, length);
  return true;
}

// Whether `text` holds a line (a run with no CR or LF) longer than kLongLine.
bool HasLongLine(const wchar_t* text, std::size_t length) noexcept;
// The same for the clipboard's text; false when it cannot be read.
bool ClipboardHasLongLine(HWND owner) noexcept;
// The same for a box's text.
bool BoxHasLongLine(HWND box) noexcept;

}  // namespace lettrimo::win32
