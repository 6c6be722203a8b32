// Runs the Win32 benchmarks and prints their tables: the real window side by
// side with the bare window in each run, the figures as ratios with the
// absolute numbers beside them.
//
//   perf_bench [--smoke] [--lettrimo PATH]
//              [update|idle|wakeups|startup|memory|wrap|replace|paste|all]...
//
// --smoke runs each once at small sizes: it checks that they run and that
// the windows end up holding the right texts, not how fast they are.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench-win32/bare_window.h"
#include "bench-win32/perf_common.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_forms.h"

namespace lettrimo::perf {
namespace {

using win32::unique_handle;

// Once set it stays set: a run with one failure still prints its other tables but ends with exit
// code 1.
bool g_failed = false;

// Only reports and remembers. It does not stop anything, so a caller that cannot go on has to
// return by itself.
void Failure(const std::string& why) {
  std::fprintf(stderr, "perf_bench: %s\n", why.c_str());
  g_failed = true;
}

// Two tabs in a row give an empty field between them, so positions hold: "a", tab, tab, "b" makes
// three fields. An empty line gives no fields at all, and an empty field after a last tab is
// dropped.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// A field that is absent reads as 0, the same as one that holds no number, so callers check the
// record's size first where the difference matters.
double Number(const std::vector<std::string>& fields, std::size_t i) {
  return i < fields.size() ? std::strtod(fields[i].c_str(), nullptr) : 0;
}

// Widens byte by byte, which is right for ASCII text only.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A Unix path from the build (under Wine) as the DOS path CreateProcess takes.
std::wstring DosPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return Widen(path);
  using ToDosFn = WCHAR*(CDECL*)(const char*);
  // Wine's kernel32 exports this function and the one of Windows does not, so it is looked up at
  // run time; linking to it would keep the program from starting on Windows.
  const auto to_dos = reinterpret_cast<ToDosFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos != nullptr) {
    if (WCHAR* dos = to_dos(path.c_str())) {
      // Copied first, because the buffer came from the process heap and has to be given back
      // there.
      std::wstring result(dos);
      ::HeapFree(::GetProcessHeap(), 0, dos);
      return result;
    }
  }
  // Wine by default maps drive Z: to the Unix root, so "/opt/a.exe" becomes "Z:\opt\a.exe".
  std::wstring result = L"Z:" + Widen(path);
  for (wchar_t& c : result)
    if (c == L'/') c = L'\\';
  return result;
}

// Keeps the path up to and including its last separator. With no separator find_last_of gives
// npos, npos + 1 wraps to 0, and the bare name is returned.
std::wstring BesideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

// --- Child processes.

