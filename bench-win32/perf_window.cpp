// Hosts the real window (the forms runtime on Form1, as Lettrimo.exe runs
// it) or the bare comparison window, and drives it from a second thread of
// the same process, so that big texts move by pointer and the process's own
// CPU and memory figures belong to the window alone. perf_bench starts it
// and reads the records it writes, one a line, to its standard output:
//
//   perf_window update [--smoke]         both windows side by side
//   perf_window idle real|bare SECONDS START_EVENT
//   perf_window wakeups real|bare SECONDS START_EVENT   shown, minimised, restored
//   perf_window memory real|bare CHARS
//   perf_window wrap [--smoke]           one long line: edit and rich edit
//   perf_window replace [--smoke]        a change written whole or in place
//   perf_window bare | bare-full         the bare window (bare-full: with all
//                                        eleven controls), until closed
#include <windows.h>

#include <richedit.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "bench-native/counting_allocator.h"
#include "bench-win32/bare_window.h"
#include "bench-win32/perf_common.h"
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/text_replacement.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_forms.h"
#include "ui/win32/win32_system.h"
#include "ui/win32/win32_text_write.h"
#include "ui/win32/word_break.h"

namespace lettrimo::perf {
namespace {

using win32::unique_handle;
using win32::unique_hwnd;

HINSTANCE g_instance = nullptr;
DWORD g_main_thread = 0;
int g_exit_code = 0;

// --- The test texts, as the builder benchmarks make them.

// Typed prose with a CR LF every 68 characters, exactly `length` characters.
std::u16string LinesText(std::size_t length) {
  static const std::u16string kLine =
      u"The quick brown fox jumps over the lazy dog, \"quoted\" 0123456789.\r\n";
  std::u16string text;
  text.reserve(length);
  while (text.size() < length) text.append(kLine, 0, std::min(kLine.size(), length - text.size()));
  return text;
}

// The same prose as one paragraph: words and spaces, no line break.
std::u16string OneLineText(std::size_t length) {
  static const std::u16string kWords =
      u"The quick brown fox jumps over the lazy dog, \"quoted\" 0123456789. ";
  std::u16string text;
  text.reserve(length);
  while (text.size() < length)
    text.append(kWords, 0, std::min(kWords.size(), length - text.size()));
  return text;
}

// The snippet for the stored name, spelt out independently of the builder.
std::u16string ExpectedSnippet(const std::u16string& message, std::size_t count) {
  const std::string digits = std::to_string(count);
  const std::u16string number(digits.begin(), digits.end());
  return u"new string[" + number + u"];\r\nformat(string, sizeof(string), \"" + message + u"\");";
}

// --- Output: one record per line on the standard output handle, which is
// the orchestrator's pipe for the window programs.

void Emit(const std::string& line) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const std::string text = line + "\n";
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE)
    ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Fail(const std::string& why) {
  Emit("error\t" + why);
  g_exit_code = 2;
}

// --- Finding the windows.

struct WindowSearch {
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK MatchVisible(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[64];
  if (::GetClassNameW(hwnd, name, 64) && std::wcscmp(name, s->cls) == 0 &&
      ::IsWindowVisible(hwnd)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindThreadWindow(DWORD thread, const wchar_t* cls) {
  WindowSearch search{cls, nullptr};
  ::EnumThreadWindows(thread, MatchVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring TextOf(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

bool SameText(HWND hwnd, const std::u16string& expected) {
  if (static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) != expected.size()) return false;
  const std::wstring text = TextOf(hwnd);
  return text.size() == expected.size() &&
         std::wmemcmp(text.data(), Wide(expected), text.size()) == 0;
}

// The real window once it is shown and its first tick has replaced the
// stored caption "Characters: 200" with the caret offset 0.
HWND WaitForRealWindow() {
  const double deadline = Seconds() + 30;
  while (Seconds() < deadline) {
    if (const HWND form = FindThreadWindow(g_main_thread, win32::kFormClass)) {
      const HWND label = ::GetDlgItem(form, kCounterId);
      if (label != nullptr && TextOf(label) == L"Characters: 0") return form;
    }
    ::Sleep(1);
  }
  return nullptr;
}

void Close(HWND hwnd) {
  if (hwnd != nullptr) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

// Paints whatever is pending in the window and its controls, on its thread.
void PaintNow(HWND form) {
  ::RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// PaintNow, then until the window's thread has finished what it was doing:
// its own loop may have taken a paint before PaintNow found it, and goes on
// painting after PaintNow returns.
void Settle(HWND form) {
  PaintNow(form);
  ::SendMessageW(form, WM_NULL, 0, 0);
  PaintNow(form);
}

// --- Counting and timing what a window does, by replacing its window
// procedure from this thread (allowed within one process). The counters are
// read only after a SendMessage round trip, which orders them.

struct Watch {
  WNDPROC original = nullptr;
  std::atomic<int> paints{0};
  std::atomic<int> timers{0};
  // Entry and exit of the last EN_CHANGE of the input box (the handler) or
  // of the last WM_SETTEXT (the snippet box's write).
  double enter = 0;
  double leave = 0;
};

Watch g_form_watch, g_label_watch, g_snippet_watch;

// The user's change of the real window's input box, made on the window's
// own thread and timed there, as the bare window times its own.
constexpr UINT kRealChange = WM_APP + 2;
struct RealChange {
  HWND box = nullptr;
  const wchar_t* typed = nullptr;
  double seconds = 0;
};

LRESULT CALLBACK FormWatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) g_form_watch.timers.fetch_add(1, std::memory_order_relaxed);
  if (message == kRealChange) {
    auto& change = *reinterpret_cast<RealChange*>(lparam);
    const double t0 = Seconds();
    ::SendMessageW(change.box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(change.typed));
    change.seconds = Seconds() - t0;
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE && LOWORD(wparam) == kInputId) {
    g_form_watch.enter = Seconds();
    const LRESULT r = ::CallWindowProcW(g_form_watch.original, hwnd, message, wparam, lparam);
    g_form_watch.leave = Seconds();
    return r;
  }
  return ::CallWindowProcW(g_form_watch.original, hwnd, message, wparam, lparam);
}

LRESULT CALLBACK LabelWatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) g_label_watch.paints.fetch_add(1, std::memory_order_relaxed);
  return ::CallWindowProcW(g_label_watch.original, hwnd, message, wparam, lparam);
}

// Marks in the handler's run, from the messages it sends the two boxes: the
// read of the input box (WM_GETTEXT), the snippet box's length (the first
// thing the runtime's write asks, so the build has ended), and the first
// message of the write itself (EM_GETSEL of the replacement, or WM_SETTEXT
// of a full write), so that comparing lies between the last two.
struct Marks {
  double read_enter = 0, read_leave = 0;
  double length = 0;
  double apply = 0;
  void Reset() { *this = {}; }
} g_marks;

Watch g_input_watch;

LRESULT CALLBACK InputWatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_GETTEXT)
    return ::CallWindowProcW(g_input_watch.original, hwnd, message, wparam, lparam);
  g_marks.read_enter = Seconds();
  const LRESULT r = ::CallWindowProcW(g_input_watch.original, hwnd, message, wparam, lparam);
  g_marks.read_leave = Seconds();
  return r;
}

LRESULT CALLBACK SnippetWatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETTEXTLENGTH && g_marks.length == 0) g_marks.length = Seconds();
  if ((message == EM_GETSEL || message == WM_SETTEXT) && g_marks.length != 0 && g_marks.apply == 0)
    g_marks.apply = Seconds();
  if (message != WM_SETTEXT)
    return ::CallWindowProcW(g_snippet_watch.original, hwnd, message, wparam, lparam);
  g_snippet_watch.enter = Seconds();
  const LRESULT r = ::CallWindowProcW(g_snippet_watch.original, hwnd, message, wparam, lparam);
  g_snippet_watch.leave = Seconds();
  return r;
}

