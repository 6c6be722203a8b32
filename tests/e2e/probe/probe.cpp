// probe: reads the state of the running Lettrimo window from outside, for the
// end-to-end tests. Every answer is one line of UTF-8 JSON on stdout:
// {"ok":true,...} or {"ok":false,"error":"..."}.
//
//   probe [--class NAME] COMMAND [ARGS...]   one command, exit code 0 when ok
//   probe [--class NAME] serve               one command a line from stdin,
//                                            fields separated by tabs, with
//                                            \t \n \r \\ escaped
//
// Texts are read with WM_GETTEXT, which copies them through the receiver's
// stack: fine for the small texts of these tests, not for megabytes.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/win32/control_ids.h"
#include "ui/win32/handles.h"

namespace {

// ---- owners -----------------------------------------------------------------

using lettrimo::win32::ClipboardSession;
using lettrimo::win32::GlobalLock;
using lettrimo::win32::unique_handle;
using lettrimo::win32::unique_hbitmap;
using lettrimo::win32::unique_hglobal;
using lettrimo::win32::unique_hwnd;
using lettrimo::win32::WindowDc;

// The program under test may hold the clipboard for a while.
constexpr DWORD kClipboardPatienceMs = 2000;

// Resumes a thread that the probe suspended, whatever happens next.
class SuspendScope {
 public:
  explicit SuspendScope(HANDLE thread) noexcept
      : thread_(thread), suspended_(::SuspendThread(thread) != static_cast<DWORD>(-1)) {}
  SuspendScope(const SuspendScope&) = delete;
  SuspendScope& operator=(const SuspendScope&) = delete;
  ~SuspendScope() {
    if (suspended_) ::ResumeThread(thread_);
  }
  bool ok() const noexcept { return suspended_; }

 private:
  HANDLE thread_;
  bool suspended_;
};

// ---- text and JSON ------------------------------------------------------------

std::string Utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// True when the UTF-16 is well formed, so that UTF-8 shows it exactly.
bool WellFormed(std::wstring_view w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    const wchar_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::string Hex16(std::wstring_view w) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(w.size() * 4);
  for (wchar_t c : w) {
    const auto u = static_cast<unsigned>(c);
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string Quote(std::wstring_view w) { return Quote(Utf8(w)); }

// Builds one JSON object; values are already JSON.
class Object {
 public:
  Object& Raw(std::string_view key, std::string_view json) {
    if (!body_.empty()) body_ += ',';
    body_ += Quote(key);
    body_ += ':';
    body_ += json;
    return *this;
  }
  Object& Str(std::string_view key, std::string_view v) { return Raw(key, Quote(v)); }
  Object& Str(std::string_view key, std::wstring_view v) { return Raw(key, Quote(v)); }
  Object& Int(std::string_view key, long long v) { return Raw(key, std::to_string(v)); }
  Object& Bool(std::string_view key, bool v) { return Raw(key, v ? "true" : "false"); }
  Object& Null(std::string_view key) { return Raw(key, "null"); }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

std::string Rect(const RECT& r) {
  return Object()
      .Int("x", r.left)
      .Int("y", r.top)
      .Int("w", r.right - r.left)
      .Int("h", r.bottom - r.top)
      .str();
}

void Emit(const std::string& line) {
  const std::string out = line + "\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()),
              &written, nullptr);
}

// A command's failure: reported as {"ok":false,...}.
struct ProbeError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw ProbeError{std::move(message)}; }

std::string LastErrorText(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(::GetLastError());
}

// ---- the window -----------------------------------------------------------------

// A window busy with a big paste on a loaded machine can take longer than
// 5 s to answer (and counts as hung after 5 s without reading messages).
constexpr UINT kSendTimeoutMs = 20000;

struct Context {
  std::wstring form_class = L"LettrimoForm";
};

HWND FindForm(const Context& ctx) { return ::FindWindowW(ctx.form_class.c_str(), nullptr); }

HWND RequireForm(const Context& ctx) {
  HWND form = FindForm(ctx);
  if (!form) Fail("no window of class " + Utf8(ctx.form_class));
  return form;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  // Wine answers 0 for some messages whose result is 0 (an empty box's
  // WM_GETTEXTLENGTH), and the last error is then whatever its own calls
  // left (ERROR_ACCESS_DENIED, seen on a loaded machine): only a timeout
  // and a window that is gone are failures.
  ::SetLastError(ERROR_SUCCESS);
  if (!::SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, kSendTimeoutMs, &result)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_TIMEOUT || error == ERROR_INVALID_WINDOW_HANDLE)
      Fail(LastErrorText("SendMessageTimeout") + " for message " + std::to_string(msg));
  }
  return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND hwnd) {
  const auto length = static_cast<std::size_t>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      Send(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
  text.resize(copied < length ? copied : length);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  const int n = ::GetClassNameW(hwnd, name, 256);
  return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

RECT RectInClient(HWND form, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND RequireControl(HWND form, int id) {
  HWND child = ::GetDlgItem(form, id);
  if (!child) Fail("no control with id " + std::to_string(id));
  return child;
}

std::string Hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(v));
  return Quote(std::string_view(buf));
}

std::string ControlJson(HWND form, HWND child) {
  const auto style = static_cast<std::uint32_t>(::GetWindowLongW(child, GWL_STYLE));
  const auto exstyle = static_cast<std::uint32_t>(::GetWindowLongW(child, GWL_EXSTYLE));
  const std::wstring cls = ClassOf(child);
  Object o;
  o.Int("id", ::GetDlgCtrlID(child))
      .Str("class", cls)
      .Str("text", TextOf(child))
      .Raw("rect", Rect(RectInClient(form, child)))
      .Int("style", style)
      .Raw("style_hex", Hex32(style))
      .Int("exstyle", exstyle)
      .Bool("visible", ::IsWindowVisible(child) != FALSE)
      .Bool("enabled", ::IsWindowEnabled(child) != FALSE);
  if (::lstrcmpiW(cls.c_str(), L"Edit") == 0) {
    o.Bool("readonly", (style & ES_READONLY) != 0).Bool("multiline", (style & ES_MULTILINE) != 0);
    o.Int("limit",
          static_cast<long long>(static_cast<std::uint32_t>(Send(child, EM_GETLIMITTEXT, 0, 0))));
  }
  return o.str();
}

int DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
    if (auto fn = reinterpret_cast<GetDpiForWindowFn>(
            reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")))) {
      if (const UINT dpi = fn(hwnd)) return static_cast<int>(dpi);
    }
  }
  WindowDc dc;
  return ::GetDeviceCaps(dc.get(), LOGPIXELSX);
}

