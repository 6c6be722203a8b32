#include "ui/win32/win32_forms.h"

#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_system.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "ui/win32/win32_long_lines.h"

namespace lettrimo::win32 {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kFatalExitCode;
using ui::Status;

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
