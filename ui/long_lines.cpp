/*
 * Cuts over-long lines into pieces, takes the soft breaks out again, and converts offsets between
 * the two forms. PieceMap keeps only where the breaks start, so it needs a Reset after each change
 * of the shown text. Its conversions rest on those starts ascending, at least one soft break
 * apart.
 */
#include "ui/long_lines.h"

#include <algorithm>

namespace lettrimo::ui {
namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool HasLongLine(TextView text) noexcept {
  std::size_t run = 0;
  for (const char16_t c : text) {
    if (IsBreak(c)) {
      run = 0;
    } else if (++run > kLongLine) {
      return true;
    }
  }
  return false;
}

Text InPieces(TextView text, TextView soft_break) {
  Text shown;
  // A cut piece holds at least kPiece units, so this bounds the soft breaks and one allocation is
  // enough.
  shown.reserve(text.size() + text.size() / kPiece * soft_break.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    if (end - at <= kLongLine) {
      shown.append(text.substr(at, end - at));
    } else {
      std::size_t piece = at;
      // A line of 16385 units gets 16 soft breaks, after 1024, 2048 and so on to 16384, and a last
      // piece of one unit.
      while (end - piece > kPiece) {
        std::size_t cut = piece + kPiece;
        if (IsLowSurrogate(text[cut])) ++cut;
        // The pair just kept whole ends the line: the rest goes out uncut below.
        if (cut >= end) break;
        shown.append(text.substr(piece, cut - piece));
        shown.append(soft_break);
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

Text WithoutPieces(TextView shown, TextView soft_break) {
  Text text;
  text.reserve(shown.size());
  std::size_t at = 0;
  for (std::size_t found; (found = shown.find(soft_break, at)) != TextView::npos;
       at = found + soft_break.size())
    text.append(shown.substr(at, found - at));
  text.append(shown.substr(at));
  return text;
}

void PieceMap::Reset(TextView shown, TextView soft_break) {
  breaks_.clear();
  for (std::size_t found = shown.find(soft_break); found != TextView::npos;
       found = shown.find(soft_break, found + soft_break.size()))
    breaks_.push_back(found);
}

std::size_t PieceMap::ToText(std::size_t shown) const noexcept {
  // The soft breaks that start before `shown`; one it falls inside counts
  // as ending there.
  const auto before = static_cast<std::size_t>(
      std::lower_bound(breaks_.begin(), breaks_.end(), shown) - breaks_.begin());
  std::size_t text = shown - before * soft_;
  // With soft_ 2 and breaks at 1024 and 2050, shown 1025 gives 1025 - 2 = 1023, which is raised to
  // 1024.
  if (before > 0 && shown < breaks_[before - 1] + soft_)
    text = breaks_[before - 1] - (before - 1) * soft_;
  return text;
}

std::size_t PieceMap::ToShown(std::size_t text) const noexcept {
  // The i-th soft break ends the text at breaks_[i] - i * soft_.
  std::size_t lo = 0, hi = breaks_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    // With those same breaks text 1024 stays 1024, before the soft break, and 1025 becomes 1027.
    if (breaks_[mid] - mid * soft_ < text)
      lo = mid + 1;
    else
      hi = mid;
  }
  return text + lo * soft_;
}

}  // namespace lettrimo::ui
