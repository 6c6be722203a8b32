// Lines far longer than a box shows.
//
// Both toolkits lay a paragraph out whole whenever it changes, and Wine's
// EDIT also shapes it whole at each paint: a key typed in a line of ten
// million characters costs seconds. A box can instead show such a line in
// pieces, each but the last ended by a soft break of the runtime's own,
// which the runtime leaves out of everything it reads: a change then lays
// out one piece, and a paint shapes the few in view.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "snippet/snippet.h"

namespace lettrimo::ui {

// Up to this many characters a line is shown as it is.
inline constexpr std::size_t kLongLine = 16 * 1024;
// A longer line is shown in pieces of this many units.
inline constexpr std::size_t kPiece = 1024;

// Whether `text` holds a line (a run with no CR or LF) longer than kLongLine.
bool HasLongLine(TextView text) noexcept;

// `text` with `soft_break` after every kPiece units of each line longer than
// kLongLine (never inside a surrogate pair, never at a line's end).
Text InPieces(TextView text, TextView soft_break);
// What a box shows, without its soft breaks.
Text WithoutPieces(TextView shown, TextView soft_break);

// Offsets in what a box shows against offsets in its text.
class PieceMap {
 public:
  explicit PieceMap(std::size_t soft_break_length) : soft_(soft_break_length) {}
  void Reset(TextView shown, TextView soft_break);
  // Where each soft break starts in what is shown, in ascending order.
  void Reset(std::vector<std::size_t> breaks) { breaks_ = std::move(breaks); }
  // Inside a soft break: where it ends.
  std::size_t ToText(std::size_t shown) const noexcept;
  // At the end of a piece: before its soft break.
  std::size_t ToShown(std::size_t text) const noexcept;

 private:
  std::size_t soft_;
  std::vector<std::size_t> breaks_;
};

}  // namespace lettrimo::ui
