/*
 * Carries colour changes in on the calling thread's own message queue: InstallSysColourHook
 * registers the message and hooks the thread, and OnGetMessage applies a change as its message is
 * taken off the queue.
 */
#include "tests/faults/win32/syscolour_hook.h"

#include <windows.h>

namespace lettrimo::win32 {
namespace {

UINT g_message = 0;
HHOOK g_hook = nullptr;

LRESULT CALLBACK OnGetMessage(int code, WPARAM remove, LPARAM lparam) noexcept {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  // PM_REMOVE keeps a message that is peeked first and taken later from being applied twice.
  if (code == HC_ACTION && remove == PM_REMOVE && msg != nullptr && msg->hwnd == nullptr &&
      g_message != 0 && msg->message == g_message) {
    const INT index = static_cast<INT>(msg->wParam);
    const COLORREF colour = static_cast<COLORREF>(msg->lParam);
    msg->message = WM_NULL;  // handled here
    ::SetSysColors(1, &index, &colour);
  }
  return ::CallNextHookEx(g_hook, code, remove, lparam);
}

}  // namespace

unique_hhook InstallSysColourHook() noexcept {
  g_message = ::RegisterWindowMessageW(kSetSysColourMessage);
  g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, nullptr, ::GetCurrentThreadId());
  return unique_hhook(g_hook);
}

}  // namespace lettrimo::win32
