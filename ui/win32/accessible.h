// What screen readers learn about the controls: the system's own accessible
// object of each control, with the name and description the window
// description gives it, and for the owner-drawn buttons the push-button role
// and a Press action (the system calls an owner-drawn button a plain client
// area with no action).
#pragma once

#include <windows.h>

#include <optional>

#include "ui/window_description.h"

namespace lettrimo::win32 {

// Sent to a text box: its text, as the runtime reads it (a long line's soft
// breaks left out), into the Text at lparam; TRUE where it answered.
inline constexpr UINT kReadTextMessage = WM_APP + 2;

// The answer to WM_GETOBJECT sent to a control's window, or nothing where the
// control's own procedure answers (other objects than the client area, and
// controls without an accessible name or description). Pressing a button
// through it sends the button's BN_CLICKED to its parent, as the keyboard
// does: no mouse message, so no press colour.
std::optional<LRESULT> AnswerGetObject(HWND control, const ui::ControlDescription& desc,
                                       WPARAM wparam, LPARAM lparam) noexcept;

}  // namespace lettrimo::win32