bool Hook(HWND hwnd, Watch& watch, WNDPROC proc) {
  watch.original = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  return watch.original != nullptr;
}

void Unhook(HWND hwnd, Watch& watch) {
  if (watch.original != nullptr)
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch.original));
}

// --- update: a change of the input box, in the real window and in the bare
// one, until the snippet box holds the snippet and both are painted.

struct UpdateCase {
  const char* shape;  // "lines" or "one line"
  std::size_t length;
  int reps;
  // The whole text pasted into the empty box, or one of its characters
  // typed into the rest: its last one, or the one in its middle.
  enum Change { kPaste, kAtEnd, kInMiddle } change = kPaste;
  bool keystroke() const { return change != kPaste; }
};

std::u16string MessageFor(const UpdateCase& c) {
  return std::string(c.shape) == "lines" ? LinesText(c.length) : OneLineText(c.length);
}

bool CheckAlike(HWND real_box, HWND bare_box, const char* name) {
  const LONG real_style = ::GetWindowLongW(real_box, GWL_STYLE);
  const LONG bare_style = ::GetWindowLongW(bare_box, GWL_STYLE);
  const LONG real_ex = ::GetWindowLongW(real_box, GWL_EXSTYLE);
  const LONG bare_ex = ::GetWindowLongW(bare_box, GWL_EXSTYLE);
  LOGFONTW real_font{}, bare_font{};
  ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(real_box, WM_GETFONT, 0, 0)),
               sizeof real_font, &real_font);
  ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(bare_box, WM_GETFONT, 0, 0)),
               sizeof bare_font, &bare_font);
  RECT real_rect, bare_rect;
  ::GetClientRect(real_box, &real_rect);
  ::GetClientRect(bare_box, &bare_rect);
  const bool same_font = real_font.lfHeight == bare_font.lfHeight &&
                         real_font.lfWeight == bare_font.lfWeight &&
                         std::wcscmp(real_font.lfFaceName, bare_font.lfFaceName) == 0;
  // The same window class: with the manifest's common controls 6 an EDIT is
  // comctl32's, otherwise user32's, and the two are different code.
  const bool same_class =
      ::GetClassLongPtrW(real_box, GCLP_WNDPROC) == ::GetClassLongPtrW(bare_box, GCLP_WNDPROC) &&
      ::GetClassLongW(real_box, GCW_ATOM) == ::GetClassLongW(bare_box, GCW_ATOM);
  const bool same = same_class && real_style == bare_style && real_ex == bare_ex && same_font &&
                    real_rect.right == bare_rect.right && real_rect.bottom == bare_rect.bottom &&
                    ::SendMessageW(real_box, EM_GETLIMITTEXT, 0, 0) ==
                        ::SendMessageW(bare_box, EM_GETLIMITTEXT, 0, 0);
  if (!same)
    Fail(Format("%s differs from the bare box: class %s, style %08lx/%08lx ex %08lx/%08lx", name,
                same_class ? "same" : "differs", static_cast<unsigned long>(real_style),
                static_cast<unsigned long>(bare_style), static_cast<unsigned long>(real_ex),
                static_cast<unsigned long>(bare_ex)));
  return same;
}

std::vector<UpdateCase> UpdateCases(bool smoke) {
  using C = UpdateCase;
  return smoke ? std::vector<UpdateCase>{{"lines", 1 << 10, 2},
                                         {"lines", 10 << 10, 1},
                                         {"one line", 2000, 1},
                                         {"lines", 10 << 10, 1, C::kAtEnd},
                                         {"lines", 10 << 10, 2, C::kInMiddle}}
               : std::vector<UpdateCase>{{"lines", 1 << 10, 41},
                                         {"lines", 100 << 10, 11},
                                         {"lines", 1 << 20, 5},
                                         {"one line", 20000, 3},
                                         {"one line", 80000, 3},
                                         {"lines", 1 << 10, 41, C::kAtEnd},
                                         {"lines", 100 << 10, 11, C::kAtEnd},
                                         {"lines", 1 << 20, 5, C::kAtEnd},
                                         {"one line", 80000, 5, C::kAtEnd},
                                         {"lines", 1 << 10, 41, C::kInMiddle},
                                         {"lines", 100 << 10, 15, C::kInMiddle},
                                         {"lines", 1 << 20, 9, C::kInMiddle},
                                         {"lines", 10 << 20, 3, C::kInMiddle},
                                         {"one line", 20000, 9, C::kInMiddle}};
}

