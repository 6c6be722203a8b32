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
#include <optional>
#include <vector>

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

// Up to this many characters a line wraps between words, as always.
using ui::kLongLine;

// Whether `text` holds a line (a run with no CR or LF) longer than kLongLine.
bool HasLongLine(const wchar_t* text, std::size_t length) noexcept;
// The same for the clipboard's text; false when it cannot be read.
bool ClipboardHasLongLine(HWND owner) noexcept;
// The same for a box's text.
bool BoxHasLongLine(HWND box) noexcept;

// Even an EDIT that does not wrap shapes a line whole each time it lays it
// out and at each paint: a key typed in a line of ten million characters
// took 13.6 s. A box therefore shows a line longer than kLongLine in pieces
// of kPiece characters, each but the last ended by a soft break (CR CR LF),
// which the EDIT shows as a line break and steps over as one; the runtime
// leaves the soft breaks out of everything it reads.
using ui::kPiece;

// Whether `text` is shown as it is, never in pieces: it holds a CR CR LF of
// its own, or a lone CR, which a line break typed after it (or the removal
// of what stands between) would turn into one.
bool ShownWhole(TextView text) noexcept;
// `text` with a soft break after every kPiece units of each line longer than
// kLongLine (never inside a surrogate pair).
Text InPieces(TextView text);
// What a box shows, without its soft breaks.
Text WithoutPieces(TextView shown);

// What Backspace (`back`) or Delete removes from `shown` with the caret at
// `caret` next to a soft break: the text's character beyond it (a surrogate
// pair or a CR LF as one), where the box's own key would remove only the
// soft break. Empty where there is no such character; nullopt where the
// caret stands at no soft break and the key is the box's own.
struct ShownRange {
  std::size_t from;
  std::size_t to;
};
std::optional<ShownRange> BeyondSoftBreak(TextView shown, std::size_t caret, bool back) noexcept;

// Offsets in what the box shows against offsets in its text.
class PieceMap : public ui::PieceMap {
 public:
  PieceMap();
  void Reset(TextView shown);
};

}  // namespace lettrimo::win32
