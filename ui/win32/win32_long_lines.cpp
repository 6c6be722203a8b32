/*
 * Finds lines too long for an EDIT to lay out quickly, and turns a text into the form a box shows
 * and back. Cutting, joining and offset mapping are left to the ui functions, which are handed CR
 * CR LF as the break. ShownWhole matters before InPieces: a CR CR LF of the text's own would be
 * taken out along with the soft breaks.
 */
#include "ui/win32/win32_long_lines.h"

#include <new>
#include <string>

#include "ui/win32/handles.h"

namespace lettrimo::win32 {

bool HasLongLine(const wchar_t* text, std::size_t length) noexcept {
  return ui::HasLongLine(TextView(reinterpret_cast<const char16_t*>(text), length));
}

bool ClipboardHasLongLine(HWND owner) noexcept {
  bool long_line = false;
  UseClipboardText(owner, [&](const wchar_t* text, std::size_t length) {
    long_line = HasLongLine(text, length);
  });
  return long_line;
}

bool BoxHasLongLine(HWND box) noexcept {
  const int length = ::GetWindowTextLengthW(box);
  // No line is longer than the whole text, so a short box is answered without copying it.
  if (length <= static_cast<int>(kLongLine)) return false;
  try {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(box, text.data(), length + 1);
    return HasLongLine(text.data(), static_cast<std::size_t>(got));
  } catch (const std::bad_alloc&) {
    return true;  // where it cannot be looked at, the box stays as it is
  }
}

namespace {

constexpr char16_t kSoftBreak[] = u"\r\r\n";
constexpr std::size_t kSoftBreakLength = 3;

// Fewer than three units left compare unequal. `at` may equal the size but not pass it: compare
// would throw, which ends the process in a noexcept function.
bool SoftBreakAt(TextView shown, std::size_t at) noexcept {
  return shown.compare(at, kSoftBreakLength, kSoftBreak) == 0;
}

bool High(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool ShownWhole(TextView text) noexcept {
  for (std::size_t at = text.find(u'\r'); at != TextView::npos; at = text.find(u'\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != u'\n') return true;
  return false;
}

Text InPieces(TextView text) { return ui::InPieces(text, kSoftBreak); }

Text WithoutPieces(TextView shown) { return ui::WithoutPieces(shown, kSoftBreak); }

std::optional<ShownRange> BeyondSoftBreak(TextView shown, std::size_t caret, bool back) noexcept {
  if (caret > shown.size()) return std::nullopt;
  if (back) {
    if (caret < kSoftBreakLength || !SoftBreakAt(shown, caret - kSoftBreakLength))
      return std::nullopt;
    // Past the soft breaks of any pieces left empty.
    std::size_t end = caret - kSoftBreakLength;
    while (end >= kSoftBreakLength && SoftBreakAt(shown, end - kSoftBreakLength))
      end -= kSoftBreakLength;
    // For "ab", a soft break and "cd" with the caret at 5, end is 2 and the range {1, 2}, the b.
    // An end of 0 gives an empty range, not nullopt: the caret is at a soft break with nothing
    // before it.
    std::size_t length = end == 0 ? 0 : 1;
    if (end >= 2 && ((shown[end - 2] == u'\r' && shown[end - 1] == u'\n') ||
                     (High(shown[end - 2]) && Low(shown[end - 1]))))
      length = 2;
    return ShownRange{end - length, end};
  }
  if (!SoftBreakAt(shown, caret)) return std::nullopt;
  // Stays within the text, since a match means that three units were there.
  std::size_t from = caret + kSoftBreakLength;
  while (SoftBreakAt(shown, from)) from += kSoftBreakLength;
  std::size_t length = from == shown.size() ? 0 : 1;
  if (from + 1 < shown.size() && ((shown[from] == u'\r' && shown[from + 1] == u'\n') ||
                                  (High(shown[from]) && Low(shown[from + 1]))))
    length = 2;
  return ShownRange{from, from + length};
}

PieceMap::PieceMap() : ui::PieceMap(kSoftBreakLength) {}

void PieceMap::Reset(TextView shown) { ui::PieceMap::Reset(shown, kSoftBreak); }

}  // namespace lettrimo::win32