// The work area of the monitor that the window is on.
RECT WorkArea(HWND form) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

std::string WindowJson(HWND form) {
  RECT client{}, window{};
  ::GetClientRect(form, &client);
  ::GetWindowRect(form, &window);
  POINT origin{0, 0};
  ::ClientToScreen(form, &origin);
  DWORD pid = 0;
  const DWORD tid = ::GetWindowThreadProcessId(form, &pid);
  const auto style = static_cast<std::uint32_t>(::GetWindowLongW(form, GWL_STYLE));
  const auto exstyle = static_cast<std::uint32_t>(::GetWindowLongW(form, GWL_EXSTYLE));
  return Object()
      .Bool("ok", true)
      .Str("caption", TextOf(form))
      .Str("class", ClassOf(form))
      .Int("client_w", client.right)
      .Int("client_h", client.bottom)
      .Int("client_x", origin.x)
      .Int("client_y", origin.y)
      .Raw("window_rect", Rect(window))
      .Raw("work_area", Rect(WorkArea(form)))
      .Int("pid", pid)
      .Int("tid", tid)
      .Int("style", style)
      .Raw("style_hex", Hex32(style))
      .Int("exstyle", exstyle)
      .Int("dpi", DpiOf(form))
      .Bool("visible", ::IsWindowVisible(form) != FALSE)
      .Bool("foreground", ::GetForegroundWindow() == form)
      .Bool("menu", ::GetMenu(form) != nullptr)
      .Bool("icon_big", Send(form, WM_GETICON, ICON_BIG, 0) != 0)
      .Bool("icon_small", Send(form, WM_GETICON, ICON_SMALL, 0) != 0)
      .str();
}

// ---- commands -----------------------------------------------------------------

using Args = std::vector<std::wstring>;

int IntArg(const Args& args, std::size_t i, const char* name) {
  if (i >= args.size()) Fail(std::string("missing argument: ") + name);
  wchar_t* end = nullptr;
  const long v = std::wcstol(args[i].c_str(), &end, 10);
  if (end == args[i].c_str() || *end != L'\0') Fail(std::string("not a number: ") + name);
  return static_cast<int>(v);
}

std::string CmdWindow(const Context& ctx, const Args&) { return WindowJson(RequireForm(ctx)); }

std::string CmdControls(const Context& ctx, const Args&) {
  HWND form = RequireForm(ctx);
  std::string list = "[";
  for (HWND child = ::GetWindow(form, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (list.size() > 1) list += ',';
    list += ControlJson(form, child);
  }
  list += ']';
  return Object().Bool("ok", true).Raw("controls", list).str();
}

std::string CmdFocus(const Context& ctx, const Args&) {
  HWND form = RequireForm(ctx);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &info)) {
    Fail(LastErrorText("GetGUIThreadInfo"));
  }
  Object o;
  o.Bool("ok", true);
  if (info.hwndFocus && ::GetParent(info.hwndFocus) == form) {
    o.Int("id", ::GetDlgCtrlID(info.hwndFocus)).Str("class", ClassOf(info.hwndFocus));
  } else {
    o.Null("id").Bool("form", info.hwndFocus == form);
  }
  o.Bool("active", info.hwndActive == form).Bool("caret", info.hwndCaret != nullptr);
  return o.str();
}

std::string CmdText(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  return Object().Bool("ok", true).Str("text", TextOf(child)).str();
}

