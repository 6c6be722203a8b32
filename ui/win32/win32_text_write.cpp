#include "ui/win32/win32_text_write.h"

#include <algorithm>
#include <new>

#include "ui/win32/handles.h"
#include "ui/win32/win32_long_lines.h"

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

// The height of the box's lines: that of its font, as the box measures it
// when the font is set. Asking the box where a line starts would cost it a
// measurement of that line (about 5 ms for one of 80,000 characters).
int LineHeight(HWND edit) {
  const auto font = reinterpret_cast<HFONT>(Send(edit, WM_GETFONT));
  const WindowDc dc(edit);
  if (!dc) return 0;
  const SelectObjectScope select(
      dc.get(), font != nullptr ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics{};
  return ::GetTextMetricsW(dc.get(), &metrics) ? metrics.tmHeight : 0;
}

void Invalidate(HWND edit, const RECT& client, int top, int bottom) {
  const RECT rect{client.left, std::max<int>(top, client.top), client.right,
                  std::min<int>(bottom, client.bottom)};
  if (rect.top < rect.bottom) ::InvalidateRect(edit, &rect, TRUE);
}

// What the box shows before the write, found before anything changes: the
// replacements themselves need no locating, since the EDIT counts offsets as
// the handlers do (CR LF as two), so each goes in at its `from`.
struct Located {
  LONG style = 0;
  bool visible = false;
  Bar bars[2] = {{SB_HORZ, WS_HSCROLL}, {SB_VERT, WS_VSCROLL}};
  // A full write leaves the view at the top left with nothing selected.
  // Where it was elsewhere, or a selection was shown, all of it is redrawn;
  // otherwise only the lines that change.
  bool view_moved = false;
  LRESULT lines = 0;
  // Anything already waiting to be painted stays so.
  UniqueHandle<HRGN, DeleteGdiObject> pending;
  int pending_kind = NULLREGION;
};

Located Locate(HWND edit) {
  Located at;
  at.style = ::GetWindowLongW(edit, GWL_STYLE);
  at.visible = (at.style & WS_VISIBLE) != 0;
  for (Bar& bar : at.bars)
    bar.present = (at.style & bar.style_flag) && ::GetScrollInfo(edit, bar.which, &bar.before);
  DWORD sel_start = 0, sel_end = 0;
  Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start), reinterpret_cast<LPARAM>(&sel_end));
  at.view_moved = sel_start != sel_end || Send(edit, EM_GETFIRSTVISIBLELINE) != 0;
  if (!at.view_moved && ::GetWindowTextLengthW(edit) > 0) {
    RECT format{};
    Send(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const LRESULT pos = Send(edit, EM_POSFROMCHAR, 0);
    at.view_moved = pos == -1 || static_cast<short>(LOWORD(pos)) != format.left;
  }
  at.lines = Send(edit, EM_GETLINECOUNT);
  at.pending.reset(::CreateRectRgn(0, 0, 0, 0));
  at.pending_kind = at.pending ? ::GetUpdateRgn(edit, at.pending.get(), FALSE) : NULLREGION;
  return at;
}

// Hidden, the box neither paints nor redraws its bars while each
// replacement scrolls the caret to it and back. First one first, each at
// its place in the new text: a replacement drops the box's measure of
// every line and measures its own again, so the message's line, after the
// count, stays measured for the paint.
void Apply(HWND edit, TextView new_text, std::span<const ui::Replacement> ranges,
           const Located& at) {
  // Every piece fits this buffer: nothing is allocated while the box is hidden.
  std::size_t longest = 0;
  for (const ui::Replacement& r : ranges) longest = std::max(longest, r.inserted);
  Text piece;
  piece.reserve(longest);
  if (at.visible) ::SetWindowLongW(edit, GWL_STYLE, at.style & ~WS_VISIBLE);
  for (const ui::Replacement& r : ranges) {
    piece.assign(new_text.substr(r.from, r.inserted));
    Send(edit, EM_SETSEL, r.from, r.from + r.removed);
    Send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
  }
}

