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
  if (length <= static_cast<int>(ui::kLongLine)) return false;
  try {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(box, text.data(), length + 1);
    return HasLongLine(text.data(), static_cast<std::size_t>(got));
  } catch (const std::bad_alloc&) {
    return true;  // where it cannot be looked at, the box stays as it is
  }
}

// A box made as the input box is, hidden; `wraps` false: one that does not
// wrap, scrolled sideways to the caret.
HWND Win32Forms::MakeInputBox(ControlId id, bool wraps) {
  const ControlDescription& desc = ui::DescriptionOf(id);
  const DWORD style = (StyleOf(desc) & ~WS_VISIBLE) | (wraps ? 0 : ES_AUTOHSCROLL);
  const HWND box =
      CreateChild(desc, ClassOf(desc.kind), style, WS_EX_CLIENTEDGE, RECT{}, kNewInputBoxId);
  if (box == nullptr) return nullptr;
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  UseWordBreak(box);
  return box;
}

// A new input box that does not wrap (or, back, one that does) takes the
// input box's place, id, text, selection and focus, and the old one goes:
// the window keeps its eleven controls. The handlers see the same text and
// caret. Where the new box cannot be made, the old one stays.
bool Win32Forms::SwapInputBox(ControlId id) {
  const HWND to = MakeInputBox(id, long_lines_);
  if (to == nullptr) return false;
  Control& c = control(id);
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
  // Into the box that does not wrap, a long line goes in pieces; back, whole.
  try {
    Text text;
    if (c.box.in_pieces()) {
      start = static_cast<DWORD>(c.box.model().ToText(start));
      end = static_cast<DWORD>(c.box.model().ToText(end));
    }
    if (!c.box.Read(from, text)) throw std::bad_alloc();
    c.box.Forget();
    bool changed = false;
    ++writing_;
    const bool written = c.box.Write(to, text, !long_lines_, &changed);
    --writing_;
    if (!written) throw std::bad_alloc();
    if (c.box.in_pieces()) {
      start = static_cast<DWORD>(c.box.model().ToShown(start));
      end = static_cast<DWORD>(c.box.model().ToShown(end));
    }
  } catch (const std::bad_alloc&) {
    ::DestroyWindow(to);
    c.box.Forget();
    return false;
  }
  ::SendMessageW(to, EM_SETSEL, start, end);
  const bool focused = ::GetFocus() == from;
  Unsubclass(id);
  ::SetWindowLongPtrW(to, GWLP_ID, ControlWindowId(id));
  c.hwnd = to;
  Subclass(id);
  ::ShowWindow(to, SW_SHOWNA);
  if (focused) ::SetFocus(to);
  if (saved_focus_ == from) saved_focus_ = to;
  ::SendMessageW(to, EM_SCROLLCARET, 0, 0);
  ::DestroyWindow(from);
  long_lines_ = !long_lines_;
  return true;
}

// After a change of the input box: the box that does not wrap takes its
// place once it holds a line too long to wrap (a paste the runtime did not
// see coming), and one that wraps once no such line is left. Only a change
// that brought many characters can have made such a line, and only one
// that removed some can have taken the last away: a key typed elsewhere
// costs no look at the whole text. Posted, so that neither box is swapped
// out inside its own change.
void Win32Forms::CheckLongLines(ControlId id) {
  const ControlDescription& desc = ui::DescriptionOf(id);
  if (!desc.long_lines_in_pieces || desc.scroll_bars == ui::ScrollBars::Both) return;
  const auto length = static_cast<std::size_t>(::GetWindowTextLengthW(control(id).hwnd));
  const bool worth_a_look =
      long_lines_ ? length < checked_length_ : length > checked_length_ + ui::kPiece;
  checked_length_ = length;
  if (worth_a_look && !long_lines_check_)
    long_lines_check_ =
        ::PostMessageW(window(), kCheckLongLinesMessage, static_cast<WPARAM>(id), 0) != FALSE;
}

void Win32Forms::OnCheckLongLines(ControlId id) {
  long_lines_check_ = false;
  Control& c = control(id);
  const bool long_line =
      c.box.in_pieces() ? ui::HasLongLine(c.box.model().text()) : BoxHasLongLine(c.hwnd);
  if (long_line != long_lines_) SwapInputBox(id);
}

bool Win32Forms::PasteInPieces(ControlId id) {
  Control& c = control(id);
  if (::GetWindowLongW(c.hwnd, GWL_STYLE) & ES_READONLY) return false;
  Text pasted;
  if (!UseClipboardText(window(), [&](const wchar_t* text, std::size_t length) {
        pasted.assign(reinterpret_cast<const char16_t*>(text), length);
      }))
    return false;
  if (!MayShowPieces(id)) {
    // A paste that brings a line too long to wrap goes into a box that does
    // not wrap, which takes the input box's place first.
    if (!ui::DescriptionOf(id).long_lines_in_pieces || !ui::HasLongLine(pasted) ||
        !SwapInputBox(id))
      return false;
  }
  Control& now = control(id);
  now.box.Paste(now.hwnd, pasted);
  return true;
}

}  // namespace lettrimo::win32
