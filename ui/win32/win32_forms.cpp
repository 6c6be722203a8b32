#include "ui/win32/win32_forms.h"

#include "ui/win32/win32_system.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "ui/colours.h"
#include "ui/placement.h"
#include "ui/win32/accessible.h"
#include "ui/win32/win32_long_lines.h"
#include "ui/win32/word_break.h"

namespace lettrimo::win32 {
namespace {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kFatalExitCode;
using ui::Status;

constexpr UINT_PTR kTimerId = 1;
// WM_USER and WM_USER + 1 are the dialog manager's (DM_GETDEFID, DM_SETDEFID).
constexpr UINT kCheckLongLinesMessage = WM_APP + 1;
// A new input box until it takes the old one's place: no control's id.
constexpr int kNewInputBoxId = kFirstControlId + ui::kControlCount;

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
wchar_t* Wide(Text& text) { return reinterpret_cast<wchar_t*>(text.data()); }

COLORREF ToColorRef(ui::Colour colour) {
  return ui::IsSystemColour(colour) ? ::GetSysColor(ui::SystemColourIndex(colour))
                                    : static_cast<COLORREF>(colour & 0x00FFFFFFu);
}

std::uint8_t ShiftState(WPARAM wparam) {
  std::uint8_t shift = 0;
  if (wparam & MK_SHIFT) shift |= ui::kShift;
  if (wparam & MK_CONTROL) shift |= ui::kCtrl;
  if (::GetKeyState(VK_MENU) < 0) shift |= ui::kAlt;
  return shift;
}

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

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// The window's frame at a DPI, at the described place where it fits the work
// area of the monitor it would open on, else moved into that work area.
RECT PlacedFrame(int dpi) {
  const ui::FormDescription& form = ui::Form1Description();
  const RECT frame =
      FrameFor(ui::TwipsToPixels(form.client_width, dpi),
               ui::TwipsToPixels(form.client_height, dpi), kFormStyle, kFormExStyle, dpi);
  const int left = ui::TwipsToPixels(form.screen_left, dpi) + frame.left;
  const int top = ui::TwipsToPixels(form.screen_top, dpi) + frame.top;
  RECT wanted{left, top, left + frame.right - frame.left, top + frame.bottom - frame.top};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor))
    return wanted;
  const RECT& work = monitor.rcWork;
  const ui::ScreenRect placed =
      ui::PlaceInWorkArea({wanted.left, wanted.top, wanted.right, wanted.bottom},
                          {work.left, work.top, work.right, work.bottom});
  return {placed.left, placed.top, placed.right, placed.bottom};
}

}  // namespace

Win32Forms::Win32Forms(HINSTANCE instance) : instance_(instance) {
  for (const ControlDescription& desc : ui::ControlTable()) {
    Control& c = control(desc.id);
    c.back_colour = desc.back_colour;
    c.has_back_colour = desc.has_back_colour;
    if (desc.kind == ControlKind::Label) c.caption = Text(desc.text);
  }
}

Win32Forms::~Win32Forms() = default;

