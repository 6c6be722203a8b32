#include "ui/win32/win32_long_lines.h"

#include <new>
#include <string>

#include "ui/win32/handles.h"
#include "ui/win32/win32_forms.h"
#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_system.h"
#include "ui/win32/word_break.h"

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

bool SoftBreakAt(TextView shown, std::size_t at) noexcept {
  return shown.compare(at, kSoftBreakLength, kSoftBreak) == 0;
}

bool High(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool ShownWhole(TextView text) noexcept {
  for (std::size_t at = text.find(u'\r'); at != TextView::npos; at = text.find(u'\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != u'\n') return true;
  return false;
}

Text InPieces(TextView text) { return ui::InPieces(text, kSoftBreak); }

Text WithoutPieces(TextView shown) { return ui::WithoutPieces(shown, kSoftBreak); }

std::optional<ShownRange> BeyondSoftBreak(TextView shown, std::size_t caret, bool back) noexcept {
  if (caret > shown.size()) return std::nullopt;
  if (back) {
    if (caret < kSoftBreakLength || !SoftBreakAt(shown, caret - kSoftBreakLength))
      return std::nullopt;
    // Past the soft breaks of any pieces left empty.
    std::size_t end = caret - kSoftBreakLength;
    while (end >= kSoftBreakLength && SoftBreakAt(shown, end - kSoftBreakLength))
      end -= kSoftBreakLength;
    std::size_t length = end == 0 ? 0 : 1;
    if (end >= 2 && ((shown[end - 2] == u'\r' && shown[end - 1] == u'\n') ||
                     (High(shown[end - 2]) && Low(shown[end - 1]))))
      length = 2;
    return ShownRange{end - length, end};
  }
  if (!SoftBreakAt(shown, caret)) return std::nullopt;
  std::size_t from = caret + kSoftBreakLength;
  while (SoftBreakAt(shown, from)) from += kSoftBreakLength;
  std::size_t length = from == shown.size() ? 0 : 1;
  if (from + 1 < shown.size() && ((shown[from] == u'\r' && shown[from + 1] == u'\n') ||
                                  (High(shown[from]) && Low(shown[from + 1]))))
    length = 2;
  return ShownRange{from, from + length};
}

PieceMap::PieceMap() : ui::PieceMap(kSoftBreakLength) {}

void PieceMap::Reset(TextView shown) { ui::PieceMap::Reset(shown, kSoftBreak); }

using ui::ControlDescription;
using ui::ControlId;
using ui::Status;

// A box made as the input box is, hidden; `wraps` false: one that does not
// wrap, scrolled sideways to the caret.
HWND Win32Forms::MakeInputBox(bool wraps) {
  const ControlDescription& desc = ui::DescriptionOf(ControlId::Text1);
  const DWORD style = (StyleOf(desc) & ~WS_VISIBLE) | (wraps ? 0 : ES_AUTOHSCROLL);
  const HWND box =
      CreateChild(desc, ClassOf(desc.kind), style, WS_EX_CLIENTEDGE, RECT{}, kNewInputBoxId);
  if (box == nullptr) return nullptr;
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  const EDITWORDBREAKPROCW word_break = WordBreak;
  ::SendMessageW(box, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(word_break));
  return box;
}

// A new input box that does not wrap (or, back, one that does) takes the
// input box's place, id, text, selection and focus, and the old one goes:
// the window keeps its eleven controls. The handlers see the same text and
// caret. Where the new box cannot be made, the old one stays.
bool Win32Forms::SwapInputBox() {
  const HWND to = MakeInputBox(long_lines_);
  if (to == nullptr) return false;
  Control& c = control(ControlId::Text1);
  const HWND from = c.hwnd;
  RECT place{};
  ::GetWindowRect(from, &place);
  ::MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&place), 2);
  // Just after the box in the window order: the same place in the tab order.
  ::SetWindowPos(to, from, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOACTIVATE);
  ::SendMessageW(to, WM_SETFONT, ::SendMessageW(from, WM_GETFONT, 0, 0), FALSE);
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(from, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Into the box that does not wrap, a line too long goes in pieces; back,
  // whole.
  bool pieces = false;
  try {
    MapPieces(c);
    if (c.pieces) {
      start = static_cast<DWORD>(c.map.ToText(start));
      end = static_cast<DWORD>(c.map.ToText(end));
    }
    Text text = ShownText(from);
    if (c.pieces) text = WithoutPieces(text);
    // The box that does not wrap takes pastes in pieces from its first on.
    pieces = !long_lines_ && !ShownWhole(text);
    if (pieces) text = InPieces(text);
    ::SetWindowTextW(to, Wide(text));
    if (pieces) {
      c.map.Reset(text);
      start = static_cast<DWORD>(c.map.ToShown(start));
      end = static_cast<DWORD>(c.map.ToShown(end));
    }
  } catch (const std::bad_alloc&) {
    ::DestroyWindow(to);
    return false;
  }
  c.pieces = pieces;
  c.map_stale = !pieces;
  if (!pieces) {
    Text().swap(read_text_);
    Text().swap(read_shown_);
  }
  ::SendMessageW(to, EM_SETSEL, start, end);
  const bool focused = ::GetFocus() == from;
  Unsubclass(ControlId::Text1);
  ::SetWindowLongPtrW(to, GWLP_ID, ControlWindowId(ControlId::Text1));
  c.hwnd = to;
  c.writer.Forget();
  Subclass(ControlId::Text1);
  ::ShowWindow(to, SW_SHOWNA);
  if (focused) ::SetFocus(to);
  if (saved_focus_ == from) saved_focus_ = to;
  ::SendMessageW(to, EM_SCROLLCARET, 0, 0);
  ::DestroyWindow(from);
  long_lines_ = !long_lines_;
  return true;
}

// After a change while the box that does not wrap stands in: one that wraps
// takes its place again once no line is too long to wrap. Posted, so that neither box is
// swapped out inside its own change.
void Win32Forms::CheckLongLines() {
  if (long_lines_ && !long_lines_check_)
    long_lines_check_ = ::PostMessageW(window(), kCheckLongLinesMessage, 0, 0) != FALSE;
}

void Win32Forms::OnCheckLongLines() {
  long_lines_check_ = false;
  Control& c = control(ControlId::Text1);
  if (!long_lines_) return;
  if (c.pieces) {
    const Text text = WithoutPieces(ShownText(c.hwnd));
    if (!HasLongLine(reinterpret_cast<const wchar_t*>(text.data()), text.size())) SwapInputBox();
  } else if (!BoxHasLongLine(c.hwnd)) {
    SwapInputBox();
  }
}

// Copy, cut and paste in a box that shows pieces, as the EDIT does them but
// with its soft breaks left out of what is copied and put into what is
// pasted. False where the box's own handling serves: a paste that holds a
// lone CR or a CR CR LF of its own, once the box shows its text whole.
bool Win32Forms::PiecesClipboard(ControlId id, UINT message) {
  Control& c = control(id);
  const HWND box = c.hwnd;
  if (message == WM_PASTE) {
    if (::GetWindowLongW(box, GWL_STYLE) & ES_READONLY) return true;
    Text pasted;
    if (!UseClipboardText(window(), [&](const wchar_t* text, std::size_t length) {
          pasted.assign(reinterpret_cast<const char16_t*>(text), length);
        }))
      return true;
    if (ShownWhole(pasted)) {
      // Shown whole from here on, as its text would then be ambiguous.
      DWORD start = 0, end = 0;
      ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
      MapPieces(c);
      start = static_cast<DWORD>(c.map.ToText(start));
      end = static_cast<DWORD>(c.map.ToText(end));
      const Text whole = WithoutPieces(ShownText(box));
      ++writing_;  // the runtime's own write, as in WriteText
      ::SetWindowTextW(box, Wide(whole));
      --writing_;
      c.pieces = false;
      c.map_stale = true;
      c.writer.Forget();
      ::SendMessageW(box, EM_SETSEL, start, end);
      return false;
    }
    const Text shown = InPieces(pasted);
    ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(shown)));
    return true;
  }
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start == end) return true;
  const Text shown = ShownText(box);
  const Text copied = WithoutPieces(TextView(shown).substr(start, end - start));
  if (!ClipboardClear().ok || !ClipboardSetText(copied).ok) return true;
  if (message == WM_CUT) ::SendMessageW(box, WM_CLEAR, 0, 0);
  return true;
}

