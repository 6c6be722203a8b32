// Where a window opens: the described place is a request. The window keeps
// it where its whole frame fits the work area of the monitor it opens on;
// otherwise it moves the least distance that makes it fit, and where it is
// larger than the work area its top-left goes to the work area's.
#pragma once

namespace lettrimo::ui {

// Screen pixels; right and bottom are exclusive.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  friend constexpr bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// `window` (frame included) moved into `work`, its size unchanged.
ScreenRect PlaceInWorkArea(const ScreenRect& window, const ScreenRect& work);

}  // namespace lettrimo::ui
