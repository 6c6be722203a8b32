// Test builds only: lets an end-to-end test change a system colour inside
// the running program, where the system colours of a Wine process live (a
// change made from another process does not reach it).
#pragma once

#include "ui/win32/handles.h"

namespace lettrimo::win32 {

// The thread message, by this registered name, that carries the change:
// wParam the COLOR_* index, lParam the new 0x00BBGGRR value.
inline constexpr wchar_t kSetSysColourMessage[] = L"LettrimoTestSetSysColour";

// Watches the calling thread's messages for it and calls SetSysColors, which
// sends WM_SYSCOLORCHANGE to the program's window as a real change does;
// until the returned hook goes.
unique_hhook InstallSysColourHook() noexcept;

}  // namespace lettrimo::win32
