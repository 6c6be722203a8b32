#include "ui/long_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/text_replacement.h"

namespace lettrimo::ui {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether offset `at` falls between two units that go as one: a surrogate
// pair, or a CR LF.
bool SplitsUnit(TextView text, std::size_t at) {
  if (at == 0 || at >= text.size()) return false;
  return (IsHigh(text[at - 1]) && IsLow(text[at])) || (text[at - 1] == u'\r' && text[at] == u'\n');
}

// Scans of texts of millions of units, four units at a time as one 64-bit
// word: a lane that is zero sets its top bit in ZeroLanes (a word with a
// zero lane always shows one), and the four are then looked at one by one.
constexpr std::uint64_t kLanes = 0x0001000100010001u;
constexpr std::uint64_t kTops = 0x8000800080008000u;
std::uint64_t ZeroLanes(std::uint64_t v) { return (v - kLanes) & ~v & kTops; }
std::uint64_t Word(const char16_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
bool AnyLineBreak(std::uint64_t w) {
  return (ZeroLanes(w ^ (kLanes * u'\r')) | ZeroLanes(w ^ (kLanes * u'\n')) |
          ZeroLanes(w ^ (kLanes * 0x2029))) != 0;
}

// The first line break in text[from, to), or `to`.
std::size_t NextLineBreak(TextView text, std::size_t from, std::size_t to) {
  std::size_t i = from;
  while (i + 4 <= to && !AnyLineBreak(Word(text.data() + i))) i += 4;
  while (i < to && !IsLineBreak(text[i])) ++i;
  return i;
}

// Where the line holding `at` starts: after the last line break before it.
std::size_t LineStart(TextView text, std::size_t at) {
  std::size_t i = at;
  while (i >= 4 && !AnyLineBreak(Word(text.data() + i - 4))) i -= 4;
  while (i > 0 && !IsLineBreak(text[i - 1])) --i;
  return i;
}

// The first `unit` in text from `from`, or npos.
std::size_t FindUnit(TextView text, char16_t unit, std::size_t from) {
  const std::uint64_t pattern = kLanes * unit;
  std::size_t i = from;
  while (i + 4 <= text.size() && ZeroLanes(Word(text.data() + i) ^ pattern) == 0) i += 4;
  for (; i < text.size(); ++i)
    if (text[i] == unit) return i;
  return TextView::npos;
}

// The first `what` in text from `from`, or npos.
std::size_t FindRun(TextView text, TextView what, std::size_t from) {
  for (std::size_t at = FindUnit(text, what[0], from); at != TextView::npos;
       at = FindUnit(text, what[0], at + 1))
    if (text.substr(at, what.size()) == what) return at;
  return TextView::npos;
}

bool ConfusableAt(TextView text, std::size_t at, TextView soft_break) {
  if (text[at] != soft_break[0]) return false;
  return !(text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n');
}

// Appends to `cuts` the cuts of text[from, to), a run with no cut in it, in
// pieces of kPiece: the last piece holds the rest, up to kPiece.
void CutRun(TextView text, std::size_t from, std::size_t to, std::vector<std::size_t>& cuts) {
  std::size_t piece = from;
  while (to - piece > kPiece) {
    std::size_t cut = piece + kPiece;
    if (IsLow(text[cut]) && IsHigh(text[cut - 1])) ++cut;
    if (cut >= to) break;
    cuts.push_back(cut);
    piece = cut;
  }
}

enum class Kind { Space, Break, Punctuation, Word };

Kind KindOf(char16_t c) {
  if (c == u' ' || c == u'\t') return Kind::Space;
  if (IsLineBreak(c)) return Kind::Break;
  if (c < 0x80 && !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                    (c >= u'A' && c <= u'Z') || c == u'_'))
    return Kind::Punctuation;
  return Kind::Word;
}

// Where a word delete from `at` ends: the rest of the word (or run of
// punctuation) and the spaces after it; a line break alone.
std::size_t WordEnd(TextView text, std::size_t at) {
  if (at >= text.size()) return at;
  if (IsLineBreak(text[at])) return at + (SplitsUnit(text, at + 1) ? 2 : 1);
  std::size_t p = at;
  const Kind kind = KindOf(text[p]);
  if (kind != Kind::Space)
    while (p < text.size() && KindOf(text[p]) == kind) ++p;
  while (p < text.size() && KindOf(text[p]) == Kind::Space) ++p;
  return p;
}

// Where a word delete back from `at` starts: the spaces before it and the
// word (or run of punctuation) before them; a line break alone.
std::size_t WordStart(TextView text, std::size_t at) {
  if (at == 0) return 0;
  if (IsLineBreak(text[at - 1])) return at - (SplitsUnit(text, at - 1) ? 2 : 1);
  std::size_t p = at;
  while (p > 0 && KindOf(text[p - 1]) == Kind::Space) --p;
  if (p > 0 && !IsLineBreak(text[p - 1])) {
    const Kind kind = KindOf(text[p - 1]);
    while (p > 0 && KindOf(text[p - 1]) == kind) --p;
  }
  return p;
}

}  // namespace

bool IsLineBreak(char16_t c) noexcept { return c == u'\r' || c == u'\n' || c == 0x2029; }

bool HasLongLine(TextView text) noexcept {
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t end = NextLineBreak(text, line, text.size());
    if (end - line > kLongLine) return true;
    line = end + 1;
  }
  return false;
}

