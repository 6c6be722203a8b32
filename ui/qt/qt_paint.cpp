// Colours: the palette roles that stand for the handlers' colours.
#include "ui/qt/qt_forms.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include "ui/colours.h"
#include "ui/qt/qt_forms_parts.h"
#include "ui/window_description.h"

namespace lettrimo::qt {

namespace {

// The system colours that have a palette role of the same meaning.
bool SystemColour(int index, QColor& out) {
  struct Entry {
    int index;
    QPalette::ColorRole role;
  };
  static constexpr Entry kRoles[] = {
      {5, QPalette::Base},              // COLOR_WINDOW
      {8, QPalette::Text},              // COLOR_WINDOWTEXT
      {13, QPalette::Highlight},        // COLOR_HIGHLIGHT
      {14, QPalette::HighlightedText},  // COLOR_HIGHLIGHTTEXT
      {15, QPalette::Button},           // COLOR_BTNFACE
      {16, QPalette::Dark},             // COLOR_BTNSHADOW
      {18, QPalette::ButtonText},       // COLOR_BTNTEXT
      {20, QPalette::Light},            // COLOR_BTNHIGHLIGHT
      {21, QPalette::Shadow},           // COLOR_3DDKSHADOW
      {22, QPalette::Midlight},         // COLOR_3DLIGHT
      {23, QPalette::ToolTipText},      // COLOR_INFOTEXT
      {24, QPalette::ToolTipBase},      // COLOR_INFOBK
  };
  for (const Entry& e : kRoles) {
    if (e.index == index) {
      out = QApplication::palette().color(QPalette::Active, e.role);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ToQColor(ui::Colour colour, QColor& out) {
  if (ui::IsSystemColour(colour)) return SystemColour(ui::SystemColourIndex(colour), out);
  out = QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
               static_cast<int>((colour >> 16) & 0xFFu));
  return true;
}

void SetRole(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);  // every colour group: active, inactive, disabled
  widget->setPalette(palette);
}

namespace {

// The text colour on a background: the scheme's own for a system colour,
// else the one chosen for that background. Set only where the widget shows
// another: a box's palette goes on to its scroll bars, and every new
// palette there caches a new set of their pixmaps.
void SetTextOn(QWidget* widget, ui::Colour background, QPalette::ColorRole text_role) {
  QColor text;
  if (ui::IsSystemColour(background))
    text = QApplication::palette().color(QPalette::Active, text_role);
  else
    ToQColor(ui::TextColourOn(background), text);
  const QPalette& shown = widget->palette();
  if (shown.color(QPalette::Active, text_role) != text ||
      shown.color(QPalette::Inactive, text_role) != text)
    SetRole(widget, text_role, text);
}

}  // namespace

Status QtForms::WriteBackColor(ControlId id, ui::Colour colour) {
  QWidget* w = widget(id);
  QColor qcolour;
  if (w == nullptr || !ToQColor(colour, qcolour))
    return Status::Fail(kErrorInvalidArg, "invalid colour");
  switch (ui::DescriptionOf(id).kind) {
    case ControlKind::TextBox:
      // A multi-line box's colour is its text area's: the scroll bars keep
      // their palette, whose every change would cache a new set of their
      // pixmaps in the style's pixmap cache.
      if (QPlainTextEdit* edit = MultiLineBox(id))
        SetRole(edit->viewport(), QPalette::Base, qcolour);
      else
        SetRole(w, QPalette::Base, qcolour);
      SetTextOn(w, colour, QPalette::Text);
      break;
    case ControlKind::CommandButton:
      SetRole(w, QPalette::Button, qcolour);
      SetTextOn(w, colour, QPalette::ButtonText);
      break;
    case ControlKind::Label:
      w->setAutoFillBackground(true);
      SetRole(w, QPalette::Window, qcolour);
      if (!ui::DescriptionOf(id).has_fore_colour) SetTextOn(w, colour, QPalette::WindowText);
      break;
    case ControlKind::Timer: return Status::Fail(kErrorInvalidArg, "the timer has no colour");
  }
  return Status::Ok();
}
}  // namespace lettrimo::qt
