// How the Linux program meets its session: a display it cannot open, and the
// signals that ask it to end.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace lettrimo::qt {

// From construction until Release: if the platform cannot start, the program
// prints one line of why, from what Qt said (no such platform plugin, and
// which it has; a Wayland display or an X display that does not answer, or
// none set), and exits with code 1, in place of Qt's report and abort.
// Messages the start-up logs meanwhile are passed on at Release.
class StartUpGuard {
 public:
  StartUpGuard();
  ~StartUpGuard();
  StartUpGuard(const StartUpGuard&) = delete;
  StartUpGuard& operator=(const StartUpGuard&) = delete;
  void Release();
};

// The desktop's font size, as Qt reads it from the platform's theme (qt6ct,
// or the desktop's own): where it is larger than Qt's own default of 9 pt,
// the whole window scales in proportion, as it does for a higher DPI, so that
// the text grows and nothing clips. A platform opened and closed again reads
// the font before the application's own opens; the factor goes to
// QT_SCALE_FACTOR (times any the user set), which Qt applies to everything:
// the layout, the fonts, the frames and the scroll bars. At Qt's default size
// or smaller nothing changes. Returns the factor.
double ScaleToDesktopFont(int argc, char** argv);

// While it lives, SIGTERM, SIGINT and SIGHUP close `window` as its close
// button does, so that the program ends as after a normal close (the
// clipboard handed over included); a second signal ends it at once.
class CloseOnSignals : public QObject {
 public:
  explicit CloseOnSignals(QWidget& window);
  ~CloseOnSignals() override;
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  void OnSignal();

  QWidget& window_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lettrimo::qt