// The boxes of the real window and of the bare one.
struct UpdateWindows {
  HWND form, text1, text2;
  HWND bare_form, bare1, bare2;
};

// One case's texts: the message, the change and what each box holds before
// and after it.
struct UpdateTexts {
  explicit UpdateTexts(const UpdateCase& c)
      : message(MessageFor(c)),
        // Where the change goes in, and so where the caret ends (the count).
        at(c.change == UpdateCase::kPaste   ? 0
           : c.change == UpdateCase::kAtEnd ? message.size() - 1
                                            : message.size() / 2),
        typed_length(c.keystroke() ? 1 : message.size()),
        snippet(ExpectedSnippet(message, at + typed_length)),
        before(c.keystroke() ? message.substr(0, at) + message.substr(at + 1) : u""),
        typed(message.substr(at, typed_length)),
        snippet_before(ExpectedSnippet(before, at)),
        keystroke(c.keystroke()) {}

  // Brings a window to the state before the change: its input box holding
  // `before` with the caret where the change goes, its snippet box the
  // snippet for it.
  void Prepare(HWND box, HWND snippet_box, HWND window) const {
    if (keystroke && static_cast<std::size_t>(::GetWindowTextLengthW(box)) == message.size()) {
      // Take the typed character back out: setting a long line anew would
      // cost the box seconds of wrapping each time. In the real window this
      // is a change, and the handler rewrites the snippet box.
      ::SendMessageW(box, EM_SETSEL, at, at + 1);
      ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    } else {
      // A write the box reports no change for.
      ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(before)));
    }
    ::SendMessageW(box, EM_SETSEL, at, at);
    // Both snippet boxes alike, as the change finds them (for a paste: the
    // snippet of the empty message): an unchanged text would cost a box
    // less. The real one holds it already where its handler has just
    // written it.
    if (!SameText(snippet_box, snippet_before))
      ::SendMessageW(snippet_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(snippet_before)));
    // Each window changes as the active one, with the focus in its input
    // box, as the user's window is.
    ::SetForegroundWindow(window);
    PaintNow(window);
  }

  const std::u16string message;
  const std::size_t at;
  const std::size_t typed_length;
  const std::u16string snippet;
  const std::u16string before;  // what the input box holds before the change
  const std::u16string typed;   // the change itself
  const std::u16string snippet_before;
  const bool keystroke;
};

// Per contender and step, the seconds of every run.
using UpdateSteps = std::map<std::string, std::vector<double>>;

// The real window's update, step by step; false once it went wrong.
bool TimeRealUpdate(const UpdateWindows& w, const UpdateCase& c, const UpdateTexts& t,
                    UpdateSteps& steps, int& big_allocations) {
  t.Prepare(w.text1, w.text2, w.form);
  // The text-sized buffers of the C++ code: at least the message's size.
  bench::CountAllocationsFrom(t.message.size());
  const std::uint64_t allocations_before = bench::CountedAllocations();
  g_marks.Reset();
  const double t0 = Seconds();
  // The user's change: one message to the input box, as a paste or a
  // keystroke makes it, sent by the window's own thread; the seconds it
  // took there.
  RealChange work{w.text1, Wide(t.typed)};
  ::SendMessageW(w.form, kRealChange, 0, reinterpret_cast<LPARAM>(&work));
  const double input_and_handler = work.seconds;
  const double t1 = Seconds();
  PaintNow(w.form);
  const double t2 = Seconds();
  big_allocations = static_cast<int>(bench::CountedAllocations() - allocations_before);
  bench::CountAllocationsFrom(0);
  const double handler = g_form_watch.leave - g_form_watch.enter;
  const double text2_write = g_snippet_watch.leave - g_snippet_watch.enter;
  steps["real"].push_back(t2 - t0);
  steps["real.input"].push_back(input_and_handler - handler);
  steps["real.handler"].push_back(handler - text2_write);
  steps["real.text2"].push_back(text2_write);
  // The handler's run, step by step (see Marks).
  if (g_marks.length != 0 && g_marks.apply != 0) {
    steps["real.read"].push_back(g_marks.read_leave - g_marks.read_enter);
    steps["real.build"].push_back(g_marks.length - g_marks.read_leave);
    steps["real.compare"].push_back(g_marks.apply - g_marks.length);
    steps["real.apply"].push_back(g_form_watch.leave - g_marks.apply);
  }
  steps["real.paint"].push_back(t2 - t1);
  if (!SameText(w.text2, t.snippet) || !SameText(w.text1, t.message)) {
    Fail(Format("the real window's snippet is wrong at %zu", c.length));
    return false;
  }
  return true;
}

// The bare window's: given the message by WM_SETTEXT (the limit as defined;
// for a keystroke, the keystroke itself), then the snippet ("bare"); or
// given the same change as the real one, writing the snippet from within
// the input box's EN_CHANGE as the real one does ("same").
bool TimeBareUpdate(const UpdateWindows& w, const UpdateCase& c, const UpdateTexts& t,
                    bool in_change, UpdateSteps& steps) {
  const std::string key = in_change ? "same" : "bare";
  t.Prepare(w.bare1, w.bare2, w.bare_form);
  BareChange work;
  if (!in_change && !c.keystroke()) work.message = Wide(t.message);
  work.in_change = in_change;
  work.typed = Wide(t.typed);
  work.at = t.at;
  work.snippet = Wide(t.snippet);
  const double t0 = Seconds();
  ::SendMessageW(w.bare_form, kBareChange, 0, reinterpret_cast<LPARAM>(&work));
  const double t1 = Seconds();
  PaintNow(w.bare_form);
  const double t2 = Seconds();
  steps[key].push_back(t2 - t0);
  steps[key + ".input"].push_back(work.input_seconds);
  steps[key + ".text2"].push_back(work.snippet_seconds);
  steps[key + ".paint"].push_back(t2 - t1);
  if (!SameText(w.bare2, t.snippet) || !SameText(w.bare1, t.message)) {
    Fail("the bare window lost the text");
    return false;
  }
  return true;
}