int Win32Forms::Run(ui::EventSink& events, int show_command) {
  if (!Open(events, show_command)) return exit_code_;
  MSG msg;
  BOOL got;
  while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      exit_code_ = kFatalExitCode;
      break;
    }
    if (window() != nullptr && ::IsDialogMessageW(window(), &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  window_.reset();
  return exit_code_;
}

bool Win32Forms::Open(ui::EventSink& events, int show_command) {
  events_.Connect(events);
  // Load system DLLs from the system folder only.
  using SetDirsFn = BOOL(WINAPI*)(DWORD);
  if (const auto set_dirs = SystemFunction<SetDirsFn>(L"kernel32.dll", "SetDefaultDllDirectories"))
    set_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);

  if (!RegisterFormClass(instance_, kFormClass, FormProc)) {
    CreationFailed(ui::Form1Description().name, "Form");
    ReportFatal(creation_error_);
    return false;
  }

  const ui::FormDescription& form = ui::Form1Description();
  const RECT frame = PlacedFrame(SystemDpi());
  const std::wstring caption = ToWide(form.caption);
  // The window is ours from WM_NCCREATE on (FormProc takes it there).
  const HWND created = ::CreateWindowExW(
      kFormExStyle, kFormClass, caption.c_str(), kFormStyle, frame.left, frame.top,
      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
  if (created == nullptr) {
    // OnCreate said what could not be created; anything else is the window.
    if (creation_error_.empty()) CreationFailed(form.name, "Form");
    ReportFatal(creation_error_);
    return false;
  }

  ::ShowWindow(window(), show_command);
  ::UpdateWindow(window());
  ::SetFocus(control(ui::FirstInTabOrder()).hwnd);
  return true;
}

// --- Window procedures: nothing thrown gets past these.

LRESULT CALLBACK Win32Forms::FormProc(HWND hwnd, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
  auto* self = reinterpret_cast<Win32Forms*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<Win32Forms*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_.reset(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    (void)self->window_.release();  // gone already
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
  try {
    return self->OnMessage(message, wparam, lparam);
  } catch (...) {
    self->Fatal("the window");
    return 0;
  }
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

LRESULT Win32Forms::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // -1 fails CreateWindowEx: a half-built window is never shown.
      return OnCreate() ? 0 : -1;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_COMMAND:
      if (lparam != 0) OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_DRAWITEM: OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          OnCtlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
    case WM_TIMER:
      if (wparam == kTimerId) events_.Raise(ControlId::Timer, ui::Event::Timer);
      return 0;
    case WM_ACTIVATE: OnActivate(LOWORD(wparam) != WA_INACTIVE); return 0;
    case WM_SIZE:
      // Not while the window is being created, before it is first shown.
      if (wparam == SIZE_MINIMIZED || ::IsWindowVisible(window()))
        OnShown(wparam != SIZE_MINIMIZED);
      return 0;
    case WM_SHOWWINDOW:
      OnShown(wparam != FALSE && !::IsIconic(window()));
      return ::DefWindowProcW(window(), message, wparam, lparam);
    case WM_SETFOCUS: OnActivate(true); return 0;
    case WM_SYSCOLORCHANGE:
      // The faces and the default box colours are system colours, read at
      // each paint: paint everything again now.
      ::RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case kCheckLongLinesMessage: OnCheckLongLines(); return 0;
    default: return ::DefWindowProcW(window(), message, wparam, lparam);
  }
}

bool Win32Forms::OnCreate() {
  dpi_ = WindowDpi(window());
  LoadIcons(dpi_);
  if (!CreateFonts(dpi_) || !CreateControls()) return false;
  const ui::ControlDescription& timer = ui::DescriptionOf(ControlId::Timer);
  if (timer.enabled && !StartTimer(static_cast<UINT>(timer.interval_ms)))
    return CreationFailed(timer.name, ui::InterfaceName(timer.kind));
  ticking_ = timer.enabled;
  if (dpi_ != SystemDpi()) PlaceWindow(dpi_, nullptr);
  created_ = true;
  return true;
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

// The program icon (group 1) at the sizes the system wants for this DPI;
// the window keeps no icon of its own when the group is missing.
void Win32Forms::LoadIcons(int dpi) {
  using MetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto metric =
      SystemFunction<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  const auto size = [&](int index) {
    return metric != nullptr ? metric(index, static_cast<UINT>(dpi))
                             : ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
  };
  const auto load = [&](int cx, int cy) {
    return unique_hicon(static_cast<HICON>(
        ::LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)));
  };
  unique_hicon big = load(size(SM_CXICON), size(SM_CYICON));
  unique_hicon small = load(size(SM_CXSMICON), size(SM_CYSMICON));
  ::SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  ::SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The window no longer holds the old ones: only now may they go.
  big_icon_ = std::move(big);
  small_icon_ = std::move(small);
}

// The window's font and one font per described label font. At a DPI change
// the old fonts stay unless every new one could be made.
bool Win32Forms::CreateFonts(int dpi) {
  unique_hfont window_font(CreateFontObject(MessageFont(dpi)));
  if (!window_font) return CreationFailed("Window font", "Font");
  std::vector<std::pair<ui::FontDescription, unique_hfont>> fonts;
  for (const ControlDescription& desc : ui::ControlTable()) {
    if (desc.font.face.empty()) continue;
    const auto known = [&](const auto& entry) { return entry.first == desc.font; };
    if (std::any_of(fonts.begin(), fonts.end(), known)) continue;
    unique_hfont font(CreateFontObject(LogFontFor(desc.font, dpi)));
    if (!font) return CreationFailed("Font " + ToUtf8(desc.font.face), "Font");
    fonts.emplace_back(desc.font, std::move(font));
  }
  window_font_ = std::move(window_font);
  fonts_ = std::move(fonts);
  return true;
}

HFONT Win32Forms::FontFor(const ControlDescription& desc) const {
  for (const auto& [font, handle] : fonts_)
    if (font == desc.font) return handle.get();
  return window_font_.get();
}

// Places every control and gives it its font at a new DPI.
void Win32Forms::ApplyDpi(int dpi) {
  for (const ControlDescription& desc : ui::ControlTable()) {
    const HWND h = control(desc.id).hwnd;
    if (h == nullptr) continue;
    ::SetWindowPos(h, nullptr, ui::TwipsToPixels(desc.left, dpi), ui::TwipsToPixels(desc.top, dpi),
                   ui::TwipsToPixels(desc.width, dpi), ui::TwipsToPixels(desc.height, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(desc)), TRUE);
  }
}

void Win32Forms::PlaceWindow(int dpi, const RECT* suggested) {
  const RECT frame = PlacedFrame(dpi);
  const int x = suggested != nullptr ? suggested->left : frame.left;
  const int y = suggested != nullptr ? suggested->top : frame.top;
  ::SetWindowPos(window(), nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Forms::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  LoadIcons(dpi);
  (void)CreateFonts(dpi);  // where they cannot be made, the old ones serve
  ApplyDpi(dpi);
  PlaceWindow(dpi, &suggested);
  ::InvalidateRect(window(), nullptr, TRUE);
}

void Win32Forms::OnDestroy() {
  ::KillTimer(window(), kTimerId);
  // The controls get their own procedures back before they go.
  for (const ControlDescription& desc : ui::ControlTable())
    if (control(desc.id).hwnd != nullptr) Unsubclass(desc.id);
  // A window that failed to be created ends nothing: the report of what
  // failed is still to be shown, and a quit message would close it at once.
  if (created_) ::PostQuitMessage(exit_code_);
}

// The counter only refreshes what is shown: its timer stops while the window
// is minimised or hidden, and on the way back the counter is brought up to
// date at once, before the window is painted again.
void Win32Forms::OnShown(bool shown) {
  if (!created_ || events_.ended()) return;
  const ui::ControlDescription& timer = ui::DescriptionOf(ControlId::Timer);
  if (!shown && ticking_) {
    ::KillTimer(window(), kTimerId);
    ticking_ = false;
  } else if (shown && !ticking_ && timer.enabled) {
    ticking_ = true;
    events_.Raise(ControlId::Timer, ui::Event::Timer);
    if (!events_.ended() && !StartTimer(static_cast<UINT>(timer.interval_ms))) Fatal("the timer");
  }
}

void Win32Forms::OnActivate(bool active) {
  if (!active) {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(window(), focus)) saved_focus_ = focus;
    return;
  }
  ::SetFocus(saved_focus_ != nullptr ? saved_focus_ : control(ui::FirstInTabOrder()).hwnd);
}

std::optional<ControlId> Win32Forms::IdOf(HWND child) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].hwnd == child && child != nullptr) return static_cast<ControlId>(i);
  return std::nullopt;
}