// Invalidates the lines that the replacements changed, in view: all of the
// box where its view moved; from the first change down where a line was
// added or removed.
void RepaintChanged(HWND edit, std::span<const ui::Replacement> ranges, const Located& at) {
  RECT client{};
  ::GetClientRect(edit, &client);
  RECT format{};
  Send(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const int height = LineHeight(edit);
  if (at.view_moved || height <= 0) {
    ::InvalidateRect(edit, nullptr, TRUE);
    return;
  }
  // The view is at the top: line n starts n lines below the formatting
  // rectangle's top.
  const auto top_of = [&](LRESULT line) {
    return static_cast<int>(std::min<LRESULT>(format.top + line * height, client.bottom));
  };
  // A line added or removed moves every line below it.
  const bool lines_moved = Send(edit, EM_GETLINECOUNT) != at.lines;
  // Past the last line in view nothing is seen; finding a line far down
  // costs the box a walk through all lines before it.
  const LRESULT after_view =
      Send(edit, EM_LINEINDEX, static_cast<WPARAM>((client.bottom - format.top) / height + 1));
  for (const ui::Replacement& r : ranges) {
    if (after_view >= 0 && r.from > static_cast<std::size_t>(after_view)) break;
    const int top = top_of(Send(edit, EM_LINEFROMCHAR, r.from));
    if (top >= client.bottom) break;
    const LRESULT last = Send(edit, EM_LINEFROMCHAR, r.from + r.inserted);
    Invalidate(edit, client, top, lines_moved ? client.bottom : top_of(last + 1));
    if (lines_moved) break;
  }
}

// What WM_SETTEXT leaves besides the content: the caret at the start in
// view, no undo, not modified; then the box shown again with only what
// differs repainted.
void Restore(HWND edit, std::span<const ui::Replacement> ranges, Located& at) {
  Send(edit, EM_SETSEL, 0, 0);
  Send(edit, EM_SCROLLCARET);
  Send(edit, EM_EMPTYUNDOBUFFER);
  Send(edit, EM_SETMODIFY, FALSE);
  for (Bar& bar : at.bars)
    if (bar.present) ::GetScrollInfo(edit, bar.which, &bar.after);
  if (!at.visible) return;
  // A changed bar goes back to its old state unseen, so that setting the
  // new one once shown redraws that bar alone.
  for (const Bar& bar : at.bars)
    if (bar.Changed()) bar.Set(edit, bar.before, FALSE);
  ::SetWindowLongW(edit, GWL_STYLE, at.style);
  // Showing the box again by its style queues a repaint of all of it and
  // its frame, which the lines below make unneeded.
  ::RedrawWindow(edit, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOERASE);
  if (at.pending_kind != NULLREGION && at.pending_kind != ERROR)
    ::InvalidateRgn(edit, at.pending.get(), TRUE);
  for (const Bar& bar : at.bars)
    if (bar.Changed()) bar.Set(edit, bar.after, TRUE);
  RepaintChanged(edit, ranges, at);
}

// Whether the line of `text` around `at` (a run with no CR or LF) is longer
// than kLongLine. The EDIT drops what it measured at each change and paint:
// an EM_SETSEL in such a line measures it whole to place the selection, then
// the replacement lays it out and measures it again. WM_SETTEXT of the whole
// text measures it once.
bool InLongLine(TextView text, std::size_t at) {
  const auto is_break = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  std::size_t start = std::min(at, text.size());
  while (start > 0 && !is_break(text[start - 1])) --start;
  std::size_t end = std::min(at, text.size());
  while (end < text.size() && !is_break(text[end])) {
    if (++end - start > ui::kLongLine) return true;
  }
  return end - start > ui::kLongLine;
}

}  // namespace

bool ReplaceRanges(HWND edit, TextView new_text, std::span<const ui::Replacement> ranges) {
  Located at = Locate(edit);
  Apply(edit, new_text, ranges, at);
  Restore(edit, ranges, at);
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
  const bool in_long_line =
      std::any_of(plan.ranges.begin(), plan.ranges.end(),
                  [&](const ui::Replacement& r) { return InLongLine(text, r.from); });
  if (plan.full_write || in_long_line || !ReplaceRanges(box, text, plan.ranges))
    return FullWrite(box, text);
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