class Child {
 public:
  // Starts the program, with its output and error streams on one pipe when `capture` is set.
  // Returns false if the pipe or the process could not be made. Handles are inherited only when
  // capturing.
  bool Start(const std::wstring& exe, const std::wstring& arguments, bool capture) {
    // The quotes keep a path with spaces in one argument. CreateProcessW may write into the
    // command line, so it gets this string's own buffer and not a constant.
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE write_end = nullptr;
    if (capture) {
      // This makes both ends of the pipe inheritable; the read end is then taken out of
      // inheritance, as the child needs only the write end.
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      HANDLE read_end = nullptr;
      if (!::CreatePipe(&read_end, &write_end, &sa, 0)) return false;
      ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
      output_.reset(read_end);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = nullptr;
      si.hStdOutput = write_end;
      si.hStdError = write_end;
    }
    PROCESS_INFORMATION pi{};
    const BOOL ok = ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, capture, 0,
                                     nullptr, nullptr, &si, &pi);
    // The parent's copy of the write end must go, even after a failed start. While it stayed open,
    // ReadFile would never see the end of the pipe and ReadLine would hang after the child's last
    // line.
    if (write_end != nullptr) ::CloseHandle(write_end);
    if (!ok) return false;
    process_.reset(pi.hProcess);
    ::CloseHandle(pi.hThread);
    id_ = pi.dwProcessId;
    return true;
  }

  // The next line of the child's output; false at its end.
  bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
      // Reads arrive in arbitrary pieces, so what follows the first line break stays in pending_
      // for the next call: after reading "a\nb" this returns "a" and keeps "b".
      const std::size_t eol = pending_.find('\n');
      if (eol != std::string::npos) {
        line = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        // Text-mode output on Windows ends its lines in CR LF; the CR would otherwise stick to the
        // last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      char buffer[4096];
      DWORD got = 0;
      if (!output_ || !::ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) ||
          got == 0) {
        // At the end of the pipe, or with no pipe at all, a last line without a line break is
        // still handed out once. The next call finds nothing pending and returns false.
        line = pending_;
        pending_.clear();
        return !line.empty();
      }
      pending_.append(buffer, got);
    }
  }

  // Every remaining record; error records are reported.
  std::vector<std::vector<std::string>> Records() {
    // Blocks until the child closes its output. Call it before Wait: a child whose pipe is full
    // stops in its write and would never end.
    std::vector<std::vector<std::string>> records;
    std::string line;
    while (ReadLine(line)) {
      std::vector<std::string> fields = Split(line);
      if (fields.empty()) continue;
      // An error record is also kept in the result, so callers pick theirs by the first field.
      if (fields[0] == "error") Failure(line);
      records.push_back(std::move(fields));
    }
    return records;
  }

  // Returns the exit code, or -1 when no process was started. A child that overstays is ended with
  // code 9, so callers that test for nonzero see a failure as well.
  int Wait(DWORD ms = INFINITE) {
    if (!process_) return -1;
    if (::WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) {
      ::TerminateProcess(process_.get(), 9);
      ::WaitForSingleObject(process_.get(), 5000);
      Failure("a child did not end in time");
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

  HANDLE process() const { return process_.get(); }
  DWORD id() const { return id_; }

 private:
  unique_handle process_;
  unique_handle output_;
  DWORD id_ = 0;
  std::string pending_;
};

// Reads all output first, so the thirty minutes for Wait begin only when the output has ended.
// Records are returned even after a bad exit code; the tables then show what arrived.
std::vector<std::vector<std::string>> RunWindowProgram(const std::wstring& arguments) {
  Child child;
  if (!child.Start(BesideMe(L"perf_window.exe"), arguments, true)) {
    Failure("perf_window.exe did not start");
    return {};
  }
  auto records = child.Records();
  if (const int code = child.Wait(30 * 60 * 1000); code != 0)
    Failure(Format("perf_window %ls ended with %d", arguments.c_str(), code));
  return records;
}

// As RunWindowProgram, but a window still busy after `ms` is ended and
// reported by `gave_up`, not as a failure. Its output is read as it comes,
// as RunWindowProgram reads it, while a watchdog thread keeps the time.
struct Watchdog {
  // Borrowed from the Child, which must stay alive until the watchdog thread has ended.
  HANDLE process;
  DWORD ms;
  // Written by the watchdog thread and read by the one that started it, hence atomic.
  std::atomic<bool> fired{false};
};

DWORD WINAPI WatchdogThread(void* param) {
  auto& w = *static_cast<Watchdog*>(param);
  // The wait ends early when the child exits by itself, so in a normal run the thread is gone soon
  // after the child.
  if (::WaitForSingleObject(w.process, w.ms) != WAIT_OBJECT_0) {
    // Ending the child also closes its end of the pipe, which lets the blocked Records call
    // return.
    w.fired = true;
    ::TerminateProcess(w.process, 9);
  }
  return 0;
}

std::vector<std::vector<std::string>> RunWindowProgramFor(const std::wstring& arguments, DWORD ms,
                                                          bool& gave_up) {
  Child child;
  gave_up = false;
  if (!child.Start(BesideMe(L"perf_window.exe"), arguments, true)) {
    Failure("perf_window.exe did not start");
    return {};
  }
  // Lives on this stack frame while the thread holds its address, so the function must not return
  // before the thread is done.
  Watchdog watchdog{child.process(), ms};
  const unique_handle watcher(::CreateThread(nullptr, 0, WatchdogThread, &watchdog, 0, nullptr));
  auto records = child.Records();
  // Waits for the thread for its use of `watchdog`, and so that `fired` has its final value when
  // it is read.
  if (watcher) ::WaitForSingleObject(watcher.get(), INFINITE);
  gave_up = watchdog.fired;
  // A child that was stopped ends with code 9 by design, so its exit code is checked only when it
  // finished by itself.
  if (!gave_up)
    if (const int code = child.Wait(30 * 1000); code != 0)
      Failure(Format("perf_window %ls ended with %d", arguments.c_str(), code));
  return records;
}

// Shortens exact multiples only, so no figure is rounded: 1048576 gives "1 Mi", 102400 gives "100
// Ki", and 1500 stays "1500".
std::string Size(std::size_t chars) {
  if (chars >= (1u << 20) && chars % (1u << 20) == 0) return std::to_string(chars >> 20) + " Mi";
  if (chars >= (1u << 10) && chars % (1u << 10) == 0) return std::to_string(chars >> 10) + " Ki";
  return std::to_string(chars);
}

// --- The tables.

// Judged on the ratio as printed, to two decimals.
bool Within(double ratio, double goal) { return std::round(ratio * 100) <= goal * 100; }

// "key=value" fields from the given index on.
std::map<std::string, double> Values(const std::vector<std::string>& fields, std::size_t from) {
  // A field without "=" is passed over, and a repeated key keeps its last value.
  std::map<std::string, double> values;
  for (std::size_t i = from; i < fields.size(); ++i) {
    const std::size_t eq = fields[i].find('=');
    if (eq != std::string::npos)
      values[fields[i].substr(0, eq)] = std::strtod(fields[i].c_str() + eq + 1, nullptr);
  }
  return values;
}

// Judged on the speed-up as printed, to one decimal.
bool AtLeast(double speedup, double goal) { return std::round(speedup * 10) >= goal * 10; }

// Turns the update records into two tables, one of totals and one of steps. In a record, fields 1
// to 5 are the line shape, the length, the repetitions, the allocations and the kind of change;
// the timings follow as key=seconds.
void Update(bool smoke) {
  const auto records = RunWindowProgram(smoke ? L"update --smoke" : L"update");
  struct Row {
    std::string text;
    std::size_t length;
    bool lines;
    std::string reps, allocations;
    std::string change;  // paste, keystroke (at the end) or middle
    std::map<std::string, double> ms;
  };
  std::vector<Row> rows;
  for (const auto& r : records) {
    // Also passes over the error records, which Records has already reported.
    if (r.size() < 6 || r[0] != "update") continue;
    Row row;
    row.length = static_cast<std::size_t>(std::strtoull(r[2].c_str(), nullptr, 10));
    row.lines = r[1] == "lines";
    row.text = Size(row.length) + (row.lines ? ", a line break every 68" : ", one line");
    row.reps = r[3];
    row.allocations = r[4];
    row.change = r[5];
    if (row.change == "keystroke") row.text = "last character typed at the end of " + row.text;
    if (row.change == "middle") row.text = "a character typed in the middle of " + row.text;
    if (row.change == "paste") row.text = "pasted: " + row.text;
    // The child reports seconds; the tables show milliseconds.
    for (const auto& [key, seconds] : Values(r, 6)) row.ms[key] = seconds * 1e3;
    rows.push_back(std::move(row));
  }
  std::printf(
      "\n### Update path: a change of the input box until the snippet box holds the new snippet "
      "and both are painted (median ms)\n\n"
      "| Change (characters) | Real window | Bare: WM_SETTEXT of both | Real / bare | "
      "Bare / real (speed-up) | Goal | "
      "Bare: the same change, snippet written in its EN_CHANGE | Real / same | Runs |\n"
      "|---|---:|---:|---:|---:|---|---:|---:|---:|\n");
  // Not const, because operator[] on the map inserts a 0 for a key the child did not send; such a
  // timing prints as 0.00.
  for (Row& row : rows) {
    // The guards against zero avoid a division by a missing timing; the ratio then prints as 0.
    const double ratio = row.ms["bare"] > 0 ? row.ms["real"] / row.ms["bare"] : 0;
    const double speedup = row.ms["real"] > 0 ? row.ms["bare"] / row.ms["real"] : 0;
    const double same_ratio = row.ms["same"] > 0 ? row.ms["real"] / row.ms["same"] : 0;
    std::string goal = "-";
    // A paste has a goal only with line breaks and from 100 Ki characters up; the other pastes
    // show "-".
    if (row.change == "paste") {
      if (row.lines && row.length >= (100u << 10))
        goal = Within(ratio, 1.2) ? "met (real / bare <= 1.2x)" : "MISSED (real / bare <= 1.2x)";
    } else {
      // A keystroke: the bare window's full write is the platform's price
      // for the same snippet; the runtime writes only what changed.
      const double want = !row.lines                   ? 1.0
                          : row.length >= (1u << 20)   ? 20.0
                          : row.length >= (100u << 10) ? 10.0
                                                       : 5.0;
      goal = Format("%s (>= %.0fx)", AtLeast(speedup, want) ? "met" : "MISSED", want);
    }
    std::printf("| %s | %.2f | %.2f | %.2fx | %.1fx | %s | %.2f | %.2fx | %s |\n", row.text.c_str(),
                row.ms["real"], row.ms["bare"], ratio, speedup, goal.c_str(), row.ms["same"],
                same_ratio, row.reps.c_str());
  }
  std::printf(
      "\n#### Where the time goes (median ms of each step)\n\n"
      "| Change | Real: input box | Real: reading the input box | Real: building | "
      "Real: comparing | Real: applying to Text2 | Real: paint | Bare: input box | "
      "Bare: Text2 write | Bare: paint | Text-sized allocations per update |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (Row& row : rows)
    std::printf("| %s | %.2f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n",
                row.text.c_str(), row.ms["real.input"], row.ms["real.read"], row.ms["real.build"],
                row.ms["real.compare"], row.ms["real.apply"], row.ms["real.paint"],
                row.ms["bare.input"], row.ms["bare.text2"], row.ms["bare.paint"],
                row.allocations.c_str());
}

// One window in a process of its own, measured over `seconds` once it is
// ready. The windows take turns: a desktop has one active window, and only
// it has the blinking caret and the focus a user's window has.
std::vector<std::string> IdleRun(const char* kind, double seconds, int round) {
  // The process ID, kind and round make the name unique, so runs side by side do not release each
  // other's windows.
  const std::wstring event_name =
      Widen(Format("LettrimoPerfIdle%lu_%s_%d", static_cast<unsigned long>(::GetCurrentProcessId()),
                   kind, round));
  // Created before the child that is told its name, so the event exists by the time the child
  // runs. It is manual-reset and starts unset.
  const unique_handle start(::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
  Child child;
  if (!child.Start(BesideMe(L"perf_window.exe"),
                   L"idle " + Widen(kind) + Widen(Format(" %g ", seconds)) + event_name, true)) {
    Failure("perf_window.exe did not start");
    return {};
  }
  std::string line;
  // The "ready" line keeps start-up out of the measurement. If it does not come, that is reported,
  // but the event is set all the same so the child can go on to its end.
  if (!child.ReadLine(line) || line != "ready")
    Failure("an idle window did not get ready: " + line);
  ::SetEvent(start.get());
  std::vector<std::string> record;
  // The size test covers every index used later, up to field 8. Should several idle records come,
  // the last one counts.
  for (auto& r : child.Records())
    if (r.size() >= 9 && r[0] == "idle") record = std::move(r);
  if (child.Wait(120000) != 0) Failure("an idle window failed");
  // Field 8 tells whether the window was the active one; the figures are kept either way, but the
  // run counts as failed.
  if (record.empty())
    Failure("idle figures missing");
  else if (record[8] != "1")
    Failure(std::string("the ") + kind + " window was not the active one");
  return record;
}

void Idle(bool smoke) {
  const double seconds = smoke ? 1 : 10;
  const int rounds = smoke ? 1 : 3;
  // All four are keyed by window kind and get one figure a round, from which the medians are
  // taken.
  std::map<std::string, std::vector<double>> cpu, times, ticks, paints;
  std::string caption;
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, std::vector<std::string>> by_kind;
    for (int turn = 0; turn < 2; ++turn) {
      // Swaps the order each round, so neither window always goes first: real then bare in round
      // 0, bare then real in round 1.
      const char* kind = (turn == 0) == (round % 2 == 0) ? "real" : "bare";
      by_kind[kind] = IdleRun(kind, seconds, round);
    }
    // Without both windows there is nothing to compare, so no table is printed; IdleRun has
    // already reported why.
    if (by_kind["real"].empty() || by_kind["bare"].empty()) return;
    for (const char* kind : {"real", "bare"}) {
      const auto& r = by_kind[kind];
      cpu[kind].push_back(Number(r, 2));
      times[kind].push_back(Number(r, 4));
      ticks[kind].push_back(Number(r, 5));
      paints[kind].push_back(Number(r, 6));
    }
    caption = by_kind["real"][7];
    if (caption != "Characters: 0") Failure("the counter label does not show the caret offset");
  }
  std::printf(
      "\n### Idle: the window open and active, nothing happening, %g s each, taking turns "
      "(median of %d rounds)\n\n"
      "| Window | CPU time (ms) | Share of one core | CPU per tick (us) | GetProcessTimes (ms) | "
      "Timer ticks | Counter label repaints |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n",
      seconds, rounds);
  for (const char* kind : {"real", "bare"}) {
    const bool real = std::string(kind) == "real";
    // CPU seconds and ticks per run. For example 0.25 s over a 10 s run is 2.50% of a core, and
    // with 10000 ticks it comes to 25 us a tick.
    const double c = Median(cpu[kind]), t = Median(ticks[kind]);
    std::printf("| %s | %.1f | %.2f%% | %.1f | %.0f | %.0f | %s |\n",
                real ? "Real window (1 ms timer, handler writes the caption)"
                     : "Bare window (1 ms timer, empty handler)",
                c * 1e3, 100 * c / seconds, t > 0 ? c / t * 1e6 : 0, Median(times[kind]) * 1e3, t,
                real ? Format("%.0f", Median(paints[kind])).c_str() : "-");
  }
  // The ratio is taken between the two medians, not as a median of ratios round by round.
  const double ratio = Median(cpu["bare"]) > 0 ? Median(cpu["real"]) / Median(cpu["bare"]) : 0;
  std::printf(
      "| Ratio | %.2fx | | | | | |\n\nGoal <= 1.2x: %s. Label caption at the end: \"%s\".\n", ratio,
      Within(ratio, 1.2) ? "met" : "MISSED", caption.c_str());
}

// Timer messages a second, shown, minimised and restored, each window in a
// process of its own, taking turns.
void Wakeups(bool smoke) {
  // The length of each phase, passed on to the child, which reports a rate for every phase in
  // fields 2 to 4.
  const double seconds = smoke ? 0.5 : 5;
  const int rounds = smoke ? 1 : 3;
  std::map<std::string, std::vector<double>> shown, minimised, restored;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      // The same alternation as in Idle: the window that goes first changes with the round.
      const char* kind = (turn == 0) == (round % 2 == 0) ? "real" : "bare";
      const std::wstring event_name =
          Widen(Format("LettrimoPerfWakeups%lu_%s_%d",
                       static_cast<unsigned long>(::GetCurrentProcessId()), kind, round));
      const unique_handle start(::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
      Child child;
      if (!child.Start(BesideMe(L"perf_window.exe"),
                       L"wakeups " + Widen(kind) + Widen(Format(" %g ", seconds)) + event_name,
                       true))
        return Failure("perf_window.exe did not start");
      std::string line;
      // Stricter than the idle runs: one window that is not ready ends the whole section without a
      // table.
      if (!child.ReadLine(line) || line != "ready")
        return Failure("a window for the wake-ups did not get ready: " + line);
      ::SetEvent(start.get());
      std::vector<std::string> record;
      for (auto& r : child.Records())
        if (r.size() >= 6 && r[0] == "wakeups") record = std::move(r);
      if (child.Wait(120000) != 0 || record.empty())
        return Failure("the wake-up figures are missing");
      // Reported but not fatal: the figures still enter the table, while the exit code marks the
      // run as failed.
      if (record[5] != "1") Failure(std::string("the ") + kind + " window did not minimise");
      shown[kind].push_back(Number(record, 2));
      minimised[kind].push_back(Number(record, 3));
      restored[kind].push_back(Number(record, 4));
    }
  }
  std::printf(
      "\n### Wake-ups: timer messages a second with the window shown, minimised and "
      "restored, %g s each, taking turns (median of %d rounds)\n\n"
      "| Window | Shown | Minimised | Restored |\n|---|---:|---:|---:|\n",
      seconds, rounds);
  for (const char* kind : {"real", "bare"})
    std::printf("| %s | %.1f | %.1f | %.1f |\n",
                std::string(kind) == "real" ? "Real window" : "Bare window (never stops)",
                Median(shown[kind]), Median(minimised[kind]), Median(restored[kind]));
  // The goal is exactly zero, judged on the median: with three rounds, 0, 0 and 5 still meet it.
  std::printf("\nGoal 0 minimised: %s.\n", Median(minimised["real"]) == 0 ? "met" : "MISSED");
}

// Time from CreateProcess to the window being ready for input and painted.
struct Launch {
  // Stays 0 unless `ok` is set, since it is filled in only when the window was seen painted.
  double seconds = 0;
  // The negative default marks a launch whose CPU time was not read, as 0 could be a real figure.
  double cpu_seconds = -1;  // of the Linux process, from its start to ready
  Memory memory;
  bool ok = false;
};

// Input and result of one EnumWindows pass, handed to the callback through its LPARAM.
struct ProcessSearch {
  DWORD pid;
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<ProcessSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  wchar_t name[64];
  // Both tests are needed: the process may own other top-level windows, and other processes may
  // have windows of the same class.
  if (owner == s->pid && ::GetClassNameW(hwnd, name, 64) && std::wcscmp(name, s->cls) == 0) {
    s->found = hwnd;
    // FALSE stops the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

// Looks at top-level windows only, and returns null while the window does not exist yet, so
// callers can poll it.
HWND ProcessWindow(DWORD pid, const wchar_t* cls) {
  ProcessSearch search{pid, cls, nullptr};
  ::EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK ChildUnpainted(HWND child, LPARAM param) {
  // A nonempty update region means painting is still due. The FALSE asks only for the answer,
  // without having the background erased.
  if (::GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(param) = false;
    return FALSE;
  }
  return TRUE;
}

// True once the form is visible and neither it nor a window inside it has painting due. The form's
// own update region does not cover its children's, so they are asked one by one.
bool Painted(HWND hwnd) {
  if (!::IsWindowVisible(hwnd) || ::GetUpdateRect(hwnd, nullptr, FALSE)) return false;
  bool clean = true;
  ::EnumChildWindows(hwnd, ChildUnpainted, reinterpret_cast<LPARAM>(&clean));
  return clean;
}

// Starts the program, polls until its window is painted, takes CPU time and memory, then closes
// it. A failed launch is reported and returned with `ok` false, so the caller always gets a
// Launch.
Launch LaunchOnce(const std::wstring& exe, const std::wstring& arguments, const wchar_t* cls) {
  static int launches = 0;
  // A marker on the command line (which neither program reads) finds the
  // Linux process among others of the same name.
  const std::string marker =
      Format("perf-launch-%lu-%d", static_cast<unsigned long>(::GetCurrentProcessId()), ++launches);
  Launch launch;
  Child child;
  // Taken before the process is created, so creation and loading count towards start-up.
  const double t0 = Seconds();
  if (!child.Start(exe, arguments + L" " + Widen(marker), false)) {
    Failure("could not start " + std::string(exe.begin(), exe.end()));
    return launch;
  }
  ::WaitForInputIdle(child.process(), 30000);
  HWND hwnd = nullptr;
  const double deadline = t0 + 30;
  while (Seconds() < deadline) {
    // Searched for only until it is found; after that each round asks just about painting, which
    // means fewer calls to the server.
    if (hwnd == nullptr) hwnd = ProcessWindow(child.id(), cls);
    if (hwnd != nullptr && Painted(hwnd)) {
      launch.seconds = Seconds() - t0;
      launch.ok = true;
      break;
    }
    // Polling gently: the server that answers these calls also serves the
    // starting program.
    ::Sleep(1);
  }
  if (!launch.ok) Failure("a window did not become ready");
  // Read as soon as the window is ready, before the pause below, so that idling does not count.
  // The process must still be running for this and for the memory reading.
  launch.cpu_seconds = LinuxCpuSeconds(LinuxPidOf({marker}));
  ::Sleep(100);
  launch.memory = MemoryOf(child.process());
  // Asks the window to close as a user would. If none was found nothing is posted, and Wait ends
  // the process after its 30 seconds.
  if (hwnd != nullptr) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  if (child.Wait(30000) != 0) Failure("a started window ended with an error");
  return launch;
}

void Startup(bool smoke, const std::string& lettrimo) {
  // A run of all sections without the path fails here, but only this section is skipped; the
  // others still print.
  if (lettrimo.empty()) return Failure("startup needs --lettrimo PATH");
  const std::wstring real_exe = DosPath(lettrimo);
  const std::wstring bare_exe = BesideMe(L"perf_window.exe");
  const int reps = smoke ? 1 : 20;
  // One program under test with its results. The class name is what LaunchOnce looks for, so it
  // must match the window that the arguments bring up.
  struct Contender {
    const wchar_t* label;
    std::wstring exe;
    const wchar_t* arguments;
    const wchar_t* cls;
    std::vector<double> seconds, cpu;
    Memory memory;
  };
  std::vector<Contender> contenders = {
      {L"Lettrimo.exe", real_exe, L"", win32::kFormClass, {}, {}, {}},
      {L"Bare window (perf_window.exe bare)", bare_exe, L"bare", kBareClass, {}, {}, {}},
      {L"Bare window with all eleven controls (perf_window.exe bare-full)",
       bare_exe,
       L"bare-full",
       kBareClass,
       {},
       {},
       {}}};
  if (!smoke)  // the first start of each warms the file cache
    for (const Contender& c : contenders) LaunchOnce(c.exe, c.arguments, c.cls);
  for (int rep = 0; rep < reps; ++rep) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      // Rotates the starting place: round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no program
      // always follows the same idle moment.
      Contender& c = contenders[(turn + static_cast<std::size_t>(rep)) % contenders.size()];
      const Launch l = LaunchOnce(c.exe, c.arguments, c.cls);
      c.seconds.push_back(l.seconds);
      c.cpu.push_back(l.cpu_seconds);
      // Overwritten each time, so the table shows the memory of the last start, not a median.
      c.memory = l.memory;
    }
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  // Needs at least one value, which holds because `reps` is at least 1.
  const auto fastest = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  };
  std::printf(
      "\n### Start-up: from CreateProcess to ready for input and painted (%d starts each, "
      "taking turns)\n\n"
      "| Program | Start-up, median (ms) | Fastest (ms) | CPU to ready, median (ms) | "
      "Memory after start-up (MiB, PagefileUsage) | Ratio to the bare window (median, fastest, "
      "CPU) |\n"
      "|---|---:|---:|---:|---:|---|\n",
      reps);
  // The indexes here and below depend on the order of the list above: 0 is the real program, 1 the
  // bare window, 2 the bare window with all controls.
  const Contender& bare = contenders[1];
  for (const Contender& c : contenders)
    std::printf("| %ls | %.1f | %.1f | %.1f | %.2f | %.2fx, %.2fx, %.2fx |\n", c.label,
                Median(c.seconds) * 1e3, fastest(c.seconds) * 1e3, Median(c.cpu) * 1e3,
                c.memory.pagefile_mib, ratio(Median(c.seconds), Median(bare.seconds)),
                ratio(fastest(c.seconds), fastest(bare.seconds)),
                ratio(Median(c.cpu), Median(bare.cpu)));
  const double real_ratio = ratio(Median(contenders[0].seconds), Median(bare.seconds));
  std::printf(
      "\nGoal <= 1.2x (median, Lettrimo.exe to the bare window): %s. Lettrimo.exe to the "
      "bare window with all eleven controls: %.2fx.\n",
      Within(real_ratio, 1.2) ? "met" : "MISSED",
      ratio(Median(contenders[0].seconds), Median(contenders[2].seconds)));
}

void MemoryTable(bool smoke) {
  // Given in characters, not bytes, and passed to the child as it is.
  const std::size_t length = smoke ? (64u << 10) : (10u << 20);
  std::map<std::string, std::vector<std::string>> by_kind;
  // Each kind has a process of its own, so one window's peak does not show in the other's figures.
  for (const wchar_t* kind : {L"real", L"bare"})
    for (auto& r :
         RunWindowProgram(std::wstring(L"memory ") + kind + L" " + std::to_wstring(length)))
      if (r.size() >= 8 && r[0] == "memory") by_kind[r[1]] = r;
  // The map is keyed by the kind named in the record, so a size other than 2 means a window sent
  // no usable figures.
  if (by_kind.size() != 2) return Failure("memory figures missing");
  // Two bytes a character: 10 Mi characters make 20.0 MiB.
  const double copy_mib = static_cast<double>(length) * 2 / (1 << 20);  // UTF-16
  std::printf(
      "\n### Memory: PagefileUsage (anonymous resident memory) after start-up and after a paste "
      "of %s characters with line breaks (one copy of the text = %.1f MiB)\n\n"
      "| Window | After start-up (MiB) | After the paste, text still on the clipboard (MiB) | "
      "After emptying the clipboard (MiB) | Growth (MiB) | Growth in copies of the text | "
      "Peak working set (MiB) | Paste (s) |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|\n",
      Size(length).c_str(), copy_mib);
  double growth[2] = {0, 0};
  int i = 0;
  for (const char* kind : {"real", "bare"}) {
    const auto& r = by_kind[kind];
    // Taken after the clipboard is emptied, so the clipboard's copy does not count. Going from 5
    // MiB to 65 MiB is a growth of 60 MiB, or 3.00 copies of a 20 MiB text.
    growth[i] = Number(r, 5) - Number(r, 3);
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.2f |\n",
                i == 0 ? "Real window" : "Bare window (pasted, then given the snippet)",
                Number(r, 3), Number(r, 4), Number(r, 5), growth[i], growth[i] / copy_mib,
                Number(r, 6), Number(r, 7));
    ++i;
  }
  // What the bare window grows by as well is the platform's share; the difference is what the
  // runtime adds.
  std::printf("| Real less bare | | | | %.1f | %.2f | | |\n", growth[0] - growth[1],
              (growth[0] - growth[1]) / copy_mib);
}

void PasteTable(bool smoke) {
  // Bounds each run by itself, not the whole table; RunWindowProgramFor enforces it.
  constexpr DWORD kGiveUpMs = 120 * 1000;
  const std::vector<std::size_t> sizes =
      smoke ? std::vector<std::size_t>{4u << 10}
            : std::vector<std::size_t>{64u << 10, 1u << 20, 10u << 20};
  std::printf(
      "\n### A paste in one line: letters with no space and no line break pasted into the box "
      "until the window is painted, a key typed after it, then the CPU over 3 s (one run each; "
      "a window still busy after %lu s is stopped)\n\n"
      "| Box | Characters | Real: paste (ms) | Real: key (ms) | Real: idle (%% of a core) | "
      "Real, a break every 100: paste (ms) | Real, a break every 100: key (ms) | "
      "Bare: paste (ms) | Bare: idle (%% of a core) |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n",
      static_cast<unsigned long>(kGiveUpMs / 1000));
  for (const wchar_t* box : {L"input", L"name"}) {
    for (const std::size_t size : sizes) {
      // The first index is the window kind in the order of the loop below, the second is paste,
      // key or idle.
      std::string cells[3][3];
      int k = 0;
      for (const wchar_t* kind : {L"real", L"real-lines", L"bare"}) {
        bool gave_up = false;
        const std::wstring which = std::wstring(kind) == L"bare" ? L"bare" : L"real";
        // The shape is an optional last argument: "paste real input 65536 lines" for the text with
        // breaks, and the same without the last word for one line.
        const std::wstring shape = std::wstring(kind) == L"real-lines" ? L" lines" : L"";
        cells[k][0] = cells[k][1] = cells[k][2] = "-";
        // The name box takes a paste up to its first line break.
        if (!shape.empty() && std::wstring(box) == L"name") {
          // The index moves on by hand, as the continue skips the increment at the end; without it
          // the bare figures would land in the wrong columns.
          ++k;
          continue;
        }
        const auto records = RunWindowProgramFor(
            L"paste " + which + L" " + box + L" " + std::to_wstring(size) + shape, kGiveUpMs,
            gave_up);
        cells[k][0] = cells[k][1] = cells[k][2] = "-";
        // Shown in milliseconds like the rest of the column, so the limit of 120 s prints as ">
        // 120000".
        if (gave_up) cells[k][0] = Format("> %lu", static_cast<unsigned long>(kGiveUpMs));
        for (const auto& r : records) {
          if (r.size() < 7 || r[0] != "paste") continue;
          cells[k][0] = Format("%.0f", Number(r, 4) * 1000);
          cells[k][1] = Format("%.0f", Number(r, 5) * 1000);
          // The child gives the share as a fraction of a core: 0.015 prints as 1.50.
          cells[k][2] = Format("%.2f", Number(r, 6) * 100);
        }
        // A window stopped for taking too long is a result, not a failure; only one that ended by
        // itself without a record is reported.
        if (!gave_up && cells[k][0] == "-") Failure("paste figures missing");
        ++k;
      }
      std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                  std::wstring(box) == L"input" ? "Message" : "Name", Size(size).c_str(),
                  cells[0][0].c_str(), cells[0][1].c_str(), cells[0][2].c_str(),
                  cells[1][0].c_str(), cells[1][1].c_str(), cells[2][0].c_str(),
                  cells[2][2].c_str());
    }
  }
}

