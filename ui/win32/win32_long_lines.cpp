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

}  // namespace

bool ShownWhole(TextView text) noexcept {
  for (std::size_t at = text.find(u'\r'); at != TextView::npos; at = text.find(u'\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != u'\n') return true;
  return false;
}

Text InPieces(TextView text) { return ui::InPieces(text, kSoftBreak); }

Text WithoutPieces(TextView shown) { return ui::WithoutPieces(shown, kSoftBreak); }

PieceMap::PieceMap() : ui::PieceMap(kSoftBreakLength) {}

void PieceMap::Reset(TextView shown) { ui::PieceMap::Reset(shown, kSoftBreak); }

}  // namespace lettrimo::win32
