// Start-up's controls, and the procedure every text box and button gets its
// messages through first.
#include "ui/win32/win32_forms.h"

#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_system.h"

#include <windowsx.h>

#include <optional>

#include "ui/win32/accessible.h"
#include "ui/win32/win32_long_lines.h"
#include "ui/win32/word_break.h"

namespace lettrimo::win32 {

namespace {

std::uint8_t ShiftState(WPARAM wparam) {
  std::uint8_t shift = 0;
  if (wparam & MK_SHIFT) shift |= ui::kShift;
  if (wparam & MK_CONTROL) shift |= ui::kCtrl;
  if (::GetKeyState(VK_MENU) < 0) shift |= ui::kAlt;
  return shift;
}

}  // namespace

DWORD StyleOf(const ControlDescription& desc) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  switch (desc.kind) {
    case ControlKind::TextBox:
      style |= WS_TABSTOP;
      if (desc.multiline) {
        style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
        if (desc.scroll_bars == ui::ScrollBars::Both)
          style |= WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL;  // no wrap
      } else {
        style |= ES_AUTOHSCROLL;
      }
      if (desc.locked) style |= ES_READONLY;
      break;
    case ControlKind::Label:
      style |= SS_NOPREFIX | (desc.align == ui::Align::Center ? SS_CENTER : SS_LEFT);
      break;
    case ControlKind::CommandButton: style |= WS_TABSTOP | BS_OWNERDRAW; break;
    case ControlKind::Timer: break;
  }
  return style;
}

const wchar_t* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::TextBox: return L"EDIT";
    case ControlKind::Label: return L"STATIC";
    case ControlKind::CommandButton: return L"BUTTON";
    case ControlKind::Timer: break;
  }
  return nullptr;
}

bool Win32Forms::CreationFailed(std::string_view object, std::string_view interface_name) {
  creation_error_ = ui::DescribeCreationFailure(object, interface_name, LastError());
  return false;
}

HWND Win32Forms::CreateChild(const ControlDescription& desc, const wchar_t* window_class,
                             DWORD style, DWORD ex_style, const RECT& place, int id) {
  return ::CreateWindowExW(ex_style, window_class, ToWide(desc.text).c_str(), style, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, window(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
}

HFONT Win32Forms::CreateFontObject(const LOGFONTW& font) { return ::CreateFontIndirectW(&font); }

bool Win32Forms::StartTimer(UINT interval_ms) {
  return ::SetTimer(window(), kTimerId, interval_ms, nullptr) != 0;
}

bool Win32Forms::CreateControls() {
  for (const ControlDescription& desc : ui::ControlTable()) {
    const wchar_t* cls = ClassOf(desc.kind);
    if (cls == nullptr) continue;  // the timer has no window
    const int id = ControlWindowId(desc.id);
    const DWORD ex_style = desc.kind == ControlKind::TextBox ? WS_EX_CLIENTEDGE : 0;
    const int left = ui::TwipsToPixels(desc.left, dpi_);
    const int top = ui::TwipsToPixels(desc.top, dpi_);
    const RECT place{left, top, left + ui::TwipsToPixels(desc.width, dpi_),
                     top + ui::TwipsToPixels(desc.height, dpi_)};
    const HWND child = CreateChild(desc, cls, StyleOf(desc), ex_style, place, id);
    if (child == nullptr) return CreationFailed(desc.name, ui::InterfaceName(desc.kind));
    control(desc.id).hwnd = child;
    if (desc.kind == ControlKind::TextBox)
      ::SendMessageW(child, EM_SETLIMITTEXT, 0, 0);  // 0: as much as the system allows
    if (desc.kind == ControlKind::TextBox && desc.multiline) UseWordBreak(child);
    // Labels only where they have more to tell a screen reader than a caption.
    if (desc.kind == ControlKind::TextBox || desc.kind == ControlKind::CommandButton ||
        !desc.accessible_description.empty())
      Subclass(desc.id);
    // Not shown yet: nothing to redraw.
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(desc)), FALSE);
  }
  // The Tab key follows the window order: put the controls in it by tab
  // index. No two controls overlap, so this changes nothing visible.
  HWND after = HWND_TOP;
  for (const ControlId id : ui::TabOrder()) {
    const HWND h = control(id).hwnd;
    if (h == nullptr) continue;
    ::SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = h;
  }
  return true;
}

