// Win32 helpers that are not the runtime: text conversion, the system's
// error text, the DPI look-ups of newer systems with their fallbacks, fonts.
#pragma once

#include <windows.h>

#include <string>

#include "ui/forms.h"
#include "ui/win32/handles.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {

std::wstring FromUtf8(const std::string& utf8);
std::string ToUtf8(const wchar_t* text, int length);
inline std::string ToUtf8(std::u16string_view text) {
  return ToUtf8(reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()));
}
inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// GetLastError as a failed status with the system's text for it.
ui::Status LastError();

// A function of a system DLL that older systems lack; null where missing.
template <typename F>
F SystemFunction(const wchar_t* module, const char* name) {
  const HMODULE m = ::GetModuleHandleW(module);
  return m == nullptr ? nullptr
                      : reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

// Registers a window class with Form1's cursor and background; true when the
// class is there, also when an earlier call registered it (a second window
// in one process, as the contract tests and the benchmarks make).
bool RegisterFormClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

int SystemDpi();
int WindowDpi(HWND hwnd);
// The window rectangle around a client area of the given size.
RECT FrameFor(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi);

// The system's message font at a DPI: the window's font.
LOGFONTW MessageFont(int dpi);
// The LOGFONT for a described font at a DPI; where the face is missing (Wine
// ships no Segoe UI), a sans serif that every Windows and Wine has.
LOGFONTW LogFontFor(const ui::FontDescription& desc, int dpi);

}  // namespace lettrimo::win32