std::string CmdSel(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  DWORD start = 0, end = 0;
  // The pointers carry the full 32-bit offsets; the packed result stops at 65535.
  const LRESULT packed =
      Send(child, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return Object()
      .Bool("ok", true)
      .Int("start", start)
      .Int("end", end)
      .Int("packed_start", LOWORD(packed))
      .Int("packed_end", HIWORD(packed))
      .str();
}

std::wstring FormatName(UINT format) {
  static const std::pair<UINT, const wchar_t*> standard[] = {
      {CF_TEXT, L"CF_TEXT"},
      {CF_BITMAP, L"CF_BITMAP"},
      {CF_METAFILEPICT, L"CF_METAFILEPICT"},
      {CF_OEMTEXT, L"CF_OEMTEXT"},
      {CF_DIB, L"CF_DIB"},
      {CF_PALETTE, L"CF_PALETTE"},
      {CF_UNICODETEXT, L"CF_UNICODETEXT"},
      {CF_ENHMETAFILE, L"CF_ENHMETAFILE"},
      {CF_HDROP, L"CF_HDROP"},
      {CF_LOCALE, L"CF_LOCALE"},
      {CF_DIBV5, L"CF_DIBV5"},
  };
  for (const auto& [id, name] : standard) {
    if (id == format) return name;
  }
  wchar_t name[256] = {};
  const int n = ::GetClipboardFormatNameW(format, name, 256);
  return n > 0 ? std::wstring(name, static_cast<std::size_t>(n)) : L"#" + std::to_wstring(format);
}

// The clipboard's text in `data`, up to its NUL and never past its block;
// valid while `lock` holds the block.
std::wstring_view LockedText(HANDLE data, const GlobalLock& lock) {
  if (!lock.data()) Fail(LastErrorText("GlobalLock"));
  const auto* p = static_cast<const wchar_t*>(lock.data());
  const std::size_t capacity = ::GlobalSize(data) / sizeof(wchar_t);
  std::size_t n = 0;
  while (n < capacity && p[n] != L'\0') ++n;
  return {p, n};
}

std::string CmdClipboard(const Context&, const Args&) {
  ClipboardSession clip;
  if (!clip.Open(nullptr, kClipboardPatienceMs)) Fail(LastErrorText("OpenClipboard"));
  std::string formats = "[";
  for (UINT f = ::EnumClipboardFormats(0); f; f = ::EnumClipboardFormats(f)) {
    if (formats.size() > 1) formats += ',';
    formats += Object().Int("id", f).Str("name", FormatName(f)).str();
  }
  formats += ']';
  Object o;
  o.Bool("ok", true).Raw("formats", formats).Int("sequence", ::GetClipboardSequenceNumber());
  DWORD owner_pid = 0;
  if (HWND owner = ::GetClipboardOwner()) ::GetWindowThreadProcessId(owner, &owner_pid);
  o.Int("owner_pid", owner_pid);
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    const GlobalLock lock(data);
    const std::wstring_view text = LockedText(data, lock);
    if (WellFormed(text)) {
      o.Str("text", text);
    } else {
      o.Null("text").Raw("text_hex", Quote(Hex16(text)));
    }
  } else {
    o.Null("text");
  }
  return o.str();
}

// A window of our own to own the clipboard: SetClipboardData needs an owner.
unique_hwnd MessageWindow() {
  unique_hwnd w(::CreateWindowExW(0, L"STATIC", L"probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr));
  if (!w) Fail(LastErrorText("CreateWindowEx"));
  return w;
}

std::string CmdSetClipboardBitmap(const Context&, const Args&) {
  unique_hwnd owner = MessageWindow();
  ClipboardSession clip;
  if (!clip.Open(owner.get(), kClipboardPatienceMs)) Fail(LastErrorText("OpenClipboard"));
  if (!::EmptyClipboard()) Fail(LastErrorText("EmptyClipboard"));
  // 8x8 monochrome checkerboard: any bitmap will do.
  static const WORD bits[8] = {0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00};
  unique_hbitmap bitmap(::CreateBitmap(8, 8, 1, 1, bits));
  if (!bitmap) Fail(LastErrorText("CreateBitmap"));
  if (!::SetClipboardData(CF_BITMAP, bitmap.get())) Fail(LastErrorText("SetClipboardData"));
  bitmap.release();  // the clipboard owns it now
  return Object().Bool("ok", true).Int("sequence", ::GetClipboardSequenceNumber()).str();
}

void PutClipboardText(std::wstring_view text);

std::string CmdSetClipboardText(const Context&, const Args& args) {
  if (args.size() < 2) Fail("missing argument: TEXT");
  PutClipboardText(args[1]);
  return Object().Bool("ok", true).Int("sequence", ::GetClipboardSequenceNumber()).str();
}

std::string CmdHoldClipboard(const Context&, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  ClipboardSession clip;
  if (!clip.Open(nullptr, kClipboardPatienceMs)) Fail(LastErrorText("OpenClipboard"));
  // Tell the caller the clipboard is held before sleeping on it.
  Emit(Object().Bool("held", true).str());
  ::Sleep(static_cast<DWORD>(ms));
  return Object().Bool("ok", true).Int("held_ms", ms).str();
}

std::string CmdPixel(const Context&, const Args& args) {
  const int x = IntArg(args, 1, "X");
  const int y = IntArg(args, 2, "Y");
  WindowDc dc;
  const COLORREF c = ::GetPixel(dc.get(), x, y);
  if (c == CLR_INVALID) Fail("GetPixel gave CLR_INVALID");
  return Object()
      .Bool("ok", true)
      .Int("r", GetRValue(c))
      .Int("g", GetGValue(c))
      .Int("b", GetBValue(c))
      .str();
}

std::string CmdClose(const Context& ctx, const Args&) {
  HWND form = RequireForm(ctx);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(form, &pid);
  if (!::PostMessageW(form, WM_CLOSE, 0, 0)) Fail(LastErrorText("PostMessage"));
  return Object().Bool("ok", true).Int("pid", pid).str();
}

// The window menu's Minimize or Restore, as the title bar's buttons send it;
// answered once the program has handled it.
std::string CmdSysCommand(const Context& ctx, const Args& args) {
  HWND form = RequireForm(ctx);
  const std::wstring what = args.size() > 1 ? args[1] : L"";
  WPARAM command;
  if (what == L"minimize")
    command = SC_MINIMIZE;
  else if (what == L"restore")
    command = SC_RESTORE;
  else
    Fail("sys-command minimize|restore");
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(form, WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, 10000, &result))
    Fail(LastErrorText("SendMessageTimeout"));
  return Object().Bool("ok", true).Bool("iconic", ::IsIconic(form) != 0).str();
}

std::string CmdWaitWindow(const Context& ctx, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    if (HWND form = FindForm(ctx); form && ::IsWindowVisible(form)) return WindowJson(form);
    if (::GetTickCount64() >= until) Fail("no visible window within " + std::to_string(ms) + " ms");
    ::Sleep(5);
  }
}

