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
    case kCheckLongLinesMessage:
      if (wparam < ui::kControlCount) OnCheckLongLines(static_cast<ControlId>(wparam));
      return 0;
    case WM_CLIPBOARDUPDATE:
      // What a box put on the clipboard by itself (the keys the EDIT runs
      // without a message, its menu) has the soft breaks taken out.
      for (const ControlDescription& desc : ui::ControlTable())
        if (desc.long_lines_in_pieces)
          control(desc.id).box.OnClipboardLanded(control(desc.id).hwnd, window());
      return 0;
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
  // What a box copies by itself lands on the clipboard before the runtime
  // hears of it (WM_CLIPBOARDUPDATE). Without it, only the copies that go
  // through WM_COPY and WM_CUT leave the soft breaks out.
  ::AddClipboardFormatListener(window());
  if (dpi_ != SystemDpi()) PlaceWindow(dpi_, nullptr);
  created_ = true;
  return true;
}

void Win32Forms::OnDestroy() {
  ::KillTimer(window(), kTimerId);
  ::RemoveClipboardFormatListener(window());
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
    // The runtime raises Change itself for its own writes.
    PiecedBox& box = control(control_id).box;
    if (box.writing()) return;
    box.OnChanged(control(control_id).hwnd,
                  undoing_ > 0 ? ui::EditSource::History : ui::EditSource::User);
    CheckLongLines(control_id);
    events_.Raise(control_id, ui::Event::Change);
  }
}

// --- The operations.

Status Win32Forms::ReadText(ControlId box, Text& out) {
  Control& c = control(box);
  if (!c.box.Read(c.hwnd, out)) return LastError();
  return Status::Ok();
}

// The input box shows pieces while the box that does not wrap stands in;
// a box that never wraps shows them whenever it holds a long line.
bool Win32Forms::MayShowPieces(ControlId id) const {
  const ControlDescription& desc = ui::DescriptionOf(id);
  return desc.long_lines_in_pieces && (desc.scroll_bars == ui::ScrollBars::Both || long_lines_);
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
    ok = c.box.Write(c.hwnd, text, MayShowPieces(box), &changed);
  }
  if (!ok) return LastError();
  if (changed) CheckLongLines(box);
  events_.Written(box, changed);
  return Status::Ok();
}

Status Win32Forms::ReadSelStart(ControlId box, std::int32_t& out) {
  Control& c = control(box);
  out = static_cast<std::int32_t>(c.box.SelStart(c.hwnd));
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