void Wrap(bool smoke) {
  const auto records = RunWindowProgram(smoke ? L"wrap --smoke" : L"wrap");
  std::printf(
      "\n### The input box's own word wrap (the platform alone, and with the runtime's "
      "word-break procedure)\n\n"
      "A text pasted into an empty box styled as the input box, then one character typed at its "
      "end and one at its start (ms, one run each).\n\n"
      "| Control | Text (characters) | Paste | Growth on doubling | Keystroke at the end | "
      "Keystroke at the start |\n"
      "|---|---|---:|---:|---:|---:|\n");
  // The last one-line paste time for each control, against which the next one is compared.
  std::map<std::string, double> previous;
  for (const auto& r : records) {
    if (r.size() < 7 || r[0] != "wrap") continue;
    const double paste = Number(r, 4);
    const bool one_line = r[2] == "one line";
    // Compares with the control's previous one-line record, so it is a growth on doubling only if
    // the lengths arrive in doubling order. 10 ms and then 40 ms gives "4.0x"; the first record of
    // a control has nothing before it and shows "-".
    const std::string growth = one_line && previous.count(r[1]) && previous[r[1]] > 0
                                   ? Format("%.1fx", paste / previous[r[1]])
                                   : "-";
    // Texts with line breaks are left out, or they would come between two one-line lengths.
    if (one_line) previous[r[1]] = paste;
    // Any control name other than the two tested here gets the rich edit label.
    const char* control = r[1] == "EDIT"             ? "EDIT (as the input box)"
                          : r[1] == "EDIT+WordBreak" ? "EDIT, the runtime's word-break procedure"
                                                     : "RICHEDIT50W, same style";
    std::printf("| %s | %s, %s | %.1f | %s | %.1f | %.1f |\n", control, r[3].c_str(),
                one_line ? "one line" : "a line break every 68", paste * 1e3, growth.c_str(),
                Number(r, 5) * 1e3, Number(r, 6) * 1e3);
  }
}

