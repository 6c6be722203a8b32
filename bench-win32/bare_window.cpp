/*
 * Builds a plain Win32 form straight from the shared form and control descriptions and carries out
 * timed updates on the form's own thread. RunBareWindow registers the class, creates the form and
 * its boxes, starts the timer and pumps messages until WM_QUIT. A driver sends kBareChange with a
 * BareChange; BareProc edits the input box, has WriteSnippet fill the snippet box, and leaves the
 * timings in that same struct. For a snippet written during the edit, g_change carries the struct
 * from the outer message to the nested WM_COMMAND, which works because everything runs on one
 * thread.
 */
#include "bench-win32/bare_window.h"

#include "bench-win32/perf_common.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_system.h"
#include "ui/window_description.h"

#include <string>

namespace lettrimo::perf {
namespace {

constexpr UINT_PTR kTimerId = 1;

// The system's message font, as the runtime gives its text boxes.
win32::unique_hfont MessageFont(int dpi) {
  const LOGFONTW font = win32::MessageFont(dpi);
  return win32::unique_hfont(::CreateFontIndirectW(&font));
}

// The change in progress whose snippet goes in from the input box's EN_CHANGE.
BareChange* g_change = nullptr;

// Stores its own duration in the change, since the nested case in BareProc needs that figure to
// separate the two steps.
void WriteSnippet(HWND form, BareChange& change) {
  const double t0 = Seconds();
  ::SendMessageW(::GetDlgItem(form, kSnippetId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(change.snippet));
  change.snippet_seconds = Seconds() - t0;
}

LRESULT CALLBACK BareProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER: return 0;  // the empty handler
    case WM_ACTIVATE:
      // The focus goes back to the input box, as in the real window.
      if (LOWORD(wparam) != WA_INACTIVE) ::SetFocus(::GetDlgItem(hwnd, kInputId));
      return 0;
    case kBareChange: {
      // The pointer is used as it stands, so the sender must be in this process and must use
      // SendMessage: a posted message could outlive the struct.
      auto& change = *reinterpret_cast<BareChange*>(lparam);
      const HWND input = ::GetDlgItem(hwnd, kInputId);
      const double t0 = Seconds();
      // EN_CHANGE reaches this procedure while the edit's SendMessageW is still running, so the
      // pointer has to be in place before the edit.
      if (change.in_change) g_change = &change;
      if (change.message != nullptr) {
        ::SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(change.message));
      } else {
        ::SendMessageW(input, EM_SETSEL, change.at, change.at);
        ::SendMessageW(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(change.typed));
      }
      // Cleared at once, so that later typing does not write through a struct whose sender has
      // moved on.
      g_change = nullptr;
      if (!change.in_change) {
        const double t1 = Seconds();
        WriteSnippet(hwnd, change);
        change.input_seconds = t1 - t0;
      } else {
        // The snippet was written inside the measured span, so its time is taken out: 12 ms in all
        // with 9 ms for the snippet leaves 3 ms for the input box.
        change.input_seconds = Seconds() - t0 - change.snippet_seconds;
      }
      return 0;
    }
    case WM_COMMAND:
      // The control ID is tested so that a change in another box does not set off a second write
      // of the snippet.
      if (g_change != nullptr && HIWORD(wparam) == EN_CHANGE && LOWORD(wparam) == kInputId)
        WriteSnippet(hwnd, *g_change);
      return 0;
    case WM_DESTROY:
      ::KillTimer(hwnd, kTimerId);
      ::PostQuitMessage(0);
      return 0;
    default: return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// Places the box by its description, scaled from twips to pixels, and returns null on failure. A
// limit of 0 asks the edit control for its largest text size in place of the small default. The
// font is only lent to the box, so the caller must keep it alive.
HWND CreateBox(HWND parent, HINSTANCE instance, ui::ControlId id, int control_id, DWORD style,
               int dpi, HFONT font) {
  const ui::ControlDescription& desc = ui::DescriptionOf(id);
  const HWND box = ::CreateWindowExW(
      kBoxExStyle, L"EDIT", L"", style, ui::TwipsToPixels(desc.left, dpi),
      ui::TwipsToPixels(desc.top, dpi), ui::TwipsToPixels(desc.width, dpi),
      ui::TwipsToPixels(desc.height, dpi), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)), instance, nullptr);
  if (box == nullptr) return nullptr;
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return box;
}

