// Small pieces shared by the Win32 benchmark programs: the clock, the
// process's own memory and CPU figures, text formatting.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lettrimo::perf {

// --- The clock.

inline double Seconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// --- The process's own figures.

// Wine leaves PrivateUsage at 0; its PagefileUsage is the Linux process's
// anonymous resident memory plus swap, and PeakWorkingSetSize its VmHWM.
struct Memory {
  double pagefile_mib = 0;
  double peak_working_set_mib = 0;
};

inline Memory MemoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  Memory m;
  if (::GetProcessMemoryInfo(process, &counters, sizeof counters)) {
    m.pagefile_mib = static_cast<double>(counters.PagefileUsage) / (1 << 20);
    m.peak_working_set_mib = static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
  }
  return m;
}

// User plus kernel time of this process, in seconds. Inside the process,
// because Wine answers for another process with the caller's own times; and
// Wine counts them in 10 ms ticks, too coarse for a window that idles.
inline double OwnCpuSecondsFromTimes() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  auto value = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           1e7;
  };
  return value(kernel) + value(user);
}

// Wine opens files in its server, so Z:\proc\self is the server's: a
// process finds its own Linux pid by markers in its command line, which
// Wine passes on as the Linux process's.
inline std::string ReadSmallFile(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(4096, '\0');
  DWORD got = 0;
  if (!::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
  ::CloseHandle(file);
  text.resize(got);
  return text;
}

inline std::wstring LinuxPidOf(const std::vector<std::string>& markers) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(L"Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::wstring pid;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    std::string cmdline =
        ReadSmallFile(std::wstring(L"Z:\\proc\\") + found.cFileName + L"\\cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    const bool all = std::all_of(markers.begin(), markers.end(), [&](const std::string& m) {
      return cmdline.find(m) != std::string::npos;
    });
    if (all) {
      pid = found.cFileName;
      break;
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return pid;
}

// On-CPU time of every thread of a Linux process, to the nanosecond
// (the first field of /proc/PID/task/TID/schedstat); negative if unknown.
inline double LinuxCpuSeconds(const std::wstring& pid) {
  if (pid.empty()) return -1;
  const std::wstring dir = L"Z:\\proc\\" + pid + L"\\task\\";
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((dir + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  double total = 0;
  int threads = 0;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    const std::string text = ReadSmallFile(dir + found.cFileName + L"\\schedstat");
    if (text.empty()) continue;
    total += std::strtod(text.c_str(), nullptr) / 1e9;
    ++threads;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return threads > 0 ? total : -1;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace lettrimo::perf