// Medians in seconds, by contender and step; then the text-sized
// allocations of one real update.
void EmitUpdate(const UpdateCase& c, const UpdateSteps& steps, int big_allocations) {
  std::string record =
      Format("update\t%s\t%zu\t%d\t%d\t%s", c.shape, c.length, c.reps, big_allocations,
             c.change == UpdateCase::kPaste   ? "paste"
             : c.change == UpdateCase::kAtEnd ? "keystroke"
                                              : "middle");
  for (const auto& [key, values] : steps)
    record += Format("\t%s=%.6f", key.c_str(), Median(values));
  Emit(record);
}

void RunUpdate(bool smoke, HWND bare_form) {
  const HWND form = WaitForRealWindow();
  if (form == nullptr || bare_form == nullptr) return Fail("the windows did not open");
  const UpdateWindows w{
      form,      ::GetDlgItem(form, kInputId),      ::GetDlgItem(form, kSnippetId),
      bare_form, ::GetDlgItem(bare_form, kInputId), ::GetDlgItem(bare_form, kSnippetId)};
  if (!CheckAlike(w.text1, w.bare1, "Text1") || !CheckAlike(w.text2, w.bare2, "Text2")) return;
  if (!Hook(form, g_form_watch, FormWatchProc) ||
      !Hook(w.text2, g_snippet_watch, SnippetWatchProc) ||
      !Hook(w.text1, g_input_watch, InputWatchProc))
    return Fail("could not watch the real window");

  for (const UpdateCase& c : UpdateCases(smoke)) {
    const UpdateTexts t(c);
    UpdateSteps steps;
    int big_allocations = -1;
    // The real window, the bare one and the bare one with the real one's
    // change, rotating which goes first, so that drift falls on all alike.
    const int contenders = 3;
    for (int rep = 0; rep < c.reps; ++rep) {
      for (int turn = 0; turn < contenders; ++turn) {
        const int contender = (turn + rep) % contenders;
        const bool ok = contender == 0 ? TimeRealUpdate(w, c, t, steps, big_allocations)
                                       : TimeBareUpdate(w, c, t, contender == 2, steps);
        if (!ok) return;
      }
    }
    EmitUpdate(c, steps, big_allocations);
  }
  Unhook(w.text1, g_input_watch);
  Unhook(w.text2, g_snippet_watch);
  Unhook(form, g_form_watch);
}

// --- idle: CPU and repaints over the same seconds in two processes.

void RunIdle(bool real_window, double seconds, const std::wstring& start_event, HWND bare_form) {
  const HWND form = real_window ? WaitForRealWindow() : bare_form;
  if (form == nullptr) return Fail("the window did not open");
  const HWND label = real_window ? ::GetDlgItem(form, kCounterId) : nullptr;
  if (!Hook(form, g_form_watch, FormWatchProc) ||
      (label != nullptr && !Hook(label, g_label_watch, LabelWatchProc)))
    return Fail("could not watch the window");
  const unique_handle start(::OpenEventW(SYNCHRONIZE, FALSE, start_event.c_str()));
  const std::wstring pid = LinuxPidOf({"perf_window", real_window ? "idle real" : "idle bare",
                                       std::string(start_event.begin(), start_event.end())});
  Emit("ready");
  if (start) ::WaitForSingleObject(start.get(), 60000);

  ::SendMessageW(form, WM_NULL, 0, 0);
  const int ticks0 = g_form_watch.timers;
  const int paints0 = g_label_watch.paints;
  const double cpu0 = LinuxCpuSeconds(pid);
  const double times0 = OwnCpuSecondsFromTimes();
  const double wall0 = Seconds();
  ::Sleep(static_cast<DWORD>(seconds * 1000));
  const double cpu1 = LinuxCpuSeconds(pid);
  const double times1 = OwnCpuSecondsFromTimes();
  const double wall1 = Seconds();
  ::SendMessageW(form, WM_NULL, 0, 0);
  const int ticks = g_form_watch.timers - ticks0;
  const int paints = g_label_watch.paints - paints0;
  std::string caption = "-";
  if (label != nullptr) {
    const std::wstring text = TextOf(label);
    caption.assign(text.begin(), text.end());
  }
  // Whether the window was the active one, with the input box's caret
  // blinking: only one window of a desktop is.
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const bool active = ::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &gui) &&
                      gui.hwndActive == form && gui.hwndCaret != nullptr;
  // Seconds: CPU (schedstat, or GetProcessTimes where that is missing),
  // wall time, CPU by GetProcessTimes; then ticks, label repaints, caption.
  const double cpu = cpu0 >= 0 && cpu1 >= 0 ? cpu1 - cpu0 : times1 - times0;
  Emit(Format("idle\t%s\t%.6f\t%.6f\t%.6f\t%d\t%d\t%s\t%d", real_window ? "real" : "bare", cpu,
              wall1 - wall0, times1 - times0, ticks, label != nullptr ? paints : -1,
              caption.c_str(), active ? 1 : 0));
  if (label != nullptr) Unhook(label, g_label_watch);
  Unhook(form, g_form_watch);
}

// --- wakeups: the form's timer messages a second while it is shown, then
// minimised and restored by the window menu's commands, as the title bar's
// buttons send them.

void RunWakeups(bool real_window, double seconds, const std::wstring& start_event, HWND bare_form) {
  const HWND form = real_window ? WaitForRealWindow() : bare_form;
  if (form == nullptr) return Fail("the window did not open");
  if (!Hook(form, g_form_watch, FormWatchProc)) return Fail("could not watch the window");
  const unique_handle start(::OpenEventW(SYNCHRONIZE, FALSE, start_event.c_str()));
  Emit("ready");
  if (start) ::WaitForSingleObject(start.get(), 60000);
  const auto per_second = [&] {
    ::SendMessageW(form, WM_NULL, 0, 0);
    const int ticks0 = g_form_watch.timers;
    const double wall0 = Seconds();
    ::Sleep(static_cast<DWORD>(seconds * 1000));
    ::SendMessageW(form, WM_NULL, 0, 0);
    return (g_form_watch.timers - ticks0) / (Seconds() - wall0);
  };
  const double shown = per_second();
  ::SendMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  const bool iconic = ::IsIconic(form) != FALSE;
  const double minimised = per_second();
  ::SendMessageW(form, WM_SYSCOMMAND, SC_RESTORE, 0);
  const double restored = per_second();
  Emit(Format("wakeups\t%s\t%.1f\t%.1f\t%.1f\t%d", real_window ? "real" : "bare", shown, minimised,
              restored, iconic ? 1 : 0));
  Unhook(form, g_form_watch);
}

