#include "ui/win32/edit_replace.h"

#include <algorithm>
#include <new>

#include "ui/win32/handles.h"

namespace lettrimo::win32 {
namespace {

// Range, page and position: what SetScrollInfo sets and the EDIT keeps.
constexpr UINT kBarFields = SIF_RANGE | SIF_PAGE | SIF_POS;

struct Bar {
  int which;
  DWORD style_flag;
  bool present = false;
  SCROLLINFO before{sizeof(SCROLLINFO), kBarFields, 0, 0, 0, 0, 0};
  SCROLLINFO after{sizeof(SCROLLINFO), kBarFields, 0, 0, 0, 0, 0};

  bool Changed() const {
    return present && (before.nMin != after.nMin || before.nMax != after.nMax ||
                       before.nPage != after.nPage || before.nPos != after.nPos);
  }
  // The EDIT keeps its bars shown and disables one it does not need; so
  // must this, or SetScrollInfo would hide the bar and resize the client.
  void Set(HWND edit, SCROLLINFO info, BOOL redraw) const {
    info.fMask = kBarFields | SIF_DISABLENOSCROLL;
    ::SetScrollInfo(edit, which, &info, redraw);
  }
};

LRESULT Send(HWND edit, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return ::SendMessageW(edit, message, wparam, lparam);
}

// The top of a line in client coordinates, or -1 where the box gives none
// (a line that starts at the very end of the text).
int LineTop(HWND edit, LRESULT line) {
  const LRESULT index = Send(edit, EM_LINEINDEX, static_cast<WPARAM>(line));
  if (index < 0) return -1;
  const LRESULT pos = Send(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index));
  if (pos == -1) return -1;
  return static_cast<short>(HIWORD(pos));
}

void Invalidate(HWND edit, const RECT& client, int top, int bottom) {
  const RECT rect{client.left, std::max<int>(top, client.top), client.right,
                  std::min<int>(bottom, client.bottom)};
  if (rect.top < rect.bottom) ::InvalidateRect(edit, &rect, TRUE);
}

}  // namespace

