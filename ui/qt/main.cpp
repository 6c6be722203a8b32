// The composition root of the Linux program: the platform, the handlers on
// it, the dispatcher between them; then the runtime runs Form1.
#include <QApplication>

#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/qt/command_line.h"
#include "ui/qt/qt_forms.h"
#include "ui/qt/qt_session.h"

int main(int argc, char** argv) {
  // Answered before QApplication, which needs a display.
  if (const auto done = lettrimo::qt::ReadCommandLine(argc, argv)) return *done;
  lettrimo::qt::StartUpGuard start_up;           // one line and exit 1 where no window can open
  lettrimo::qt::ScaleToDesktopFont(argc, argv);  // a larger desktop font scales the window
  QApplication app(argc, argv);
  start_up.Release();
  // The app id: lets the desktop match the window to the installed
  // LETTRIMO_APP_ID.desktop, whose StartupWMClass and icon name are the
  // same: on Wayland the compositor knows the window by no other, and on
  // X11 Qt gives the application's name as the class of WM_CLASS (its
  // instance stays the program's name, as ICCCM has it).
  QGuiApplication::setDesktopFileName(QStringLiteral(LETTRIMO_APP_ID));
  QCoreApplication::setApplicationName(QStringLiteral(LETTRIMO_APP_ID));
  lettrimo::qt::QtForms runtime;
  lettrimo::ui::Form1 form1(runtime);
  lettrimo::ui::Dispatcher dispatcher(runtime, form1);
  return runtime.Run(dispatcher);
}