// --- memory: after start-up and after a paste of a big text.

bool PutOnClipboard(HWND owner, const std::u16string& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  win32::unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return false;
  {
    const win32::GlobalLock lock(memory.get());
    if (lock.data() == nullptr) return false;
    std::memcpy(lock.data(), text.c_str(), bytes);
  }
  win32::ClipboardSession session;
  if (!session.Open(owner) || !::EmptyClipboard()) return false;
  if (::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
  memory.release();
  return true;
}

void EmptyTheClipboard(HWND owner) {
  win32::ClipboardSession session;
  if (session.Open(owner)) ::EmptyClipboard();
}

void RunMemory(bool real_window, std::size_t length, HWND bare_form) {
  const HWND form = real_window ? WaitForRealWindow() : bare_form;
  if (form == nullptr) return Fail("the window did not open");
  const HWND input = ::GetDlgItem(form, kInputId);
  const HWND snippet_box = ::GetDlgItem(form, kSnippetId);
  // The clipboard's owner: a message-only window of this thread.
  const unique_hwnd owner_window(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                   nullptr, g_instance, nullptr));
  const HWND owner = owner_window.get();
  ::Sleep(200);
  const Memory started = MemoryOf(::GetCurrentProcess());

  std::size_t snippet_length = 0;
  double paste_seconds = 0;
  Memory pasted;
  {
    std::u16string message = LinesText(length);
    std::u16string snippet = real_window ? std::u16string() : ExpectedSnippet(message, length);
    if (!PutOnClipboard(owner, message)) return Fail("could not fill the clipboard");
    snippet_length = ExpectedSnippet(u"", length).size() + length;
    std::u16string().swap(message);
    const double t0 = Seconds();
    ::SendMessageW(input, WM_PASTE, 0, 0);
    // The bare window is given the snippet; the real one builds it.
    if (!real_window)
      ::SendMessageW(snippet_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(snippet)));
    PaintNow(form);
    paste_seconds = Seconds() - t0;
    std::u16string().swap(snippet);
    ::Sleep(200);
    pasted = MemoryOf(::GetCurrentProcess());
  }
  EmptyTheClipboard(owner);
  ::Sleep(200);
  const Memory emptied = MemoryOf(::GetCurrentProcess());
  if (static_cast<std::size_t>(::GetWindowTextLengthW(input)) != length ||
      static_cast<std::size_t>(::GetWindowTextLengthW(snippet_box)) != snippet_length)
    return Fail("the paste did not land");
  // MiB: after start-up, after the paste with the text still on the
  // clipboard, after the clipboard is emptied, the peak working set.
  Emit(Format("memory\t%s\t%zu\t%.3f\t%.3f\t%.3f\t%.3f\t%.6f", real_window ? "real" : "bare",
              length, started.pagefile_mib, pasted.pagefile_mib, emptied.pagefile_mib,
              emptied.peak_working_set_mib, paste_seconds));
}

// --- A paste in one line: letters, no space, no line break, into the input
// box or the name box; then a key; then the CPU while nothing happens.

std::u16string LettersText(std::size_t length) {
  std::u16string text(length, u'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return text;
}

// `shape` "lines": letters with a line break every 100 in place of one line;
// "words": words and spaces, no line break; "middle": one line, the key
// typed in its middle.
void RunPaste(bool real_window, bool name_box, const std::wstring& shape, std::size_t length,
              HWND bare_form) {
  const HWND form = real_window ? WaitForRealWindow() : bare_form;
  if (form == nullptr) return Fail("the window did not open");
  const int box_id = win32::ControlWindowId(name_box ? ui::ControlId::Text3 : ui::ControlId::Text1);
  HWND box = ::GetDlgItem(form, box_id);
  const HWND snippet_box = ::GetDlgItem(form, kSnippetId);
  if (box == nullptr) return Fail("no such box");
  const unique_hwnd owner_window(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                   nullptr, g_instance, nullptr));
  // As much as the box can hold, as the runtime sets it; the paste replaces
  // what the name box holds.
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  if (name_box) {
    // Clicked into, as a user would: the name box has the focus from here on.
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (!::GetGUIThreadInfo(g_main_thread, &gui) || gui.hwndFocus != box)
      return Fail("the name box did not take the focus");
    ::SendMessageW(box, EM_SETSEL, 0, -1);
  }
  ::Sleep(200);
  std::u16string message = shape == L"words" ? OneLineText(length) : LettersText(length);
  if (shape == L"lines")
    for (std::size_t i = 98; i + 1 < length; i += 100) message.replace(i, 2, u"\r\n");
  if (!PutOnClipboard(owner_window.get(), message)) return Fail("could not fill the clipboard");
  double t0 = Seconds();
  ::SendMessageW(box, WM_PASTE, 0, 0);
  // The bare window is given the snippet, as the real one's handler writes it.
  if (!real_window && !name_box)
    ::SendMessageW(snippet_box, WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(Wide(ExpectedSnippet(message, length))));
  Settle(form);
  const double paste_s = Seconds() - t0;
  box = ::GetDlgItem(form, box_id);  // a box that stood in for the input box
  // The key at the end, or in the middle: the caret put there by the user's
  // click, not timed.
  const std::size_t key_at = shape == L"middle" ? length / 2 : length;
  if (key_at != length) {
    // Where the box shows pieces, the caret goes where the text's middle is.
    const std::wstring shown = TextOf(box);
    std::size_t at = 0;
    for (std::size_t text = 0; text < key_at;) {
      if (shown.compare(at, 3, L"\r\r\n") == 0) {
        at += 3;
      } else {
        ++at;
        ++text;
      }
    }
    ::SendMessageW(box, EM_SETSEL, at, at);
    Settle(form);
  }
  message.insert(key_at, 1, u'a');
  t0 = Seconds();
  ::SendMessageW(box, WM_CHAR, L'a', 1);
  if (!real_window && !name_box)
    ::SendMessageW(snippet_box, WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(Wide(ExpectedSnippet(message, key_at + 1))));
  Settle(form);
  const double key_s = Seconds() - t0;
  EmptyTheClipboard(owner_window.get());
  ::Sleep(500);
  const double cpu0 = OwnCpuSecondsFromTimes();
  const double wall0 = Seconds();
  // Briefly for the smoke run's paste of 4 Ki.
  ::Sleep(length >= (1u << 10) && length < (64u << 10) ? 300 : 3000);
  const double idle = (OwnCpuSecondsFromTimes() - cpu0) / (Seconds() - wall0);
  // A line too long is shown in pieces: each soft break (CR CR LF) is the
  // box's, not the text's.
  const auto text_length = [](HWND h) {
    const std::wstring shown = TextOf(h);
    std::size_t breaks = 0;
    for (std::size_t at = shown.find(L"\r\r\n"); at != std::wstring::npos;
         at = shown.find(L"\r\r\n", at + 3))
      ++breaks;
    return shown.size() - 3 * breaks;
  };
  if (text_length(box) != length + 1) return Fail("the paste did not land");
  if (real_window && !name_box &&
      text_length(snippet_box) != ExpectedSnippet(message, key_at + 1).size())
    return Fail("the snippet does not hold the message");
  if (real_window && TextOf(::GetDlgItem(form, kCounterId)) !=
                         L"Characters: " + std::to_wstring(name_box ? 0 : key_at + 1))
    return Fail("the counter does not stand after the key");
  Emit(Format("paste\t%s\t%s\t%zu\t%.6f\t%.6f\t%.4f\t%s", real_window ? "real" : "bare",
              name_box ? "name" : "input", length, paste_s, key_s, idle,
              shape.empty() ? "line" : std::string(shape.begin(), shape.end()).c_str()));
}