void Win32Forms::OnCommand(int id, int code) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= ui::kControlCount) return;
  const auto control_id = static_cast<ControlId>(index);
  const ControlKind kind = ui::DescriptionOf(control_id).kind;
  if (kind == ControlKind::CommandButton && code == BN_CLICKED) {
    events_.Raise(control_id, ui::Event::Click);
  } else if (kind == ControlKind::TextBox && code == EN_CHANGE && writing_ == 0) {
    if (control_id == ControlId::Text1) CheckLongLines();
    // The runtime raises Change itself for its own writes.
    control(control_id).writer.Forget();
    control(control_id).map_stale = true;
    events_.Raise(control_id, ui::Event::Change);
  }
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

HBRUSH Win32Forms::BrushFor(ui::Colour colour) {
  if (ui::IsSystemColour(colour)) return ::GetSysColorBrush(ui::SystemColourIndex(colour));
  const COLORREF rgb = ToColorRef(colour);
  for (const auto& [key, brush] : brushes_)
    if (key == rgb) return brush.get();
  brushes_.emplace_back(rgb, unique_hbrush(::CreateSolidBrush(rgb)));
  return brushes_.back().second.get();
}

HBRUSH Win32Forms::OnCtlColor(HDC dc, HWND child) {
  const std::optional<ControlId> id = IdOf(child);
  if (!id)
    return reinterpret_cast<HBRUSH>(::DefWindowProcW(window(), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(child)));
  const ControlDescription& desc = ui::DescriptionOf(*id);
  const Control& c = control(*id);
  // A read-only edit asks with WM_CTLCOLORSTATIC: text boxes answer both,
  // in their own colour or the default text box colours.
  const bool box = desc.kind == ControlKind::TextBox;
  const ui::Colour back = c.has_back_colour ? c.back_colour
                          : box             ? ui::kWindowBackground
                                            : ui::kButtonFace;
  const ui::Colour fore = desc.has_fore_colour
                              ? desc.fore_colour
                              : ui::TextColourFor(back, box ? ui::kWindowText : ui::kButtonText);
  ::SetTextColor(dc, ToColorRef(fore));
  ::SetBkColor(dc, ToColorRef(back));
  return BrushFor(back);
}

