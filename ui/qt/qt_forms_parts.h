// What the files of the Qt runtime share among themselves, and nothing
// outside it: the layout's units and the colour conversions.
#pragma once

#include <QColor>
#include <QPalette>

#include "ui/colours.h"
#include "ui/forms.h"
#include "ui/window_description.h"

class QWidget;

namespace lettrimo::qt {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kErrorFail;
using ui::kErrorInvalidArg;
using ui::kErrorOutOfMemory;
using ui::kFatalExitCode;
using ui::Status;

// Qt lays out in pixels of a 96 DPI screen and scales them itself (its own
// high-DPI support), so the description converts at 96 always.
constexpr int kLayoutDpi = 96;
// Windows delivers timer messages no faster than USER_TIMER_MINIMUM (10 ms)
// whatever interval is asked for; a 1 ms QTimer would tick about 900 times a
// second for a label that nobody reads faster, at three times the CPU.
constexpr int kTimerMinimumMs = 10;
constexpr qreal kScrolledBoxMargin = 1;

// A colour of the handlers' form as Qt's; false for a system colour that no
// palette role has.
bool ToQColor(ui::Colour colour, QColor& out);
// Sets a palette role in every colour group.
void SetRole(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

}  // namespace lettrimo::qt
