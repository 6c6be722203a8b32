// Lines far longer than a box shows.
//
// Both toolkits lay a paragraph out whole whenever it changes, and Wine's
// EDIT also shapes it whole at each paint: a key typed in a line of ten
// million characters costs seconds. A box can instead show such a line in
// pieces, each but the last ended by a soft break of the runtime's own (a
// value the runtime gives: CR CR LF in a Win32 EDIT, a word joiner and a
// paragraph break in a Qt document): a change then lays out one piece, and
// a paint shapes the few in view.
//
// PiecedText is the one model of such a box. It holds the text exactly and
// where the soft breaks stand, and it never tells the two apart by looking
// at characters: what the user types or pastes is text, whatever it holds.
// Each runtime's box adapter feeds it every change the box made by itself
// (keys, menus, drops, input methods, undo) and applies the few fixes it
// answers with; the runtime reads text, caret and selection through it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "snippet/snippet.h"

namespace lettrimo::ui {

// Up to this many characters a line is shown as it is.
inline constexpr std::size_t kLongLine = 16 * 1024;
// A longer line is cut into pieces of this many units...
inline constexpr std::size_t kPiece = 1024;
// ...and a piece that edits have grown past this is cut again.
inline constexpr std::size_t kLongPiece = 2 * kPiece;

// CR, LF, and the paragraph separator, as which a Qt document holds a break.
bool IsLineBreak(char16_t c) noexcept;
// Whether `text` holds a line (a run with no line break) longer than kLongLine.
bool HasLongLine(TextView text) noexcept;
// Whether `text` holds what a soft break could be confused with, once a
// line break is typed after it or what stands between is removed: the soft
// break's first unit anywhere but as the CR of a CR LF. Such a text is
// shown whole: the box's own copy and a screen reader then never see a soft
// break that is the user's text.
bool Confusable(TextView text, TextView soft_break) noexcept;
inline bool MayShowInPieces(TextView text, TextView soft_break) noexcept {
  return HasLongLine(text) && !Confusable(text, soft_break);
}

// `text` with `soft_break` after every kPiece units of each line longer than
// kLongLine (never inside a surrogate pair, never at a line's end).
Text InPieces(TextView text, TextView soft_break);

// What a box shows, without its soft breaks.
Text WithoutPieces(TextView shown, TextView soft_break);

// [from, to) of what a box shows, or of its text.
struct Range {
  std::size_t from = 0;
  std::size_t to = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// Replace [at, at + removed) of what a box shows with `inserted`.
struct ShownEdit {
  std::size_t at = 0;
  std::size_t removed = 0;
  Text inserted;
  friend bool operator==(const ShownEdit&, const ShownEdit&) = default;
};
// The one replacement that turns `before` into `after`: their common start
// and end left out.
ShownEdit Difference(TextView before, TextView after);

// Who made a change the box made by itself: the user, whose every unit
// inserted is text; or the box's undo and redo, which bring back what the
// box showed before, soft breaks included.
enum class EditSource { User, History };

// The keys that remove a character or a word next to the caret.
enum class DeleteKey { Backspace, Delete, WordBackspace, WordDelete };

class PiecedText {
 public:
  explicit PiecedText(TextView soft_break);

  // Cuts `text` afresh. The caller has checked MayShowInPieces, or accepts
  // a text shown whole (no cuts) where it may not.
  void Assign(TextView text);
  // The box shows `text` now, written by the runtime: the pieces of what is
  // unchanged stay where they are, so that a key typed in a long line
  // changes one piece of the snippet, not every piece after it. False where
  // `text` may not be shown in pieces (then nothing changed).
  bool Write(TextView text);

  struct EditResult {
    // What the box must then change in what it shows, where it differs from
    // the model: what is left of a soft break the edit broke, a long run the
    // edit brought cut into pieces, the pieces of a line no longer long.
    std::optional<ShownEdit> fix;
    // The text may no longer be shown in pieces: the box shows text() whole
    // from now on, and the model is of no more use.
    bool whole = false;
  };
  // The box replaced [at, at + removed) of what it showed with `inserted`.
  EditResult Edit(std::size_t at, std::size_t removed, TextView inserted, EditSource source);

  // What `key` removes, as a range of what the box shows, where the caret
  // (no selection) stands at a soft break and the box's own key would
  // remove only the soft break or a part of it: the text's character or
  // word beyond it (a surrogate pair and a CR LF as one), past any pieces
  // left empty. Empty where there is nothing beyond. nullopt where the caret
  // stands at no soft break and the box's own key serves.
  std::optional<Range> KeyRange(DeleteKey key, std::size_t caret) const;

  const Text& shown() const noexcept { return shown_; }
  const Text& text() const noexcept { return text_; }
  // The text offsets the soft breaks stand at, ascending (equal ones: empty
  // pieces).
  const std::vector<std::size_t>& cuts() const noexcept { return cuts_; }
  TextView soft_break() const noexcept { return soft_; }
  bool in_pieces() const noexcept { return !cuts_.empty(); }

  // The text offset of a shown offset; inside a soft break, where it stands.
  std::size_t ToText(std::size_t shown) const noexcept;
  // The shown offset of a text offset; at a soft break, before it.
  std::size_t ToShown(std::size_t text) const noexcept;
  // Whether a shown offset falls strictly inside a soft break, where a
  // caret must never stand.
  bool InsideSoftBreak(std::size_t shown) const noexcept;
  // The text of a shown range.
  Text TextOf(Range shown) const;

 private:
  std::size_t BreakAt(std::size_t i) const noexcept { return cuts_[i] + i * soft_.size(); }
  // The first soft break for which `before(its start)` no longer holds:
  // the starts ascend, so a binary search.
  template <typename Before>
  std::size_t FirstBreakNotBefore(Before before) const noexcept {
    std::size_t lo = 0, hi = cuts_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (before(BreakAt(mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  // The shown form of text[from, to) with the cuts that fall inside it.
  Text Build(std::size_t from, std::size_t to) const;
  // Cuts every line that [from, to] of the text touches as its length
  // wants; returns the text range of the lines it looked at.
  Range Recut(std::size_t from, std::size_t to);

  Text soft_;
  Text text_;
  Text shown_;
  std::vector<std::size_t> cuts_;
};

}  // namespace lettrimo::ui
