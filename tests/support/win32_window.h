// What the Win32 tests do with a window: run its messages for a while, read
// what it shows.
#pragma once

#include <windows.h>

#include <cstddef>

#include "snippet/snippet.h"

namespace lettrimo::testing {

// Dispatches this thread's messages for ms milliseconds.
inline void PumpMessages(int ms) {
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (::GetTickCount64() < until);
}

// The window's text as the system holds it: a box's soft breaks and all.
inline Text WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  Text text(static_cast<std::size_t>(length), u'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1)));
  return text;
}

}  // namespace lettrimo::testing