// One run of the child supplies both tables: the "replace" records fill the first and the "clear"
// records the second, so the list is gone through twice.
void Replace(bool smoke) {
  const auto records = RunWindowProgram(smoke ? L"replace --smoke" : L"replace");
  std::printf(
      "\n### A change written whole or in place: the full-write threshold (the platform alone)\n\n"
      "A box styled as the snippet box holds a text with a line break every 68 characters; the "
      "new text has a paste in its middle, or some one-character changes spread over it. Written "
      "whole with WM_SETTEXT, or by the runtime's replacement (ms, write and paint, median of "
      "%d).\n\n"
      "| Text before | Change | Changed share of the new text | WM_SETTEXT | In place | "
      "Whole / in place |\n"
      "|---|---|---:|---:|---:|---:|\n",
      smoke ? 1 : 3);
  for (const auto& r : records) {
    if (r.size() < 6 || r[0] != "replace") continue;
    const auto length = static_cast<std::size_t>(std::strtoull(r[1].c_str(), nullptr, 10));
    const auto pasted = static_cast<std::size_t>(std::strtoull(r[2].c_str(), nullptr, 10));
    const auto edits = static_cast<std::size_t>(std::strtoull(r[3].c_str(), nullptr, 10));
    const double full = Number(r, 4), replaced = Number(r, 5);
    // A record with a pasted length is a paste; with 0 there it is a number of scattered edits.
    const std::string change = pasted > 0 ? Size(pasted) + " pasted" : r[3] + " characters changed";
    // A paste is measured against the text that includes it: 1000 into 9000 is 10.00%. An edit
    // counts as two characters: 50 edits in 100000 characters are 0.10%.
    const double share =
        pasted > 0 ? 100.0 * static_cast<double>(pasted) / static_cast<double>(length + pasted)
                   : 100.0 * 2 * static_cast<double>(edits) / static_cast<double>(length);
    // Above 1x the replacement in place was the faster way, below it the full write.
    std::printf("| %s | %s | %.2f%% | %.1f | %.1f | %.2fx |\n", Size(length).c_str(),
                change.c_str(), share, full * 1e3, replaced * 1e3,
                replaced > 0 ? full / replaced : 0);
  }
  std::printf(
      "\nClear: a box styled as the input box (word-wrapping, no scroll bars), its text with "
      "the caret at the end, emptied by WM_SETTEXT or by one replacement of all of it (ms, write "
      "and paint, median of %d).\n\n"
      "| Text | WM_SETTEXT of the empty text | One replacement | Whole / in place |\n"
      "|---|---:|---:|---:|\n",
      smoke ? 1 : 3);
  for (const auto& r : records) {
    // These records are shorter: the length and the two timings, in seconds.
    if (r.size() < 4 || r[0] != "clear") continue;
    const double full = Number(r, 2), replaced = Number(r, 3);
    std::printf("| %s | %.1f | %.1f | %.2fx |\n",
                Size(static_cast<std::size_t>(std::strtoull(r[1].c_str(), nullptr, 10))).c_str(),
                full * 1e3, replaced * 1e3, replaced > 0 ? full / replaced : 0);
  }
}

