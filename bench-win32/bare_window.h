// The comparison window: what the platform alone costs. A top-level window
// of Form1's frame and size with the two edit controls set up as the runtime
// sets up the input box and the snippet box, and Form1's 1 ms timer with an
// empty handler; nothing else: no runtime, no handlers, no other controls.
// (The timer also keeps the thread as awake as the real window's: under
// Wine in a virtual machine a thread that sleeps between calls pays more for
// each round trip to the server.)
#pragma once

#include <windows.h>

#include <cstddef>

#include "ui/win32/control_ids.h"

namespace lettrimo::perf {

inline constexpr wchar_t kBareClass[] = L"LettrimoBareForm";
// The same control IDs as the real window's boxes, so drivers find both alike.
inline constexpr int kInputId = win32::ControlWindowId(ui::ControlId::Text1);
inline constexpr int kSnippetId = win32::ControlWindowId(ui::ControlId::Text2);
inline constexpr int kCounterId =
    win32::ControlWindowId(ui::ControlId::Label1);  // real window only

// The styles the runtime gives Form1 and its two big boxes; the update
// benchmark checks them against the live window.
inline constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr DWORD kInputStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
inline constexpr DWORD kSnippetStyle =
    kInputStyle | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_READONLY;
inline constexpr DWORD kBoxExStyle = WS_EX_CLIENTEDGE;

// Sent to the bare window: the work of one update done on its own thread in
// one message: the message into the input box (set whole, or `typed` put at
// `at` as a paste or keystroke does), and one WM_SETTEXT of the snippet into
// the snippet box, after the input box's write or, with `in_change`, from
// within the input box's EN_CHANGE, where the real window writes it. The
// window fills in the seconds each step took.
inline constexpr UINT kBareChange = WM_APP + 1;
struct BareChange {
  const wchar_t* message = nullptr;  // set whole by WM_SETTEXT, when given
  const wchar_t* typed = nullptr;    // otherwise put in by EM_REPLACESEL
  std::size_t at = 0;
  const wchar_t* snippet = nullptr;
  bool in_change = false;
  double input_seconds = 0;
  double snippet_seconds = 0;
};

struct BareOptions {
  int left_offset = 0;  // pixels right of Form1's place, to sit beside it
  // Also Form1's other nine controls, plain: the name box, the four buttons
  // (system-drawn), the three labels. For start-up: the platform's cost of
  // the whole control set, without the runtime.
  bool all_controls = false;
};

// Creates the window on the calling thread, stores it in *created and sets
// `ready` (either may be null), then runs the message loop until the window
// is closed. Returns 0, or 1 when the window could not be made.
int RunBareWindow(HINSTANCE instance, const BareOptions& options, HWND* created, HANDLE ready);

}  // namespace lettrimo::perf