void SpinMicroseconds(LONGLONG us) {
  LARGE_INTEGER frequency, now, start;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  do {
    ::QueryPerformanceCounter(&now);
  } while ((now.QuadPart - start.QuadPart) * 1000000 < us * frequency.QuadPart);
}

// Waits up to MS for the form, then steps its GUI thread, suspending it
// between steps, until the form is shown: posted messages and stored texts
// then meet the window before its message loop has run a single timer tick.
// While the thread is stopped, `at_show(form, steps)` gives the answer, or
// nullopt to take another step. A form that goes away (an earlier instance
// closing) is given up for the next one.
template <typename AtShow>
std::string StepUntilShown(const Context& ctx, int ms, AtShow at_show) {
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    HWND form = nullptr;
    while (!(form = FindForm(ctx))) {
      if (::GetTickCount64() >= until) Fail("no window within " + std::to_string(ms) + " ms");
      ::SwitchToThread();
    }
    unique_handle thread(::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE,
                                      ::GetWindowThreadProcessId(form, nullptr)));
    if (!thread) Fail(LastErrorText("OpenThread"));
    for (int steps = 1;; ++steps) {
      {
        SuspendScope stop(thread.get());
        if (!stop.ok()) Fail(LastErrorText("SuspendThread"));
        // Returns only once the thread has really stopped.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        ::GetThreadContext(thread.get(), &context);
        if (!::IsWindow(form)) break;
        if (::IsWindowVisible(form)) {
          if (std::optional<std::string> reply = at_show(form, steps)) return *std::move(reply);
        }
      }
      if (::GetTickCount64() >= until)
        Fail("the window was not shown in time (" + std::to_string(steps) + " steps)");
      // With a core to spare, the resumed thread runs beside the probe, not
      // in its place, and Wine's SwitchToThread returns at once: stopped
      // again at once, the thread would make no headway (the window never
      // showed on 7 cores). It gets a fraction of a millisecond each step.
      ::SwitchToThread();
      SpinMicroseconds(300);
    }
  }
}

// The stored text of a control at the moment the window is first shown
// (InternalGetWindowText sends no message, so it reads a stopped thread's
// window). Arguments: ID MS.
std::string CmdCatchStartup(const Context& ctx, const Args& args) {
  const int id = IntArg(args, 1, "ID");
  return StepUntilShown(ctx, IntArg(args, 2, "MS"),
                        [id](HWND form, int steps) -> std::optional<std::string> {
                          HWND child = ::GetDlgItem(form, id);
                          if (!child) return std::nullopt;
                          wchar_t text[512] = {};
                          ::InternalGetWindowText(child, text, 512);
                          return Object()
                              .Bool("ok", true)
                              .Str("text", std::wstring_view(text))
                              .Int("steps", steps)
                              .str();
                        });
}

// ---- reliability tests: message boxes, big and raw texts, answering ----------

// The top-level windows in z-order, taken at one moment: a walk with
// FindWindowEx while a window is shown or raised can meet that window twice.
struct WindowList {
  std::vector<HWND> windows;
  bool complete = true;
};

BOOL CALLBACK CollectWindow(HWND w, LPARAM param) noexcept {
  auto& list = *reinterpret_cast<WindowList*>(param);
  try {
    list.windows.push_back(w);
    return TRUE;
  } catch (...) {
    list.complete = false;
    return FALSE;
  }
}

std::vector<HWND> TopLevelWindows() {
  WindowList list;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&list));
  if (!list.complete) Fail("out of memory listing the windows");
  return std::move(list.windows);
}

