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

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kFatalExitCode;
using ui::Status;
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
    if (desc.kind == ControlKind::TextBox && desc.multiline) {
      const EDITWORDBREAKPROCW word_break = WordBreak;
      ::SendMessageW(child, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(word_break));
    }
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
  if (ui::DescriptionOf(*id).kind == ControlKind::CommandButton) {
    try {
      return self->OnButtonMouse(hwnd, *id, original, message, wparam, lparam);
    } catch (...) {
      self->Fatal("a button");
      return ::CallWindowProcW(original, hwnd, message, wparam, lparam);
    }
  }
  // A paste that brings a line too long to wrap goes into a box that does
  // not wrap, which takes the input box's place first.
  if (message == WM_PASTE && *id == ControlId::Text1 && !self->long_lines_ &&
      ClipboardHasLongLine(hwnd) && self->SwapInputBox())
    return ::SendMessageW(self->control(ControlId::Text1).hwnd, WM_PASTE, wparam, lparam);
  // An EDIT drops what it measured of its lines at each paint and measures
  // every line in view again, even with nothing to paint: a line of millions
  // of characters costs seconds. A paint with nothing in it (one asked for
  // twice, from two threads) only validates the box.
  if (message == WM_PAINT && wparam == 0 && !::GetUpdateRect(hwnd, nullptr, FALSE)) {
    const PaintScope paint(hwnd);
    return 0;
  }
  // Backspace acts on the EDIT's WM_CHAR, Delete on its WM_KEYDOWN.
  if (((message == WM_CHAR && wparam == VK_BACK) ||
       (message == WM_KEYDOWN && wparam == VK_DELETE)) &&
      self->control(*id).pieces) {
    try {
      if (self->PiecesKey(*id, message == WM_CHAR)) return 0;
    } catch (...) {
      self->Fatal("a text box");
      return 0;
    }
  }
  // What goes to and from the clipboard leaves the soft breaks out.
  if ((message == WM_PASTE || message == WM_COPY || message == WM_CUT) &&
      self->control(*id).pieces) {
    try {
      if (self->PiecesClipboard(*id, message)) return 0;
    } catch (...) {
      self->Fatal("a text box");
      return 0;
    }
  }
  // A multi-line box reports no EN_CHANGE for these.
  if ((message == WM_SETTEXT || message == EM_SETHANDLE) && self->writing_ == 0) {
    self->control(*id).writer.Forget();
    self->control(*id).map_stale = true;
  }
  LRESULT result = ::CallWindowProcW(original, hwnd, message, wparam, lparam);
  if (message == WM_GETDLGCODE) {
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