// --- Threads.

struct Job {
  std::wstring mode;
  bool real_window = true;
  bool smoke = false;
  double seconds = 0;
  std::size_t length = 0;
  bool name_box = false;
  std::wstring shape;  // paste: "", "lines" or "words"
  std::wstring start_event;
  HWND bare_form = nullptr;
  std::vector<HWND> to_close;
};

DWORD WINAPI DriverThread(void* param) {
  auto& job = *static_cast<Job*>(param);
  try {
    if (job.mode == L"update")
      RunUpdate(job.smoke, job.bare_form);
    else if (job.mode == L"idle")
      RunIdle(job.real_window, job.seconds, job.start_event, job.bare_form);
    else if (job.mode == L"wakeups")
      RunWakeups(job.real_window, job.seconds, job.start_event, job.bare_form);
    else if (job.mode == L"memory")
      RunMemory(job.real_window, job.length, job.bare_form);
    else if (job.mode == L"paste")
      RunPaste(job.real_window, job.name_box, job.shape, job.length, job.bare_form);
  } catch (...) {
    Fail("the driver failed");
  }
  if (job.real_window) Close(FindThreadWindow(g_main_thread, win32::kFormClass));
  Close(job.bare_form);
  return 0;
}

struct BareThreadArgs {
  BareOptions options;
  HWND created = nullptr;
  HANDLE ready = nullptr;
};

DWORD WINAPI BareThread(void* param) {
  auto& args = *static_cast<BareThreadArgs*>(param);
  return static_cast<DWORD>(RunBareWindow(g_instance, args.options, &args.created, args.ready));
}

// The driver of a bare window that runs on the main thread: it starts once
// the window exists.
struct BareStart {
  Job* job = nullptr;
  BareThreadArgs* bare = nullptr;
} g_bare_start;

DWORD WINAPI BareDriverThread(void*) {
  ::WaitForSingleObject(g_bare_start.bare->ready, 30000);
  g_bare_start.job->bare_form = g_bare_start.bare->created;
  return DriverThread(g_bare_start.job);
}

// A plain top-level window in Form1's frame style, shown, and the message
// font its boxes get: the host of a benchmark that times one control alone.
struct TestForm {
  win32::unique_hfont font;
  unique_hwnd window;  // goes before its font does
};

TestForm ShowTestForm(const wchar_t* cls, const wchar_t* title) {
  TestForm test;
  if (!win32::RegisterFormClass(g_instance, cls, ::DefWindowProcW)) return test;
  test.window.reset(::CreateWindowExW(0, cls, title, kFormStyle, 40, 40, 400, 380, nullptr, nullptr,
                                      g_instance, nullptr));
  if (!test.window) return test;
  ::ShowWindow(test.window.get(), SW_SHOWNORMAL);
  const LOGFONTW message_font = win32::MessageFont(win32::SystemDpi());
  test.font.reset(::CreateFontIndirectW(&message_font));
  return test;
}

// --- wrap: how the word-wrapping edit control's cost grows with the length
// of one line, beside a rich edit control styled alike, and what the
// runtime's word-break procedure changes. All on this thread: the platform's
// cost alone (and that procedure).