// Every visible top-level window, or those of one process (PID > 0), with
// its child windows: to catch prompts and error reports. Texts are the stored
// window texts (InternalGetWindowText sends no message), so a process
// blocked in a message box answers too.
std::string CmdWindowTree(const Context&, const Args& args) {
  const DWORD only_pid = args.size() > 1 ? static_cast<DWORD>(IntArg(args, 1, "PID")) : 0;
  std::string list = "[";
  for (HWND w : TopLevelWindows()) {
    if (!::IsWindowVisible(w)) continue;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (only_pid != 0 && pid != only_pid) continue;
    std::string children = "[";
    for (HWND c = ::GetWindow(w, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      wchar_t text[2048] = {};
      ::InternalGetWindowText(c, text, 2048);
      RECT r{};
      ::GetWindowRect(c, &r);
      if (children.size() > 1) children += ',';
      children += Object()
                      .Str("class", ClassOf(c))
                      .Int("id", ::GetDlgCtrlID(c))
                      .Str("text", std::wstring_view(text))
                      .Bool("visible", ::IsWindowVisible(c) != FALSE)
                      .Raw("rect", Rect(r))
                      .str();
    }
    children += ']';
    wchar_t caption[512] = {};
    ::InternalGetWindowText(w, caption, 512);
    RECT r{};
    ::GetWindowRect(w, &r);
    HWND owner = ::GetWindow(w, GW_OWNER);
    if (list.size() > 1) list += ',';
    list += Object()
                .Str("class", ClassOf(w))
                .Str("caption", std::wstring_view(caption))
                .Int("pid", pid)
                .Bool("enabled", ::IsWindowEnabled(w) != FALSE)
                .Str("owner_class", owner ? ClassOf(owner) : std::wstring())
                .Raw("rect", Rect(r))
                .Raw("children", children)
                .str();
  }
  list += ']';
  return Object().Bool("ok", true).Raw("windows", list).str();
}

// The test text that set-clipboard-generated makes, code unit i of n: lines
// of `line` units, the last two of each CR LF, the rest letters and digits
// that shift by one from line to line. harness.generated_text() mirrors it.
std::wstring GeneratedText(std::size_t n, std::size_t line) {
  static const wchar_t alphabet[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t kAlphabet = std::size(alphabet) - 1;
  std::wstring text(n, L'\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t column = i % line;
    text[i] = column == line - 2   ? L'\r'
              : column == line - 1 ? L'\n'
                                   : alphabet[(i / line + column) % kAlphabet];
  }
  return text;
}

void PutClipboardText(std::wstring_view text) {
  unique_hwnd owner = MessageWindow();
  ClipboardSession clip;
  if (!clip.Open(owner.get(), kClipboardPatienceMs)) Fail(LastErrorText("OpenClipboard"));
  if (!::EmptyClipboard()) Fail(LastErrorText("EmptyClipboard"));
  unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
  if (!memory) Fail(LastErrorText("GlobalAlloc"));
  {
    GlobalLock lock(memory.get());
    if (!lock.data()) Fail(LastErrorText("GlobalLock"));
    auto* p = static_cast<wchar_t*>(lock.data());
    text.copy(p, text.size());
    p[text.size()] = L'\0';
  }
  if (!::SetClipboardData(CF_UNICODETEXT, memory.get())) Fail(LastErrorText("SetClipboardData"));
  memory.release();
}

// Megabytes need not cross the pipe: the probe makes the text itself.
std::string CmdSetClipboardGenerated(const Context&, const Args& args) {
  const int n = IntArg(args, 1, "N");
  const int line = IntArg(args, 2, "LINE");
  if (n < 0 || line < 3) Fail("N must be >= 0 and LINE >= 3");
  PutClipboardText(GeneratedText(static_cast<std::size_t>(n), static_cast<std::size_t>(line)));
  return Object().Bool("ok", true).Int("length", n).str();
}

std::wstring FromHex16(const std::wstring& hex) {
  if (hex.size() % 4 != 0) Fail("HEX must be whole UTF-16 units, 4 digits each");
  std::wstring out;
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const wchar_t c = hex[k];
      const unsigned d = c >= L'0' && c <= L'9'   ? c - L'0'
                         : c >= L'a' && c <= L'f' ? c - L'a' + 10
                         : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                  : 16;
      if (d == 16) Fail("not a hex digit in HEX");
      v = v * 16 + d;
    }
    out += static_cast<wchar_t>(v);
  }
  return out;
}

// Any UTF-16, lone surrogates and NULs included, given as hex code units.
std::string CmdSetClipboardHex(const Context&, const Args& args) {
  if (args.size() < 2) Fail("missing argument: HEX");
  const std::wstring text = FromHex16(args[1]);
  PutClipboardText(text);
  return Object().Bool("ok", true).Int("length", static_cast<long long>(text.size())).str();
}

// A control's text as hex code units: exact where UTF-8 would not be.
std::string CmdTextHex(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  return Object().Bool("ok", true).Raw("hex", Quote(Hex16(TextOf(child)))).str();
}

