// The window's place, fonts and icons at a DPI, and their rebuild when the
// DPI changes.
#include "ui/win32/win32_forms.h"

#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_system.h"

#include <algorithm>

#include "ui/placement.h"

namespace lettrimo::win32 {

// The window's frame at a DPI, at the described place where it fits the work
// area of the monitor it would open on, else moved into that work area.
RECT PlacedFrame(int dpi) {
  const ui::FormDescription& form = ui::Form1Description();
  const RECT frame =
      FrameFor(ui::TwipsToPixels(form.client_width, dpi),
               ui::TwipsToPixels(form.client_height, dpi), kFormStyle, kFormExStyle, dpi);
  const int left = ui::TwipsToPixels(form.screen_left, dpi) + frame.left;
  const int top = ui::TwipsToPixels(form.screen_top, dpi) + frame.top;
  RECT wanted{left, top, left + frame.right - frame.left, top + frame.bottom - frame.top};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor))
    return wanted;
  const RECT& work = monitor.rcWork;
  const ui::ScreenRect placed =
      ui::PlaceInWorkArea({wanted.left, wanted.top, wanted.right, wanted.bottom},
                          {work.left, work.top, work.right, work.bottom});
  return {placed.left, placed.top, placed.right, placed.bottom};
}

// The program icon (group 1) at the sizes the system wants for this DPI;
// the window keeps no icon of its own when the group is missing.
void Win32Forms::LoadIcons(int dpi) {
  using MetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto metric =
      SystemFunction<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  const auto size = [&](int index) {
    return metric != nullptr ? metric(index, static_cast<UINT>(dpi))
                             : ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
  };
  const auto load = [&](int cx, int cy) {
    return unique_hicon(static_cast<HICON>(
        ::LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)));
  };
  unique_hicon big = load(size(SM_CXICON), size(SM_CYICON));
  unique_hicon small = load(size(SM_CXSMICON), size(SM_CYSMICON));
  ::SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  ::SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The window no longer holds the old ones: only now may they go.
  big_icon_ = std::move(big);
  small_icon_ = std::move(small);
}

// The window's font and one font per described label font. At a DPI change
// the old fonts stay unless every new one could be made.
bool Win32Forms::CreateFonts(int dpi) {
  unique_hfont window_font(CreateFontObject(MessageFont(dpi)));
  if (!window_font) return CreationFailed("Window font", "Font");
  std::vector<std::pair<ui::FontDescription, unique_hfont>> fonts;
  for (const ControlDescription& desc : ui::ControlTable()) {
    if (desc.font.face.empty()) continue;
    const auto known = [&](const auto& entry) { return entry.first == desc.font; };
    if (std::any_of(fonts.begin(), fonts.end(), known)) continue;
    unique_hfont font(CreateFontObject(LogFontFor(desc.font, dpi)));
    if (!font) return CreationFailed("Font " + ToUtf8(desc.font.face), "Font");
    fonts.emplace_back(desc.font, std::move(font));
  }
  window_font_ = std::move(window_font);
  fonts_ = std::move(fonts);
  return true;
}

HFONT Win32Forms::FontFor(const ControlDescription& desc) const {
  for (const auto& [font, handle] : fonts_)
    if (font == desc.font) return handle.get();
  return window_font_.get();
}

// Places every control and gives it its font at a new DPI.
void Win32Forms::ApplyDpi(int dpi) {
  for (const ControlDescription& desc : ui::ControlTable()) {
    const HWND h = control(desc.id).hwnd;
    if (h == nullptr) continue;
    ::SetWindowPos(h, nullptr, ui::TwipsToPixels(desc.left, dpi), ui::TwipsToPixels(desc.top, dpi),
                   ui::TwipsToPixels(desc.width, dpi), ui::TwipsToPixels(desc.height, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(desc)), TRUE);
  }
}

void Win32Forms::PlaceWindow(int dpi, const RECT* suggested) {
  const RECT frame = PlacedFrame(dpi);
  const int x = suggested != nullptr ? suggested->left : frame.left;
  const int y = suggested != nullptr ? suggested->top : frame.top;
  ::SetWindowPos(window(), nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Forms::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  LoadIcons(dpi);
  (void)CreateFonts(dpi);  // where they cannot be made, the old ones serve
  ApplyDpi(dpi);
  PlaceWindow(dpi, &suggested);
  ::InvalidateRect(window(), nullptr, TRUE);
}
}  // namespace lettrimo::win32