void RunWrap(bool smoke) {
  ::LoadLibraryW(L"msftedit.dll");
  const TestForm test = ShowTestForm(L"LettrimoWrapForm", L"Wrap");
  if (!test.window) return Fail("no window");
  const HWND form = test.window.get();
  struct WrapText {
    const char* shape;
    std::size_t length;
  };
  const std::vector<WrapText> texts =
      smoke ? std::vector<WrapText>{{"one line", 2000}, {"one line", 4000}, {"lines", 10000}}
            : std::vector<WrapText>{{"one line", 10000},
                                    {"one line", 20000},
                                    {"one line", 40000},
                                    {"one line", 80000},
                                    {"lines", 1 << 20}};
  struct Control {
    const char* name;
    const wchar_t* cls;
    bool word_break;
  };
  for (const Control& control :
       {Control{"EDIT", L"EDIT", false}, Control{"EDIT+WordBreak", L"EDIT", true},
        Control{"RICHEDIT50W", L"RICHEDIT50W", false}}) {
    // The input box's place and style.
    const unique_hwnd box(::CreateWindowExW(kBoxExStyle, control.cls, L"", kInputStyle, 8, 40, 369,
                                            131, form, nullptr, g_instance, nullptr));
    if (!box) return Fail("no rich edit control");
    ::SendMessageW(box.get(), WM_SETFONT, reinterpret_cast<WPARAM>(test.font.get()), TRUE);
    ::SendMessageW(box.get(), EM_SETLIMITTEXT, 0, 0);
    ::SendMessageW(box.get(), EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    if (control.word_break) {
      const EDITWORDBREAKPROCW word_break = lettrimo::win32::WordBreak;
      ::SendMessageW(box.get(), EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(word_break));
    }
    for (const WrapText& t : texts) {
      // A rich edit control re-wraps the whole paragraph at each keystroke;
      // a megabyte of lines would only show that again, slowly.
      if (std::wcscmp(control.cls, L"RICHEDIT50W") == 0 && std::string(t.shape) == "lines")
        continue;
      const std::u16string text =
          std::string(t.shape) == "lines" ? LinesText(t.length) : OneLineText(t.length);
      ::SendMessageW(box.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      PaintNow(form);
      const auto timed = [&](std::size_t at, const std::u16string& insert) {
        const double t0 = Seconds();
        ::SendMessageW(box.get(), EM_SETSEL, at, at);
        ::SendMessageW(box.get(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(insert)));
        PaintNow(form);
        return Seconds() - t0;
      };
      const double paste = timed(0, text);
      const double at_end = timed(t.length, u"x");
      const double at_start = timed(0, u"x");
      if (static_cast<std::size_t>(::GetWindowTextLengthW(box.get())) != t.length + 2)
        return Fail("the wrap test lost text");
      Emit(Format("wrap\t%s\t%s\t%zu\t%.6f\t%.6f\t%.6f", control.name, t.shape, t.length, paste,
                  at_end, at_start));
    }
  }
}

// --- replace: what a change of a given size costs the snippet box written
// whole (WM_SETTEXT) and replaced in place (the runtime's way), so that the
// runtime knows when to stop replacing. A box styled as the snippet box, on
// this thread, no runtime.

struct ReplaceCase {
  std::size_t length;  // of the text before
  std::size_t pasted;  // inserted in one place
  std::size_t edits;   // or: this many one-character changes spread out
};

std::vector<ReplaceCase> ReplaceCases(bool smoke) {
  std::vector<ReplaceCase> cases;
  for (const std::size_t length :
       smoke ? std::vector<std::size_t>{10 << 10} : std::vector<std::size_t>{100 << 10, 1 << 20}) {
    for (const std::size_t pasted : {1u << 10, 8u << 10, 32u << 10, 128u << 10, 512u << 10})
      if (pasted <= length && (!smoke || pasted <= 1024)) cases.push_back({length, pasted, 0});
    for (const std::size_t edits : {4u, 16u, 64u})
      if (!smoke || edits <= 4) cases.push_back({length, 0, edits});
  }
  return cases;
}

// Each change written whole and replaced in place with no limit, in turns;
// false once a write went wrong.
bool ReplaceRows(HWND form, HWND box, bool smoke, int reps) {
  ui::ReplacementLimits unlimited;
  unlimited.max_changed_share = 1u << 20;
  unlimited.max_ranges = SIZE_MAX;
  for (const ReplaceCase& c : ReplaceCases(smoke)) {
    const std::u16string old_text = LinesText(c.length);
    std::u16string new_text = old_text;
    if (c.pasted > 0) {
      new_text.insert(c.length / 2, LinesText(c.pasted));
    } else {
      for (std::size_t e = 0; e < c.edits; ++e)
        new_text[(2 * e + 1) * c.length / (2 * c.edits)] = u'#';
    }
    std::vector<double> full, replaced;
    for (int rep = 0; rep < reps; ++rep) {
      for (int way = 0; way < 2; ++way) {
        ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(old_text)));
        PaintNow(form);
        const double t0 = Seconds();
        if (way == 0) {
          ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(new_text)));
        } else {
          const ui::ReplacementPlan plan = ui::PlanReplacements(old_text, new_text, unlimited);
          if (plan.full_write || !win32::ReplaceRanges(box, new_text, plan.ranges)) {
            Fail("the replacement failed");
            return false;
          }
        }
        PaintNow(form);
        (way == 0 ? full : replaced).push_back(Seconds() - t0);
        if (!SameText(box, new_text)) {
          Fail("the box lost the text");
          return false;
        }
      }
    }
    Emit(Format("replace\t%zu\t%zu\t%zu\t%.6f\t%.6f", c.length, c.pasted, c.edits, Median(full),
                Median(replaced)));
  }
  return true;
}

// Clear: the input box (word-wrapping, no bars) emptied whole or by one
// replacement of all of it.
void ClearRows(HWND form, HFONT font, bool smoke, int reps) {
  const unique_hwnd input(::CreateWindowExW(kBoxExStyle, L"EDIT", L"", kInputStyle, 8, 300, 369, 60,
                                            form, nullptr, g_instance, nullptr));
  if (!input) return Fail("no input box");
  ::SendMessageW(input.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ::SendMessageW(input.get(), EM_SETLIMITTEXT, 0, 0);
  for (const std::size_t length : smoke ? std::vector<std::size_t>{1 << 10}
                                        : std::vector<std::size_t>{1 << 10, 100 << 10, 1 << 20}) {
    const std::u16string text = LinesText(length);
    const ui::Replacement all{0, length, 0, 0};
    std::vector<double> full, replaced;
    for (int rep = 0; rep < reps; ++rep) {
      for (int way = 0; way < 2; ++way) {
        ::SendMessageW(input.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text)));
        ::SendMessageW(input.get(), EM_SETSEL, length, length);
        PaintNow(form);
        const double t0 = Seconds();
        if (way == 0)
          ::SendMessageW(input.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        else if (!win32::ReplaceRanges(input.get(), u"", {&all, 1}))
          return Fail("the replacement failed");
        PaintNow(form);
        (way == 0 ? full : replaced).push_back(Seconds() - t0);
        if (::GetWindowTextLengthW(input.get()) != 0) return Fail("the input box kept text");
      }
    }
    Emit(Format("clear\t%zu\t%.6f\t%.6f", length, Median(full), Median(replaced)));
  }
}