void CreateOthers(HWND parent, HINSTANCE instance, int dpi, HFONT font) {
  for (const ui::ControlDescription& desc : ui::ControlTable()) {
    // The two big boxes are already made by CreateBox with styles of their own.
    if (desc.id == ui::ControlId::Text1 || desc.id == ui::ControlId::Text2) continue;
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (desc.kind) {
      case ui::ControlKind::TextBox:
        cls = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        ex_style = kBoxExStyle;
        break;
      case ui::ControlKind::Label:
        cls = L"STATIC";
        style |= SS_NOPREFIX | (desc.align == ui::Align::Center ? SS_CENTER : SS_LEFT);
        break;
      case ui::ControlKind::CommandButton:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      // This continues the for loop, not the switch: a timer has no window to create.
      case ui::ControlKind::Timer: continue;
    }
    // The copy supplies the terminating null that CreateWindowExW needs; wchar_t is 16 bits wide
    // on Windows.
    const std::wstring text(reinterpret_cast<const wchar_t*>(desc.text.data()), desc.text.size());
    const HWND child = ::CreateWindowExW(
        ex_style, cls, text.c_str(), style, ui::TwipsToPixels(desc.left, dpi),
        ui::TwipsToPixels(desc.top, dpi), ui::TwipsToPixels(desc.width, dpi),
        ui::TwipsToPixels(desc.height, dpi), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::ControlWindowId(desc.id))), instance,
        nullptr);
    if (child != nullptr) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

}  // namespace

int RunBareWindow(HINSTANCE instance, const BareOptions& options, HWND* created, HANDLE ready) {
  if (!win32::RegisterFormClass(instance, kBareClass, BareProc)) return 1;

  const int dpi = win32::SystemDpi();
  const ui::FormDescription& form = ui::Form1Description();
  const RECT frame =
      win32::FrameFor(ui::TwipsToPixels(form.client_width, dpi),
                      ui::TwipsToPixels(form.client_height, dpi), kFormStyle, 0, dpi);
  const HWND hwnd = ::CreateWindowExW(
      0, kBareClass, L"Bare", kFormStyle,
      ui::TwipsToPixels(form.screen_left, dpi) + frame.left + options.left_offset,
      ui::TwipsToPixels(form.screen_top, dpi) + frame.top, frame.right - frame.left,
      frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  const win32::unique_hfont font = MessageFont(dpi);
  // The stock font stands in when none could be created; it belongs to the system and is not
  // deleted here.
  const HFONT box_font = font ? font.get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  const HWND input =
      CreateBox(hwnd, instance, ui::ControlId::Text1, kInputId, kInputStyle, dpi, box_font);
  CreateBox(hwnd, instance, ui::ControlId::Text2, kSnippetId, kSnippetStyle, dpi, box_font);
  if (options.all_controls) CreateOthers(hwnd, instance, dpi, box_font);

  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd);
  ::SetFocus(input);
  ::SetTimer(hwnd, kTimerId, 1, nullptr);
  // Stored before the event is set, so a thread waiting on the event finds the handle filled in.
  if (created != nullptr) *created = hwnd;
  if (ready != nullptr) ::SetEvent(ready);

  MSG msg;
  BOOL got;
  while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    // GetMessageW returns -1 on an error, which a plain test for nonzero would take for a message.
    if (got == -1) break;
    // Gives the form dialog-style Tab movement between its controls; a message handled here must
    // not be dispatched again.
    if (::IsDialogMessageW(hwnd, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The boxes go before their font does.
  if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  return 0;
}

}  // namespace lettrimo::perf
