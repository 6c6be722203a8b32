#include "ui/win32/win32_long_lines.h"

#include <algorithm>
#include <new>
#include <string>

#include "ui/win32/handles.h"

namespace lettrimo::win32 {

bool HasLongLine(const wchar_t* text, std::size_t length) noexcept {
  std::size_t run = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      run = 0;
    } else if (++run > kLongLine) {
      return true;
    }
  }
  return false;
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

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool ShownWhole(TextView text) noexcept {
  for (std::size_t at = text.find(u'\r'); at != TextView::npos; at = text.find(u'\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != u'\n') return true;
  return false;
}

Text InPieces(TextView text) {
  Text shown;
  shown.reserve(text.size() + text.size() / kPiece * kSoftBreakLength);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    if (end - at <= kLongLine) {
      shown.append(text.substr(at, end - at));
    } else {
      std::size_t piece = at;
      while (end - piece > kPiece) {
        std::size_t cut = piece + kPiece;
        if (IsLowSurrogate(text[cut])) ++cut;
        if (cut >= end) break;
        shown.append(text.substr(piece, cut - piece));
        shown.append(kSoftBreak);
        piece = cut;
      }
      shown.append(text.substr(piece, end - piece));
    }
    std::size_t next = end;
    while (next < text.size() && IsBreak(text[next])) ++next;
    shown.append(text.substr(end, next - end));
    at = next;
  }
  return shown;
}

Text WithoutPieces(TextView shown) {
  Text text;
  text.reserve(shown.size());
  std::size_t at = 0;
  for (std::size_t found; (found = shown.find(kSoftBreak, at)) != TextView::npos;
       at = found + kSoftBreakLength)
    text.append(shown.substr(at, found - at));
  text.append(shown.substr(at));
  return text;
}

void PieceMap::Reset(TextView shown) {
  breaks_.clear();
  for (std::size_t found = shown.find(kSoftBreak); found != TextView::npos;
       found = shown.find(kSoftBreak, found + kSoftBreakLength))
    breaks_.push_back(found);
}

std::size_t PieceMap::ToText(std::size_t shown) const noexcept {
  // The soft breaks that start before `shown`; one it falls inside counts
  // as ending there.
  const auto before = static_cast<std::size_t>(
      std::lower_bound(breaks_.begin(), breaks_.end(), shown) - breaks_.begin());
  std::size_t text = shown - before * kSoftBreakLength;
  if (before > 0 && shown < breaks_[before - 1] + kSoftBreakLength)
    text = breaks_[before - 1] - (before - 1) * kSoftBreakLength;
  return text;
}

std::size_t PieceMap::ToShown(std::size_t text) const noexcept {
  // The i-th soft break ends the text at breaks_[i] - 3 i.
  std::size_t lo = 0, hi = breaks_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (breaks_[mid] - mid * kSoftBreakLength < text)
      lo = mid + 1;
    else
      hi = mid;
  }
  return text + lo * kSoftBreakLength;
}

}  // namespace lettrimo::win32