void RunReplace(bool smoke) {
  const TestForm test = ShowTestForm(L"LettrimoReplaceForm", L"Replace");
  if (!test.window) return Fail("no window");
  const HWND form = test.window.get();
  const unique_hwnd box(::CreateWindowExW(kBoxExStyle, L"EDIT", L"", kSnippetStyle, 8, 40, 369, 250,
                                          form, nullptr, g_instance, nullptr));
  if (!box) return Fail("no box");
  ::SendMessageW(box.get(), WM_SETFONT, reinterpret_cast<WPARAM>(test.font.get()), TRUE);
  ::SendMessageW(box.get(), EM_SETLIMITTEXT, 0, 0);
  const int reps = smoke ? 1 : 3;
  if (!ReplaceRows(form, box.get(), smoke, reps)) return;
  ClearRows(form, test.font.get(), smoke, reps);
}

int Usage() {
  Emit(
      "error\tusage: perf_window update [--smoke] | idle real|bare SECONDS EVENT | "
      "wakeups real|bare SECONDS EVENT | "
      "memory real|bare CHARS | paste real|bare input|name CHARS [lines|words|middle] | wrap "
      "[--smoke] | "
      "bare");
  return 2;
}

int Main(HINSTANCE instance) {
  g_instance = instance;
  g_main_thread = ::GetCurrentThreadId();
  // -municode: the C runtime has split the command line.
  std::vector<std::wstring> args(__wargv + 1, __wargv + __argc);
  if (args.empty()) return Usage();

  Job job;
  job.mode = args[0];
  if (job.mode == L"bare") return RunBareWindow(instance, {}, nullptr, nullptr);
  if (job.mode == L"bare-full") {
    BareOptions options;
    options.all_controls = true;
    return RunBareWindow(instance, options, nullptr, nullptr);
  }
  if (job.mode == L"replace") {
    RunReplace(args.size() > 1 && args[1] == L"--smoke");
    return g_exit_code;
  }
  if (job.mode == L"wrap") {
    RunWrap(args.size() > 1 && args[1] == L"--smoke");
    return g_exit_code;
  }
  if (job.mode == L"update") {
    job.smoke = args.size() > 1 && args[1] == L"--smoke";
  } else if (((job.mode == L"idle" || job.mode == L"wakeups") && args.size() == 4) ||
             (job.mode == L"memory" && args.size() == 3)) {
    if (args[1] != L"real" && args[1] != L"bare") return Usage();
    job.real_window = args[1] == L"real";
    job.seconds = std::wcstod(args[2].c_str(), nullptr);
    job.length = static_cast<std::size_t>(std::wcstoull(args[2].c_str(), nullptr, 10));
    if (job.mode == L"idle" || job.mode == L"wakeups") job.start_event = args[3];
  } else if (job.mode == L"paste" && (args.size() == 4 || args.size() == 5)) {
    if ((args[1] != L"real" && args[1] != L"bare") || (args[2] != L"input" && args[2] != L"name"))
      return Usage();
    job.real_window = args[1] == L"real";
    job.name_box = args[2] == L"name";
    job.length = static_cast<std::size_t>(std::wcstoull(args[3].c_str(), nullptr, 10));
    if (args.size() == 5) job.shape = args[4];
    if (!job.shape.empty() && job.shape != L"lines" && job.shape != L"words" &&
        job.shape != L"middle")
      return Usage();
  } else {
    return Usage();
  }

  // The bare window: on this thread when it is the only window, on a thread
  // of its own beside the real one for the update run.
  BareThreadArgs bare;
  bare.options.all_controls = job.mode == L"paste";  // the name box too
  unique_handle bare_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  unique_handle bare_thread;
  if (job.mode == L"update") {
    bare.options.left_offset = 420;  // beside the real window, not under it
    bare.ready = bare_ready.get();
    bare_thread.reset(::CreateThread(nullptr, 0, BareThread, &bare, 0, nullptr));
    if (!bare_thread || ::WaitForSingleObject(bare_ready.get(), 30000) != WAIT_OBJECT_0)
      return Usage();
    job.bare_form = bare.created;
  }

  if (!job.real_window) {
    // The driver needs the window before it starts; the window needs this
    // thread's loop: create it here, drive it from the driver thread.
    bare.ready = bare_ready.get();
    g_bare_start = {&job, &bare};
    unique_handle driver(::CreateThread(nullptr, 0, BareDriverThread, nullptr, 0, nullptr));
    RunBareWindow(instance, bare.options, &bare.created, bare.ready);
    ::WaitForSingleObject(driver.get(), INFINITE);
    return g_exit_code;
  }

  unique_handle driver(::CreateThread(nullptr, 0, DriverThread, &job, 0, nullptr));
  // The real window, wired as its entry point wires it.
  win32::Win32Forms runtime(instance);
  ui::Form1 form1(runtime);
  ui::Dispatcher dispatcher(runtime, form1);
  const int form_exit = runtime.Run(dispatcher, SW_SHOWNORMAL);
  ::WaitForSingleObject(driver.get(), INFINITE);
  if (bare_thread) ::WaitForSingleObject(bare_thread.get(), 30000);
  if (form_exit != 0) Fail("the real window ended with a run-time error");
  return g_exit_code;
}

}  // namespace
}  // namespace lettrimo::perf

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    return lettrimo::perf::Main(instance);
  } catch (...) {
    return 3;
  }
}