// Reads the arguments, then runs the wanted sections in a fixed order, whatever order they were
// named in. Returns 0, 1 after a reported failure, or 2 for wrong usage.
int Main(int argc, char** argv) {
  bool smoke = false;
  std::string lettrimo;
  std::vector<std::string> which;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke")
      smoke = true;
    else if (arg == "--lettrimo" && i + 1 < argc)
      lettrimo = argv[++i];
    else if (arg == "all" || arg == "update" || arg == "idle" || arg == "wakeups" ||
             arg == "startup" || arg == "memory" || arg == "wrap" || arg == "replace" ||
             arg == "paste")
      which.push_back(arg);
    else
      which.push_back("?");
  }
  // Naming no section means the same as "all". The linear search is enough for a handful of names.
  const auto wants = [&](const char* name) {
    return which.empty() || std::find(which.begin(), which.end(), "all") != which.end() ||
           std::find(which.begin(), which.end(), name) != which.end();
  };
  // Checked before anything starts, so a mistyped name costs no long benchmark run.
  if (std::find(which.begin(), which.end(), "?") != which.end()) {
    std::fprintf(stderr,
                 "usage: perf_bench [--smoke] [--lettrimo PATH] "
                 "[update|idle|wakeups|startup|memory|wrap|replace|paste|all]...\n");
    return 2;
  }
  // Each table as soon as it is done.
  std::setvbuf(stdout, nullptr, _IOLBF, 4096);
  if (wants("update")) Update(smoke);
  if (wants("idle")) Idle(smoke);
  if (wants("wakeups")) Wakeups(smoke);
  if (wants("startup")) Startup(smoke, lettrimo);
  if (wants("memory")) MemoryTable(smoke);
  if (wants("wrap")) Wrap(smoke);
  if (wants("replace")) Replace(smoke);
  if (wants("paste")) PasteTable(smoke);
  std::fflush(stdout);
  return g_failed ? 1 : 0;
}

}  // namespace
}  // namespace lettrimo::perf

int main(int argc, char** argv) {
  // An exception, such as a failed allocation, ends here with a code of its own, 3, which scripts
  // can tell from a failed benchmark or wrong usage.
  try {
    return lettrimo::perf::Main(argc, argv);
  } catch (...) {
    std::fprintf(stderr, "perf_bench: failed\n");
    return 3;
  }
}