// Text boxes and buttons get their messages here first. The procedure is
// swapped in directly rather than with SetWindowSubclass, whose per-message
// property lookup is a server round trip under Wine: on a 1 ms timer that
// was half the program's idle CPU.
LRESULT CALLBACK Win32Forms::ControlProc(HWND hwnd, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
  auto* self = reinterpret_cast<Win32Forms*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const std::optional<ControlId> id = self != nullptr ? self->IdOf(hwnd) : std::nullopt;
  if (!id) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  const WNDPROC original = self->control(*id).original_proc;
  if (message == WM_NCDESTROY) {
    self->Unsubclass(*id);
    return ::CallWindowProcW(original, hwnd, message, wparam, lparam);
  }
  if (message == WM_GETOBJECT) {
    if (const auto answer = AnswerGetObject(hwnd, ui::DescriptionOf(*id), wparam, lparam))
      return *answer;
  }
  try {
    if (ui::DescriptionOf(*id).kind == ControlKind::CommandButton)
      return self->OnButtonMouse(hwnd, *id, original, message, wparam, lparam);
    if (ui::DescriptionOf(*id).kind == ControlKind::TextBox) {
      if (const auto answer = self->OnBoxMessage(hwnd, *id, message, wparam, lparam))
        return *answer;
    }
  } catch (...) {
    self->Fatal(ui::DescriptionOf(*id).kind == ControlKind::CommandButton ? "a button"
                                                                          : "a text box");
    return 0;
  }
  return self->CallOriginal(hwnd, *id, message, wparam, lparam);
}

LRESULT Win32Forms::CallOriginal(HWND hwnd, ControlId id, UINT message, WPARAM wparam,
                                 LPARAM lparam) {
  LRESULT result = ::CallWindowProcW(control(id).original_proc, hwnd, message, wparam, lparam);
  if (message == WM_GETDLGCODE && ui::DescriptionOf(id).kind == ControlKind::TextBox) {
    // Tab moves the focus on, also out of a multi-line box, and Escape is not
    // the box's: a multi-line edit in dialog mode would close the window.
    result &= ~static_cast<LRESULT>(DLGC_WANTTAB);
    const auto* msg = reinterpret_cast<const MSG*>(lparam);
    if (msg != nullptr && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE))
      result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
  }
  return result;
}