// Backspace at the start of a piece and Delete at its end remove the text's
// character beyond the soft break, where the EDIT's own key would remove only
// the soft break and seem to do nothing. False where the EDIT's own serves:
// a selection, a modifier that makes it another key, the caret at no soft
// break. The caret stays on its side of the soft break.
bool Win32Forms::PiecesKey(ControlId id, bool back) {
  const HWND box = control(id).hwnd;
  if (::GetWindowLongW(box, GWL_STYLE) & ES_READONLY) return false;
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
  if (!back && ::GetKeyState(VK_SHIFT) < 0) return false;  // another key to the EDIT
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start != end) return false;
  // A soft break ends a line of the box: away from a line's edge the key is
  // the EDIT's own, and the text is not read.
  const LRESULT line = ::SendMessageW(box, EM_LINEFROMCHAR, start, 0);
  DWORD edge = static_cast<DWORD>(::SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  if (!back) edge += static_cast<DWORD>(::SendMessageW(box, EM_LINELENGTH, start, 0));
  if (start != edge) return false;
  const std::optional<ShownRange> range = BeyondSoftBreak(ShownText(box), start, back);
  if (!range) return false;
  if (range->from == range->to) return true;
  const auto removed = static_cast<DWORD>(range->to - range->from);
  // One removal the EDIT can undo, which puts the character back whole.
  ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(range->from), static_cast<LPARAM>(range->to));
  ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  const DWORD caret = back ? start - removed : start;
  ::SendMessageW(box, EM_SETSEL, caret, caret);
  ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
  return true;
}

// The snippet in pieces. Where it holds the message as last read, the
// message goes in as the input box shows it: a key typed anywhere in the
// message then changes one piece of the snippet too, not every piece after
// it.
Text Win32Forms::SnippetInPieces(const Text& text) const {
  if (control(ControlId::Text1).pieces && read_text_.size() > kLongLine) {
    const TextView head = TextView(read_text_).substr(0, 64);
    std::size_t at = text.find(head);
    for (int tries = 0; at != Text::npos && tries < 8; ++tries, at = text.find(head, at + 1)) {
      if (text.compare(at, read_text_.size(), read_text_) != 0) continue;
      const TextView all(text);
      return InPieces(all.substr(0, at)) + read_shown_ +
             InPieces(all.substr(at + read_text_.size()));
    }
  }
  return InPieces(text);
}

Text Win32Forms::ShownText(HWND box) {
  const int length = ::GetWindowTextLengthW(box);
  Text shown(static_cast<std::size_t>(length), u'\0');
  shown.resize(static_cast<std::size_t>(::GetWindowTextW(box, Wide(shown), length + 1)));
  return shown;
}

void Win32Forms::MapPieces(Control& c) {
  if (!c.pieces || !c.map_stale) return;
  c.map.Reset(ShownText(c.hwnd));
  c.map_stale = false;
}
}  // namespace lettrimo::win32
