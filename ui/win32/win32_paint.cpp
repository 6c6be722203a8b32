// Colours and painting: the boxes' and labels' colours and the owner-drawn
// buttons.
#include "ui/win32/win32_forms.h"

#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_system.h"

#include <iterator>

#include "ui/colours.h"

namespace lettrimo::win32 {

// The caller must not delete the brush it gets. A system colour's brush belongs to the system and
// stays out of brushes_; any other is made once per COLORREF and owned by brushes_, so the handle
// outlives the message that asked for it.
HBRUSH Win32Forms::BrushFor(ui::Colour colour) {
  if (ui::IsSystemColour(colour)) return ::GetSysColorBrush(ui::SystemColourIndex(colour));
  const COLORREF rgb = ToColorRef(colour);
  for (const auto& [key, brush] : brushes_)
    if (key == rgb) return brush.get();
  brushes_.emplace_back(rgb, unique_hbrush(::CreateSolidBrush(rgb)));
  return brushes_.back().second.get();
}

// Sets the text colours on the control's DC and returns the brush that fills the rest of its
// background. Both backgrounds come from the same colour, so no differing band shows behind the
// text.
HBRUSH Win32Forms::OnCtlColor(HDC dc, HWND child) {
  const std::optional<ControlId> id = IdOf(child);
  if (!id)
    return reinterpret_cast<HBRUSH>(::DefWindowProcW(window(), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(child)));
  const ControlDescription& desc = ui::DescriptionOf(*id);
  const Control& c = control(*id);
  // A read-only edit asks with WM_CTLCOLORSTATIC: text boxes answer both,
  // in their own colour or the default text box colours.
  const bool box = desc.kind == ControlKind::TextBox;
  const ui::Colour back = c.has_back_colour ? c.back_colour
                          : box             ? ui::kWindowBackground
                                            : ui::kButtonFace;
  // Needs the background chosen above: without a described fore colour, the text colour is worked
  // out from it.
  const ui::Colour fore = desc.has_fore_colour
                              ? desc.fore_colour
                              : ui::TextColourFor(back, box ? ui::kWindowText : ui::kButtonText);
  ::SetTextColor(dc, ToColorRef(fore));
  ::SetBkColor(dc, ToColorRef(back));
  return BrushFor(back);
}

void Win32Forms::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const std::optional<ControlId> id = IdOf(item.hwndItem);
  if (!id || item.CtlType != ODT_BUTTON) return;
  const Control& c = control(*id);
  RECT rect = item.rcItem;
  const HDC dc = item.hDC;
  ::FillRect(dc, &rect, BrushFor(c.back_colour));
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  ::DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  // Room for 63 characters and the NUL: a caption of 70 is drawn as its first 63.
  wchar_t caption[64];
  const int length = ::GetWindowTextW(item.hwndItem, caption, static_cast<int>(std::size(caption)));
  // Only this copy moves when pressed; the focus rectangle below still starts from the unshifted
  // one.
  RECT text_rect = rect;
  if (pressed) ::OffsetRect(&text_rect, 1, 1);
  const SelectObjectScope font(dc, window_font_.get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, (item.itemState & ODS_DISABLED)
                         ? ::GetSysColor(COLOR_GRAYTEXT)
                         : ToColorRef(ui::TextColourFor(c.back_colour, ui::kButtonText)));
  ::DrawTextW(dc, caption, length, &text_rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  // DrawFocusRect XORs its pixels, so it counts on the fill above having cleared the previous one.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = rect;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
}

Status Win32Forms::WriteBackColor(ControlId id, ui::Colour colour) {
  // Checked before anything is stored, so a refused colour leaves the old one in place.
  if (ui::IsSystemColour(colour) && ::GetSysColorBrush(ui::SystemColourIndex(colour)) == nullptr)
    return Status::Fail(ui::kErrorInvalidArg, "invalid colour");
  Control& c = control(id);
  c.back_colour = colour;
  c.has_back_colour = true;
  // Nothing is painted here: the repaint this asks for picks up the stored colour through
  // OnCtlColor or OnDrawItem.
  if (!::InvalidateRect(c.hwnd, nullptr, TRUE)) return LastError();
  return Status::Ok();
}
}  // namespace lettrimo::win32