std::optional<LRESULT> Win32Forms::OnBoxMessage(HWND box, ControlId id, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  PiecedBox& pieced = control(id).box;
  switch (message) {
    case kReadTextMessage: {
      // A screen reader's question: the text, never the soft breaks.
      auto* out = reinterpret_cast<Text*>(lparam);
      return out != nullptr && ReadText(id, *out).ok ? TRUE : FALSE;
    }
    case WM_PAINT:
      // An EDIT drops what it measured of its lines at each paint and
      // measures every line in view again, even with nothing to paint: a
      // line of millions of characters costs seconds. A paint with nothing
      // in it (one asked for twice, from two threads) only validates the box.
      if (wparam == 0 && !::GetUpdateRect(box, nullptr, FALSE)) {
        const PaintScope paint(box);
        return 0;
      }
      return std::nullopt;
    case WM_KEYDOWN: {
      // The modifiers only here: every other message, the timer's reads of
      // the caret among them, goes by without asking for them.
      const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
      const bool shift = ::GetKeyState(VK_SHIFT) < 0;
      // Wine's EDIT pastes on Shift+Insert without a WM_PASTE: the same
      // paste as Ctrl+V, which may take a long line in pieces at once.
      if (wparam == VK_INSERT && shift && !ctrl) return ::SendMessageW(box, WM_PASTE, 0, 0);
      if (wparam == VK_DELETE && !shift && ::GetKeyState(VK_MENU) >= 0 &&
          pieced.OnDeleteKey(box, ctrl ? ui::DeleteKey::WordDelete : ui::DeleteKey::Delete))
        return 0;
      return std::nullopt;
    }
    case WM_CHAR:
      // Backspace acts on WM_CHAR: VK_BACK, or DEL with Ctrl.
      if ((wparam == VK_BACK || wparam == 0x7F) &&
          pieced.OnDeleteKey(
              box, wparam == VK_BACK ? ui::DeleteKey::Backspace : ui::DeleteKey::WordBackspace))
        return 0;
      return std::nullopt;
    case WM_PASTE:
      if (PasteInPieces(id)) return 0;
      return std::nullopt;
    case WM_COPY:
    case WM_CUT:
      // The copy as the EDIT makes it; what lands on the clipboard is then
      // taken care of (WM_CLIPBOARDUPDATE), and here at once, for these.
      {
        const LRESULT result = CallOriginal(box, id, message, wparam, lparam);
        pieced.OnClipboardLanded(box, window());
        return result;
      }
    case WM_UNDO:
    case EM_UNDO:
    case WM_SYSKEYDOWN: {
      // Undo brings back what the box showed, soft breaks included (Alt+
      // Backspace is the EDIT's undo too).
      if (message == WM_SYSKEYDOWN && wparam != VK_BACK) return std::nullopt;
      ++undoing_;
      const LRESULT result = CallOriginal(box, id, message, wparam, lparam);
      --undoing_;
      return result;
    }
    case WM_SETTEXT:
    case EM_SETHANDLE: {
      // A multi-line box reports no EN_CHANGE for these: from another
      // program, the change is taken in as the user's.
      const LRESULT result = CallOriginal(box, id, message, wparam, lparam);
      if (writing_ == 0 && !pieced.writing()) pieced.OnChanged(box, ui::EditSource::User);
      return result;
    }
    default: return std::nullopt;
  }
}

void Win32Forms::Subclass(ControlId id) {
  Control& c = control(id);
  ::SetWindowLongPtrW(c.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  c.original_proc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(c.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
}

void Win32Forms::Unsubclass(ControlId id) {
  Control& c = control(id);
  if (c.original_proc == nullptr) return;
  ::SetWindowLongPtrW(c.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c.original_proc));
  ::SetWindowLongPtrW(c.hwnd, GWLP_USERDATA, 0);
  c.original_proc = nullptr;
}

LRESULT Win32Forms::OnButtonMouse(HWND button, ControlId id, WNDPROC original, UINT message,
                                  WPARAM wparam, LPARAM lparam) {
  ui::Event event;
  ui::MouseButton which;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      event = ui::Event::MouseDown;
      which = ui::MouseButton::Left;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      event = ui::Event::MouseDown;
      which = ui::MouseButton::Right;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      event = ui::Event::MouseDown;
      which = ui::MouseButton::Middle;
      break;
    case WM_LBUTTONUP:
      event = ui::Event::MouseUp;
      which = ui::MouseButton::Left;
      break;
    case WM_RBUTTONUP:
      event = ui::Event::MouseUp;
      which = ui::MouseButton::Right;
      break;
    case WM_MBUTTONUP:
      event = ui::Event::MouseUp;
      which = ui::MouseButton::Middle;
      break;
    default: return ::CallWindowProcW(original, button, message, wparam, lparam);
  }
  // Before the button's own handling, so that the order is MouseDown,
  // MouseUp, then the Click that the release produces.
  const ui::MouseArgs args{
      which, ShiftState(wparam),
      static_cast<float>(GET_X_LPARAM(lparam)) * ui::kTwipsPerInch / static_cast<float>(dpi_),
      static_cast<float>(GET_Y_LPARAM(lparam)) * ui::kTwipsPerInch / static_cast<float>(dpi_)};
  events_.Raise(id, event, args);
  // The second press of a double click is a press like any other: without
  // this an owner-drawn button shows no pushed state and sends no click.
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  return ::CallWindowProcW(original, button, message, wparam, lparam);
}
}  // namespace lettrimo::win32