void Win32Forms::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const std::optional<ControlId> id = IdOf(item.hwndItem);
  if (!id || item.CtlType != ODT_BUTTON) return;
  const Control& c = control(*id);
  RECT rect = item.rcItem;
  const HDC dc = item.hDC;
  ::FillRect(dc, &rect, BrushFor(c.back_colour));
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  ::DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  wchar_t caption[64];
  const int length = ::GetWindowTextW(item.hwndItem, caption, static_cast<int>(std::size(caption)));
  RECT text_rect = rect;
  if (pressed) ::OffsetRect(&text_rect, 1, 1);
  const SelectObjectScope font(dc, window_font_.get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, (item.itemState & ODS_DISABLED)
                         ? ::GetSysColor(COLOR_GRAYTEXT)
                         : ToColorRef(ui::TextColourFor(c.back_colour, ui::kButtonText)));
  ::DrawTextW(dc, caption, length, &text_rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = rect;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
}

// --- The operations.

Status Win32Forms::ReadText(ControlId box, Text& out) {
  const HWND h = control(box).hwnd;
  ::SetLastError(0);
  const int length = ::GetWindowTextLengthW(h);
  if (length == 0 && ::GetLastError() != 0) return LastError();
  out.assign(static_cast<std::size_t>(length), u'\0');
  if (length == 0) return Status::Ok();
  // The string's own terminator slot takes the NUL that GetWindowText adds.
  const int got = ::GetWindowTextW(h, Wide(out), length + 1);
  if (got == 0) return LastError();
  out.resize(static_cast<std::size_t>(got));
  Control& c = control(box);
  if (c.pieces) {
    c.map.Reset(out);
    c.map_stale = false;
    Text text = WithoutPieces(out);
    if (box == ControlId::Text1) {
      read_shown_ = std::move(out);
      read_text_ = text;
    }
    out = std::move(text);
  }
  return Status::Ok();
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

Status Win32Forms::WriteText(ControlId box, const Text& text) {
  Control& c = control(box);
  bool changed = false;
  bool ok;
  {
    // What the box tells its parent during the write is not the user's.
    struct Writing {
      int& depth;
      explicit Writing(int& d) : depth(++d) {}
      ~Writing() { --depth; }
    } writing(writing_);
    // The input box while it does not wrap, and the snippet box, show a
    // line too long in pieces.
    const bool pieces =
        (box == ControlId::Text1
             ? long_lines_
             : box == ControlId::Text2 &&
                   HasLongLine(reinterpret_cast<const wchar_t*>(text.data()), text.size())) &&
        !ShownWhole(text);
    if (pieces || c.pieces) c.map_stale = true;
    c.pieces = pieces;
    ok = !pieces                   ? c.writer.Write(c.hwnd, text, &changed)
         : box == ControlId::Text2 ? c.writer.Write(c.hwnd, SnippetInPieces(text), &changed)
                                   : c.writer.Write(c.hwnd, InPieces(text), &changed);
  }
  if (!ok) return LastError();
  if (box == ControlId::Text1 && changed) CheckLongLines();
  events_.Written(box, changed);
  return Status::Ok();
}

Status Win32Forms::ReadSelStart(ControlId box, std::int32_t& out) {
  DWORD start = 0;
  DWORD end = 0;
  // The pointer form: the return value holds only 16 bits of each offset.
  Control& c = control(box);
  ::SendMessageW(c.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  MapPieces(c);
  out = static_cast<std::int32_t>(c.pieces ? c.map.ToText(start) : start);
  return Status::Ok();
}

Status Win32Forms::WriteBackColor(ControlId id, ui::Colour colour) {
  if (ui::IsSystemColour(colour) && ::GetSysColorBrush(ui::SystemColourIndex(colour)) == nullptr)
    return Status::Fail(ui::kErrorInvalidArg, "invalid colour");
  Control& c = control(id);
  c.back_colour = colour;
  c.has_back_colour = true;
  if (!::InvalidateRect(c.hwnd, nullptr, TRUE)) return LastError();
  return Status::Ok();
}

Status Win32Forms::WriteLocked(ControlId box, bool locked) {
  const HWND h = control(box).hwnd;
  if (!::SendMessageW(h, EM_SETREADONLY, locked ? TRUE : FALSE, 0)) return LastError();
  ::InvalidateRect(h, nullptr, TRUE);
  return Status::Ok();
}

Status Win32Forms::WriteCaption(ControlId label, const Text& caption) {
  Control& c = control(label);
  // The timer writes the caption every tick; an unchanged one is not redrawn.
  if (c.caption == caption) return Status::Ok();
  if (!::SetWindowTextW(c.hwnd, Wide(caption))) return LastError();
  c.caption = caption;
  return Status::Ok();
}

Status Win32Forms::ReadClipboard() { return Status::Ok(); }

Status Win32Forms::ClipboardClear() {
  ClipboardSession session;
  if (!session.Open(window())) return LastError();
  if (!::EmptyClipboard()) return LastError();
  return Status::Ok();
}

Status Win32Forms::ClipboardSetText(const Text& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return LastError();
  {
    const GlobalLock lock(memory.get());
    if (lock.data() == nullptr) return LastError();
    std::memcpy(lock.data(), text.c_str(), bytes);
  }
  ClipboardSession session;
  if (!session.Open(window())) return LastError();
  if (::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return LastError();
  memory.release();  // the system owns it now
  return Status::Ok();
}

void Win32Forms::ReportFatal(const std::string& message) noexcept {
  events_.End();
  exit_code_ = kFatalExitCode;
  // A message box runs its own message loop: stop the ticks first.
  if (window() != nullptr) ::KillTimer(window(), kTimerId);
  try {
    const std::wstring text = FromUtf8(message);
    ::MessageBoxW(window(), text.c_str(), L"Lettrimo", MB_OK | MB_ICONERROR);
  } catch (...) {
    ::MessageBoxW(window(), L"Run-time error", L"Lettrimo", MB_OK | MB_ICONERROR);
  }
  ::PostQuitMessage(exit_code_);
}

void Win32Forms::Fatal(const char* where) noexcept {
  if (events_.ended()) return;
  try {
    ReportFatal(std::string("Run-time error in ") + where);
  } catch (...) {
    ReportFatal("Run-time error");
  }
}

}  // namespace lettrimo::win32