bool Confusable(TextView text, TextView soft_break) noexcept {
  for (std::size_t at = FindUnit(text, soft_break[0], 0); at != TextView::npos;
       at = FindUnit(text, soft_break[0], at + 1))
    if (ConfusableAt(text, at, soft_break)) return true;
  return false;
}

Text InPieces(TextView text, TextView soft_break) {
  Text shown;
  shown.reserve(text.size() + text.size() / kPiece * soft_break.size());
  std::vector<std::size_t> cuts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = NextLineBreak(text, at, text.size());
    cuts.clear();
    if (end - at > kLongLine) CutRun(text, at, end, cuts);
    std::size_t piece = at;
    for (const std::size_t cut : cuts) {
      shown.append(text.substr(piece, cut - piece));
      shown.append(soft_break);
      piece = cut;
    }
    shown.append(text.substr(piece, end - piece));
    std::size_t next = end;
    while (next < text.size() && IsLineBreak(text[next])) ++next;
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

ShownEdit Difference(TextView before, TextView after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  return ShownEdit{head, before.size() - head - tail,
                   Text(after.substr(head, after.size() - head - tail))};
}

PiecedText::PiecedText(TextView soft_break) : soft_(soft_break) {}

void PiecedText::Assign(TextView text) {
  text_.assign(text);
  cuts_.clear();
  if (!Confusable(text_, soft_)) Recut(0, text_.size());
  shown_ = Build(0, text_.size());
}

bool PiecedText::Write(TextView text) {
  if (!MayShowInPieces(text, soft_)) return false;
  const ReplacementPlan plan = PlanReplacements(text_, text);
  if (plan.full_write) {
    // As Assign, the text known to be one that may be cut.
    text_.assign(text);
    cuts_.clear();
    Recut(0, text_.size());
    shown_ = Build(0, text_.size());
    return true;
  }
  // Last one first, so that each range's offsets in the old text hold. A
  // cut where a range that removes starts goes with what it removes; one
  // where it ends, or where a range only inserts, stays after it.
  for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r) {
    std::vector<std::size_t> cuts;
    cuts.reserve(cuts_.size());
    for (const std::size_t c : cuts_) {
      if (c < r->at)
        cuts.push_back(c);
      else if (r->removed == 0 || c >= r->at + r->removed)
        cuts.push_back(c + r->inserted - r->removed);
    }
    cuts_ = std::move(cuts);
  }
  text_.assign(text);
  for (const Replacement& r : plan.ranges) Recut(r.from, r.from + r.inserted);
  shown_ = Build(0, text_.size());
  return true;
}