std::uint32_t Crc32(const void* data, std::size_t bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The clipboard's text by length and CRC-32 of its UTF-16LE bytes (zlib's
// crc32), for texts too big to send whole; hex of its first and last units.
std::string CmdClipboardDigest(const Context&, const Args&) {
  ClipboardSession clip;
  if (!clip.Open(nullptr, kClipboardPatienceMs)) Fail(LastErrorText("OpenClipboard"));
  Object o;
  o.Bool("ok", true);
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (!data) return o.Null("length").str();
  const GlobalLock lock(data);
  const std::wstring_view text = LockedText(data, lock);
  const std::size_t n = text.size();
  const std::size_t edge = n < 32 ? n : 32;
  return o.Int("length", static_cast<long long>(n))
      .Int("crc32", Crc32(text.data(), n * sizeof(wchar_t)))
      .Raw("head_hex", Quote(Hex16(text.substr(0, edge))))
      .Raw("tail_hex", Quote(Hex16(text.substr(n - edge))))
      .str();
}

// Whether the form's thread answers a message within MS, and how fast.
std::string CmdPing(const Context& ctx, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  HWND form = RequireForm(ctx);
  const ULONGLONG start = ::GetTickCount64();
  DWORD_PTR result = 0;
  const bool answered = ::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                              static_cast<UINT>(ms), &result) != 0;
  return Object()
      .Bool("ok", true)
      .Bool("answered", answered)
      .Int("ms", static_cast<long long>(::GetTickCount64() - start))
      .str();
}

// Edit messages sent from outside, as a user's edit would arrive: to show
// that no handler runs after a run-time error.
std::string CmdSetSel(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  Send(child, EM_SETSEL, static_cast<WPARAM>(IntArg(args, 2, "START")),
       static_cast<LPARAM>(IntArg(args, 3, "END")));
  return Object().Bool("ok", true).str();
}

std::string CmdReplaceSel(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  if (args.size() < 3) Fail("missing argument: TEXT");
  // EM_REPLACESEL passes a pointer: the text goes across in the message.
  Send(child, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(args[2].c_str()));
  return Object().Bool("ok", true).str();
}

std::string CmdPressButton(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  Send(child, BM_CLICK, 0, 0);
  return Object().Bool("ok", true).str();
}

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// A plain top-level window with an edit box, shown for MS: the trivial GUI
// program whose writes to the prefix are Wine's own.
std::string CmdShowWindow(const Context&, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"ProbePlainWindow";
  ::RegisterClassExW(&wc);
  unique_hwnd w(::CreateWindowExW(0, wc.lpszClassName, L"probe window",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr));
  if (!w) Fail(LastErrorText("CreateWindowEx"));
  ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10,
                    200, 100, w.get(), nullptr, wc.hInstance, nullptr);
  Emit(Object().Bool("shown", true).str());
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  MSG msg;
  while (::GetTickCount64() < until) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return Object().Bool("ok", true).str();
}

// Posts messages to controls of the form at the moment it is first shown,
// so that they come before the first timer tick: posted messages go ahead of
// WM_TIMER, which is made only when the queue is empty. Arguments: MS, then
// ID MESSAGE WPARAM triples. Answers with Label1's stored text as it was
// (the placeholder while no tick has run).
std::string CmdPostAtShow(const Context& ctx, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  if (args.size() < 5 || (args.size() - 2) % 3 != 0) Fail("give ID MESSAGE WPARAM triples");
  return StepUntilShown(ctx, ms, [&args](HWND form, int steps) -> std::optional<std::string> {
    wchar_t label[256] = {};
    const int counter = lettrimo::win32::ControlWindowId(lettrimo::ui::ControlId::Label1);
    if (HWND l = ::GetDlgItem(form, counter)) ::InternalGetWindowText(l, label, 256);
    int posted = 0;
    for (std::size_t i = 2; i + 2 < args.size(); i += 3) {
      HWND target = ::GetDlgItem(form, IntArg(args, i, "ID"));
      if (!target) Fail("no control with id " + Utf8(args[i]));
      if (!::PostMessageW(target, static_cast<UINT>(IntArg(args, i + 1, "MESSAGE")),
                          static_cast<WPARAM>(IntArg(args, i + 2, "WPARAM")), 0))
        Fail(LastErrorText("PostMessage"));
      ++posted;
    }
    return Object()
        .Bool("ok", true)
        .Int("posted", posted)
        .Int("steps", steps)
        .Str("label1", std::wstring_view(label))
        .str();
  });
}

// GDI and USER objects of the form's process as Windows counts them. Wine's
// GetGuiResources gives 0 always: there the soak test reads Wine's gdi trace.
std::string CmdGuiResources(const Context& ctx, const Args&) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(RequireForm(ctx), &pid);
  unique_handle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process) Fail(LastErrorText("OpenProcess"));
  return Object()
      .Bool("ok", true)
      .Int("gdi", ::GetGuiResources(process.get(), GR_GDIOBJECTS))
      .Int("user", ::GetGuiResources(process.get(), GR_USEROBJECTS))
      .str();
}

