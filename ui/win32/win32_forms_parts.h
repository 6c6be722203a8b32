// What the files of the Win32 runtime share among themselves, and nothing
// outside it: the window's styles, its private messages and small
// conversions.
#pragma once

#include <windows.h>

#include "snippet/snippet.h"
#include "ui/colours.h"
#include "ui/win32/control_ids.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kFatalExitCode;
using ui::Status;

constexpr UINT_PTR kTimerId = 1;
// WM_USER and WM_USER + 1 are the dialog manager's (DM_GETDEFID, DM_SETDEFID).
constexpr UINT kCheckLongLinesMessage = WM_APP + 1;
// A new input box until it takes the old one's place: no control's id.
constexpr int kNewInputBoxId = kFirstControlId + ui::kControlCount;

inline const wchar_t* Wide(const Text& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline wchar_t* Wide(Text& text) { return reinterpret_cast<wchar_t*>(text.data()); }

inline COLORREF ToColorRef(ui::Colour colour) {
  return ui::IsSystemColour(colour) ? ::GetSysColor(ui::SystemColourIndex(colour))
                                    : static_cast<COLORREF>(colour & 0x00FFFFFFu);
}

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// The window style and class of a control's child window.
DWORD StyleOf(const ui::ControlDescription& desc);
const wchar_t* ClassOf(ui::ControlKind kind);
// The window's frame at a DPI, at the described place where it fits the work
// area of the monitor it would open on, else moved into that work area.
RECT PlacedFrame(int dpi);

}  // namespace lettrimo::win32