PiecedText::EditResult PiecedText::Edit(std::size_t at, std::size_t removed, TextView inserted,
                                        EditSource source) {
  const std::size_t length = soft_.size();
  at = std::min(at, shown_.size());
  removed = std::min(removed, shown_.size() - at);
  const std::size_t end = at + removed;
  shown_.replace(at, removed, inserted);
  EditResult result;

  if (source == EditSource::History) {
    // What undo or redo brings back the box showed before, when its text
    // could not be confused with a soft break: every one it holds is ours.
    text_.clear();
    text_.reserve(shown_.size());
    cuts_.clear();
    std::size_t from = 0;
    for (std::size_t found; (found = FindRun(shown_, soft_, from)) != Text::npos;
         from = found + length) {
      text_.append(TextView(shown_).substr(from, found - from));
      cuts_.push_back(text_.size());
    }
    text_.append(TextView(shown_).substr(from));
    if (Confusable(text_, soft_)) {
      cuts_.clear();
      shown_ = text_;
      result.whole = true;
      return result;
    }
    // Where the cuts stay as they were found, the box shows what they make.
    const std::vector<std::size_t> found = cuts_;
    Recut(0, text_.size());
    if (cuts_ == found) return result;
    Text shown = Build(0, text_.size());
    if (shown != shown_) {
      result.fix = Difference(shown_, shown);
      shown_ = std::move(shown);
    }
    return result;
  }

  // The soft breaks that end after `at` and start before `end` go, also one
  // only partly inside: it was never text, and what is left of it goes too.
  // An insertion strictly inside one breaks it as well.
  const std::size_t count = cuts_.size();
  const std::size_t first =
      FirstBreakNotBefore([&](std::size_t start) { return start + length <= at; });
  const std::size_t last = FirstBreakNotBefore(
      [&](std::size_t start) { return start < end || (removed == 0 && start < at); });
  const std::size_t text_from =
      first < count && BreakAt(first) < at ? cuts_[first] : at - first * length;
  std::size_t text_to =
      last > 0 && BreakAt(last - 1) + length > end ? cuts_[last - 1] : end - last * length;
  text_to = std::max(text_to, text_from);

  text_.replace(text_from, text_to - text_from, inserted);
  const std::size_t inserted_end = text_from + inserted.size();
  cuts_.erase(cuts_.begin() + static_cast<std::ptrdiff_t>(first),
              cuts_.begin() + static_cast<std::ptrdiff_t>(last));
  for (std::size_t i = first; i < cuts_.size(); ++i)
    cuts_[i] = cuts_[i] - (text_to - text_from) + inserted.size();

  // Only units near the edit can have become confusable.
  const std::size_t near_to = std::min(text_.size(), inserted_end + 1);
  for (std::size_t p = text_from > 0 ? text_from - 1 : 0; p < near_to; ++p) {
    if (ConfusableAt(text_, p, soft_)) {
      cuts_.clear();
      shown_ = text_;
      result.whole = true;
      return result;
    }
  }

  // The lines the edit touched, cut as their lengths want: where they start
  // and end in what the box shows now, what they should show instead. An
  // edit that touched no soft break, where no cut moves, leaves the box
  // showing what the model has.
  const std::vector<std::size_t> kept = first == last ? cuts_ : std::vector<std::size_t>();
  const Range lines = Recut(text_from, inserted_end);
  if (first == last && cuts_ == kept) return result;
  const auto below = static_cast<std::size_t>(
      std::lower_bound(cuts_.begin(), cuts_.end(), lines.from) - cuts_.begin());
  const auto above = static_cast<std::size_t>(
      cuts_.end() - std::upper_bound(cuts_.begin(), cuts_.end(), lines.to));
  const std::size_t shown_from = lines.from + below * length;
  const std::size_t tail = text_.size() - lines.to + above * length;
  std::size_t region_from = 0, region_to = shown_.size();
  Text wanted;
  if (tail <= shown_.size() && shown_from <= at && at + inserted.size() + tail <= shown_.size()) {
    region_from = shown_from;
    region_to = shown_.size() - tail;
    wanted = Build(lines.from, lines.to);
  } else {
    wanted = Build(0, text_.size());  // not where it should be: the whole text instead
  }
  const TextView shown_region = TextView(shown_).substr(region_from, region_to - region_from);
  if (shown_region != wanted) {
    ShownEdit fix = Difference(shown_region, wanted);
    fix.at += region_from;
    shown_.replace(fix.at, fix.removed, fix.inserted);
    result.fix = std::move(fix);
  }
  return result;
}