// Starts Wine's desktop process and waits up to MS for it to be ready. The
// first window of a prefix starts it too, but waits 10 s for it, which a
// loaded machine can miss: no window of that process can then be made at all
// ("no driver could be loaded"). Run on its own, before any window is made.
// When a desktop runs already, the one started here ends at once.
std::string CmdStartDesktop(const Context&, const Args& args) {
  const int ms = IntArg(args, 1, "MS");
  wchar_t windows[MAX_PATH] = {};
  if (!::GetWindowsDirectoryW(windows, MAX_PATH)) Fail(LastErrorText("GetWindowsDirectory"));
  const std::wstring exe = std::wstring(windows) + L"\\system32\\explorer.exe";
  std::wstring command = L"\"" + exe + L"\" /desktop";
  // Its standard handles go nowhere: it outlives the probe, and would hold
  // the pipes of whoever reads the probe's answer.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE opened =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) Fail(LastErrorText("CreateFile of NUL"));
  unique_handle nul(opened);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, windows, &startup, &started))
    Fail(LastErrorText("CreateProcess of explorer.exe /desktop"));
  unique_handle process(started.hProcess);
  unique_handle thread(started.hThread);
  const DWORD waited = ::WaitForInputIdle(process.get(), static_cast<DWORD>(ms));
  if (waited == WAIT_TIMEOUT)
    Fail("the desktop was not ready within " + std::to_string(ms) + " ms");
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process.get(), &code);
  return Object()
      .Bool("ok", true)
      .Bool("running", code == STILL_ACTIVE)
      .Int("exit_code", static_cast<long long>(code))
      .str();
}

// Whether this prefix's desktop can hold a top-level window. When Wine's
// desktop process did not start in time, no window of this process can be
// created.
std::string CmdDesktop(const Context&, const Args&) {
  unique_hwnd w(::CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr));
  if (!w) Fail(LastErrorText("CreateWindowEx of a top-level window"));
  return Object().Bool("ok", true).str();
}

// ---- accessibility, read as a screen reader reads it --------------------------

// The probe's thread in the multi-threaded apartment, joined once.
void RequireCom() {
  static const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(joined) && joined != RPC_E_CHANGED_MODE)
    Fail("CoInitializeEx failed, " + std::to_string(static_cast<long>(joined)));
}

class AccessibleRef {
 public:
  AccessibleRef() = default;
  AccessibleRef(const AccessibleRef&) = delete;
  AccessibleRef& operator=(const AccessibleRef&) = delete;
  ~AccessibleRef() {
    if (p_) p_->Release();
  }
  IAccessible* get() const noexcept { return p_; }
  IAccessible** put() noexcept { return &p_; }

 private:
  IAccessible* p_ = nullptr;
};

class BstrOwner {
 public:
  BstrOwner() = default;
  BstrOwner(const BstrOwner&) = delete;
  BstrOwner& operator=(const BstrOwner&) = delete;
  ~BstrOwner() { ::SysFreeString(b_); }
  BSTR* put() noexcept { return &b_; }
  std::wstring_view view() const noexcept {
    return b_ ? std::wstring_view(b_, ::SysStringLen(b_)) : std::wstring_view();
  }

 private:
  BSTR b_ = nullptr;
};

VARIANT Self() {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

// The control's client object, from this process, as a screen reader asks:
// the program answers WM_GETOBJECT or the system makes one.
void RequireAccessible(HWND child, AccessibleRef& out) {
  RequireCom();
  const HRESULT hr =
      ::AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                   reinterpret_cast<void**>(out.put()));
  if (FAILED(hr) || !out.get())
    Fail("AccessibleObjectFromWindow failed, " + Hex32(static_cast<std::uint32_t>(hr)));
}

// A string property: its text, or null where the object has none.
template <typename Getter>
void AccString(Object& o, std::string_view key, Getter get) {
  BstrOwner text;
  const HRESULT hr = get(text.put());
  if (hr == S_OK)
    o.Str(key, text.view());
  else
    o.Null(key);
}

//   acc ID: name, description, value, role, state and default action of a
//   control's accessible object.
std::string CmdAcc(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  AccessibleRef acc;
  RequireAccessible(child, acc);
  IAccessible* a = acc.get();
  Object o;
  o.Bool("ok", true);
  AccString(o, "name", [&](BSTR* b) { return a->get_accName(Self(), b); });
  AccString(o, "description", [&](BSTR* b) { return a->get_accDescription(Self(), b); });
  AccString(o, "value", [&](BSTR* b) { return a->get_accValue(Self(), b); });
  AccString(o, "default_action", [&](BSTR* b) { return a->get_accDefaultAction(Self(), b); });
  VARIANT role;
  ::VariantInit(&role);
  if (a->get_accRole(Self(), &role) == S_OK && role.vt == VT_I4) {
    wchar_t text[128] = {};
    const UINT n = ::GetRoleTextW(static_cast<DWORD>(role.lVal), text, 128);
    o.Int("role", role.lVal).Str("role_text", std::wstring_view(text, n));
  } else {
    o.Null("role").Null("role_text");
  }
  ::VariantClear(&role);
  VARIANT state;
  ::VariantInit(&state);
  if (a->get_accState(Self(), &state) == S_OK && state.vt == VT_I4)
    o.Int("state", state.lVal);
  else
    o.Null("state");
  ::VariantClear(&state);
  return o.str();
}

