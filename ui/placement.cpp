#include "ui/placement.h"

namespace lettrimo::ui {
namespace {

// The start of a span of `size` that begins at `start`, moved into the span
// from `low` to `high` by the least distance; `low` when it cannot fit.
int PlaceSpan(int start, int size, int low, int high) {
  if (size >= high - low) return low;
  if (start < low) return low;
  if (start + size > high) return high - size;
  return start;
}

}  // namespace

ScreenRect PlaceInWorkArea(const ScreenRect& window, const ScreenRect& work) {
  const int left = PlaceSpan(window.left, window.width(), work.left, work.right);
  const int top = PlaceSpan(window.top, window.height(), work.top, work.bottom);
  return {left, top, left + window.width(), top + window.height()};
}

}  // namespace lettrimo::ui