std::optional<Range> PiecedText::KeyRange(DeleteKey key, std::size_t caret) const {
  const std::size_t length = soft_.size();
  const bool back = key == DeleteKey::Backspace || key == DeleteKey::WordBackspace;
  // The soft break the caret stands after (back) or before; inside one, it
  // counts as at its edge on that side.
  const std::size_t lo = FirstBreakNotBefore(
      [&](std::size_t start) { return back ? start + length < caret : start + length <= caret; });
  if (lo == cuts_.size() || (back ? BreakAt(lo) >= caret : BreakAt(lo) > caret))
    return std::nullopt;
  const std::size_t at = cuts_[lo];
  const auto after_cuts = [&](std::size_t t) {
    return t + length * static_cast<std::size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), t) -
                                                 cuts_.begin());
  };
  switch (key) {
    case DeleteKey::Backspace: {
      if (at == 0) return Range{caret, caret};
      const std::size_t from = at - (at >= 2 && SplitsUnit(text_, at - 1) ? 2 : 1);
      return Range{after_cuts(from), ToShown(at)};
    }
    case DeleteKey::WordBackspace: return Range{after_cuts(WordStart(text_, at)), ToShown(at)};
    case DeleteKey::Delete: {
      if (at == text_.size()) return Range{caret, caret};
      const std::size_t to = at + (SplitsUnit(text_, at + 1) ? 2 : 1);
      return Range{after_cuts(at), ToShown(to)};
    }
    case DeleteKey::WordDelete: return Range{after_cuts(at), ToShown(WordEnd(text_, at))};
  }
  return std::nullopt;
}

std::size_t PiecedText::ToText(std::size_t shown) const noexcept {
  const std::size_t length = soft_.size();
  const std::size_t lo = FirstBreakNotBefore([&](std::size_t start) { return start < shown; });
  if (lo > 0 && shown < BreakAt(lo - 1) + length) return cuts_[lo - 1];
  return shown - lo * length;
}

std::size_t PiecedText::ToShown(std::size_t text) const noexcept {
  return text + soft_.size() *
                    static_cast<std::size_t>(std::lower_bound(cuts_.begin(), cuts_.end(), text) -
                                             cuts_.begin());
}

bool PiecedText::InsideSoftBreak(std::size_t shown) const noexcept {
  const std::size_t length = soft_.size();
  const std::size_t lo =
      FirstBreakNotBefore([&](std::size_t start) { return start + length <= shown; });
  return lo < cuts_.size() && BreakAt(lo) < shown;
}

Text PiecedText::TextOf(Range shown) const {
  const std::size_t from = ToText(shown.from);
  const std::size_t to = std::max(ToText(shown.to), from);
  return text_.substr(from, to - from);
}

Text PiecedText::Build(std::size_t from, std::size_t to) const {
  auto cut = std::lower_bound(cuts_.begin(), cuts_.end(), from);
  const auto end = std::upper_bound(cut, cuts_.end(), to);
  Text shown;
  shown.reserve(to - from + static_cast<std::size_t>(end - cut) * soft_.size());
  std::size_t at = from;
  for (; cut != end; ++cut) {
    shown.append(TextView(text_).substr(at, *cut - at));
    shown.append(soft_);
    at = *cut;
  }
  shown.append(TextView(text_).substr(at, to - at));
  return shown;
}

Range PiecedText::Recut(std::size_t from, std::size_t to) {
  const TextView text(text_);
  const std::size_t lines_from = LineStart(text, std::min(from, text.size()));
  const std::size_t lines_to =
      NextLineBreak(text, std::min(std::max(to, lines_from), text.size()), text.size());

  std::vector<std::size_t> cuts;
  std::size_t line = lines_from;
  while (true) {
    const std::size_t line_end = NextLineBreak(text, line, lines_to);
    if (line_end - line > kLongLine) {
      // The cuts that still stand inside the line stay; a piece grown too
      // long is cut again.
      const auto first = std::upper_bound(cuts_.begin(), cuts_.end(), line);
      const auto last = std::lower_bound(first, cuts_.end(), line_end);
      std::size_t piece = line;
      for (auto c = first; c != last; ++c) {
        if (IsHigh(text[*c - 1]) && IsLow(text[*c])) continue;  // never inside a pair
        if (*c - piece > kLongPiece) CutRun(text, piece, *c, cuts);
        cuts.push_back(*c);
        piece = *c;
      }
      if (line_end - piece > kLongPiece) CutRun(text, piece, line_end, cuts);
    }
    if (line_end >= lines_to) break;
    line = line_end + 1;
  }
  const auto first = std::lower_bound(cuts_.begin(), cuts_.end(), lines_from);
  const auto last = std::upper_bound(first, cuts_.end(), lines_to);
  const auto at = cuts_.erase(first, last);
  cuts_.insert(at, cuts.begin(), cuts.end());
  return Range{lines_from, lines_to};
}

}  // namespace lettrimo::ui