//   acc-do ID: the default action of a control's accessible object.
std::string CmdAccDo(const Context& ctx, const Args& args) {
  HWND child = RequireControl(RequireForm(ctx), IntArg(args, 1, "ID"));
  AccessibleRef acc;
  RequireAccessible(child, acc);
  const HRESULT hr = acc.get()->accDoDefaultAction(Self());
  return Object().Bool("ok", true).Raw("hr", Hex32(static_cast<std::uint32_t>(hr))).str();
}

//   set-syscolour INDEX RGB: the test build sets system colour INDEX
//   (COLOR_*) to RGB (hex RRGGBB) inside the program, where a Wine
//   process's system colours live.
std::string CmdSetSysColour(const Context& ctx, const Args& args) {
  const int index = IntArg(args, 1, "INDEX");
  if (args.size() < 3) Fail("missing argument: RGB");
  wchar_t* end = nullptr;
  const unsigned long rgb = std::wcstoul(args[2].c_str(), &end, 16);
  if (end == args[2].c_str() || *end != L'\0' || rgb > 0xFFFFFF) Fail("not a colour: RGB");
  const DWORD thread = ::GetWindowThreadProcessId(RequireForm(ctx), nullptr);
  const UINT message = ::RegisterWindowMessageW(L"LettrimoTestSetSysColour");
  const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  if (!::PostThreadMessageW(thread, message, static_cast<WPARAM>(index),
                            static_cast<LPARAM>(colour)))
    Fail(LastErrorText("PostThreadMessage"));
  return Object().Bool("ok", true).str();
}

//   syscolour INDEX: system colour INDEX as this process has it (hex RRGGBB).
std::string CmdSysColour(const Context&, const Args& args) {
  const COLORREF c = ::GetSysColor(IntArg(args, 1, "INDEX"));
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return Object().Bool("ok", true).Str("rgb", std::string_view(hex)).str();
}

using Handler = std::string (*)(const Context&, const Args&);

struct Command {
  std::wstring_view name;
  Handler run;
};

const Command kCommands[] = {
    {L"window", CmdWindow},
    {L"controls", CmdControls},
    {L"focus", CmdFocus},
    {L"text", CmdText},
    {L"sel", CmdSel},
    {L"clipboard", CmdClipboard},
    {L"set-clipboard-bitmap", CmdSetClipboardBitmap},
    {L"set-clipboard-text", CmdSetClipboardText},
    {L"hold-clipboard", CmdHoldClipboard},
    {L"pixel", CmdPixel},
    {L"close", CmdClose},
    {L"sys-command", CmdSysCommand},
    {L"desktop", CmdDesktop},
    {L"start-desktop", CmdStartDesktop},
    {L"wait-window", CmdWaitWindow},
    {L"catch-startup", CmdCatchStartup},
    {L"window-tree", CmdWindowTree},
    {L"set-clipboard-generated", CmdSetClipboardGenerated},
    {L"set-clipboard-hex", CmdSetClipboardHex},
    {L"text-hex", CmdTextHex},
    {L"clipboard-digest", CmdClipboardDigest},
    {L"ping", CmdPing},
    {L"set-sel", CmdSetSel},
    {L"replace-sel", CmdReplaceSel},
    {L"press-button", CmdPressButton},
    {L"show-window", CmdShowWindow},
    {L"post-at-show", CmdPostAtShow},
    {L"gui-resources", CmdGuiResources},
    {L"acc", CmdAcc},
    {L"acc-do", CmdAccDo},
    {L"set-syscolour", CmdSetSysColour},
    {L"syscolour", CmdSysColour},
};

// Runs one command; false when it failed.
bool RunOne(const Context& ctx, const Args& args) {
  std::string reply;
  bool ok = false;
  try {
    if (args.empty()) Fail("no command");
    const Command* found = nullptr;
    for (const auto& c : kCommands) {
      if (c.name == args[0]) found = &c;
    }
    if (!found) Fail("unknown command: " + Utf8(args[0]));
    reply = found->run(ctx, args);
    ok = true;
  } catch (const ProbeError& e) {
    reply = Object().Bool("ok", false).Str("error", e.message).str();
  } catch (const std::exception& e) {
    reply = Object().Bool("ok", false).Str("error", e.what()).str();
  }
  Emit(reply);
  return ok;
}

Args SplitServeLine(std::string_view line) {
  Args fields;
  std::string field;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.push_back(Wide(field));
      field.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      field += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      field += c;
    }
  }
  fields.push_back(Wide(field));
  return fields;
}

int Serve(const Context& ctx) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) return 0;
    pending.append(buf, got);
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      RunOne(ctx, SplitServeLine(line));
    }
  }
}

int Main() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return 2;
  Args args(argv + 1, argv + argc);
  ::LocalFree(argv);
  Context ctx;
  if (args.size() >= 2 && args[0] == L"--class") {
    ctx.form_class = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!args.empty() && args[0] == L"serve") return Serve(ctx);
  return RunOne(ctx, args) ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return Main();
  } catch (...) {
    Emit(R"({"ok":false,"error":"unexpected failure"})");
    return 2;
  }
}