bool ReplaceRanges(HWND edit, TextView new_text, std::span<const ui::Replacement> ranges) {
  const LONG style = ::GetWindowLongW(edit, GWL_STYLE);
  const bool visible = (style & WS_VISIBLE) != 0;
  Bar bars[] = {{SB_HORZ, WS_HSCROLL}, {SB_VERT, WS_VSCROLL}};
  for (Bar& bar : bars)
    bar.present = (style & bar.style_flag) && ::GetScrollInfo(edit, bar.which, &bar.before);

  // A full write leaves the view at the top left with nothing selected.
  // Where it was elsewhere, or a selection was shown, all of it is redrawn;
  // otherwise only the lines that change.
  DWORD sel_start = 0, sel_end = 0;
  Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start), reinterpret_cast<LPARAM>(&sel_end));
  bool view_moved = sel_start != sel_end || Send(edit, EM_GETFIRSTVISIBLELINE) != 0;
  if (!view_moved && ::GetWindowTextLengthW(edit) > 0) {
    RECT format{};
    Send(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const LRESULT pos = Send(edit, EM_POSFROMCHAR, 0);
    view_moved = pos == -1 || static_cast<short>(LOWORD(pos)) != format.left;
  }
  const LRESULT lines_before = Send(edit, EM_GETLINECOUNT);

  // Anything already waiting to be painted stays so.
  const UniqueHandle<HRGN, DeleteGdiObject> pending(::CreateRectRgn(0, 0, 0, 0));
  const int pending_kind = pending ? ::GetUpdateRgn(edit, pending.get(), FALSE) : NULLREGION;

  // Every piece fits this buffer: nothing is allocated while the box is hidden.
  std::size_t longest = 0;
  for (const ui::Replacement& r : ranges) longest = std::max(longest, r.inserted);
  Text piece;
  piece.reserve(longest);

  // Hidden, the box neither paints nor redraws its bars while each
  // replacement scrolls the caret to it and back.
  // First one first, each at its place in the new text (the earlier ones
  // applied): every replacement makes the box measure its lines afresh, so
  // the last one applied should be the one in the longest line, which in a
  // snippet is the message, after the count.
  if (visible) ::SetWindowLongW(edit, GWL_STYLE, style & ~WS_VISIBLE);
  for (const ui::Replacement& r : ranges) {
    piece.assign(new_text.substr(r.from, r.inserted));
    Send(edit, EM_SETSEL, r.from, r.from + r.removed);
    Send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
  }
  // What WM_SETTEXT leaves: the caret at the start in view, no undo, not modified.
  Send(edit, EM_SETSEL, 0, 0);
  Send(edit, EM_SCROLLCARET);
  Send(edit, EM_EMPTYUNDOBUFFER);
  Send(edit, EM_SETMODIFY, FALSE);
  for (Bar& bar : bars)
    if (bar.present) ::GetScrollInfo(edit, bar.which, &bar.after);

  if (visible) {
    // A changed bar goes back to its old state unseen, so that setting the
    // new one once shown redraws that bar alone.
    for (const Bar& bar : bars)
      if (bar.Changed()) bar.Set(edit, bar.before, FALSE);
    ::SetWindowLongW(edit, GWL_STYLE, style);
    // Showing the box again by its style queues a repaint of all of it and
    // its frame, which the lines below make unneeded.
    ::RedrawWindow(edit, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOERASE);
    if (pending_kind != NULLREGION && pending_kind != ERROR)
      ::InvalidateRgn(edit, pending.get(), TRUE);
    for (const Bar& bar : bars)
      if (bar.Changed()) bar.Set(edit, bar.after, TRUE);

    RECT client{};
    ::GetClientRect(edit, &client);
    if (view_moved) {
      ::InvalidateRect(edit, nullptr, TRUE);
    } else {
      // A line added or removed moves every line below it.
      const bool lines_moved = Send(edit, EM_GETLINECOUNT) != lines_before;
      const LRESULT line_count = Send(edit, EM_GETLINECOUNT);
      // Past the last character in view nothing is seen; finding a line far
      // down costs the box a walk through all lines before it.
      // The view is at the top: the lines in it follow from the line height,
      // which the starts of the first two lines give without measuring any
      // line (EM_CHARFROMPOS would measure a long one).
      const int top0 = LineTop(edit, 0);
      const int top1 = line_count > 1 ? LineTop(edit, 1) : -1;
      const LRESULT after_view =
          top0 >= 0 && top1 > top0
              ? Send(edit, EM_LINEINDEX,
                     static_cast<WPARAM>((client.bottom - top0) / (top1 - top0) + 1))
              : -1;
      for (const ui::Replacement& r : ranges) {
        if (after_view >= 0 && r.from > static_cast<std::size_t>(after_view)) break;
        const LRESULT first = Send(edit, EM_LINEFROMCHAR, r.from);
        int top = LineTop(edit, first);
        if (top < 0 && first > 0) top = LineTop(edit, first - 1);
        if (top < 0) top = client.top;
        if (top >= client.bottom) break;
        const LRESULT last = Send(edit, EM_LINEFROMCHAR, r.from + r.inserted);
        const int bottom = lines_moved || last + 1 >= line_count ? -1 : LineTop(edit, last + 1);
        Invalidate(edit, client, top, bottom < 0 ? client.bottom : bottom);
        if (lines_moved) break;
      }
    }
  }
  return static_cast<std::size_t>(::GetWindowTextLengthW(edit)) == new_text.size();
}

bool TextBoxWriter::Write(HWND box, const Text& text, bool* changed) {
  const auto length = static_cast<std::size_t>(::GetWindowTextLengthW(box));
  if (known_ && length != last_.size()) Forget();
  if (!known_) {
    // An empty box or an empty text: nothing to compare, nothing to spare.
    if (length == 0 || text.empty()) {
      *changed = length != text.size();
      return FullWrite(box, text);
    }
    try {
      last_.assign(length, u'\0');
      last_.resize(static_cast<std::size_t>(::GetWindowTextW(
          box, reinterpret_cast<wchar_t*>(last_.data()), static_cast<int>(length) + 1)));
      known_ = true;
    } catch (const std::bad_alloc&) {
      Forget();
      *changed = true;
      return FullWrite(box, text);
    }
  }
  const ui::ReplacementPlan plan = ui::PlanReplacements(last_, text);
  *changed = plan.full_write || !plan.ranges.empty();
  if (plan.full_write || !ReplaceRanges(box, text, plan.ranges)) return FullWrite(box, text);
  try {
    for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r)
      last_.replace(r->at, r->removed, TextView(text).substr(r->from, r->inserted));
  } catch (const std::bad_alloc&) {
    Forget();
  }
  return true;
}

bool TextBoxWriter::FullWrite(HWND box, const Text& text) {
  Forget();
  if (!::SetWindowTextW(box, reinterpret_cast<const wchar_t*>(text.c_str()))) return false;
  try {
    last_ = text;
    known_ = true;
  } catch (const std::bad_alloc&) {
    Forget();
  }
  return true;
}

void TextBoxWriter::Forget() noexcept {
  known_ = false;
  Text().swap(last_);
}

}  // namespace lettrimo::win32
