#include "ui/qt/qt_session.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace lettrimo::qt {
namespace {

// --- Start-up.

struct Logged {
  QtMsgType type;
  QString message;
  int line;
  std::string file, function, category;  // what a QMessageLogContext points into
};

QtMessageHandler previous_handler = nullptr;
std::vector<Logged>* held = nullptr;
std::string display_argument;   // -display's value, if given
std::string platform_argument;  // -platform's value, if given

// The display the platform plugin tries, as the user would name it.
std::string DisplayTried() {
  if (!display_argument.empty()) return "the display \"" + display_argument + "\" does not answer";
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = !platform_argument.empty() ? platform_argument
                           : platform != nullptr      ? platform
                                                      : "";
  const bool wayland = name.rfind("wayland", 0) == 0;
  const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::string(variable) + " is not set";
  if (*value == '\0') return std::string(variable) + " is empty";
  return std::string("the display \"") + value + "\" does not answer";
}

void HoldOrExit(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // Qt's report is several lines and ends in abort() and a core file.
    const std::string line = "lettrimo: cannot open a window: " + DisplayTried() + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
  }
  if (held == nullptr) return;
  auto text = [](const char* c) { return std::string(c != nullptr ? c : ""); };
  held->push_back(Logged{type, message, context.line, text(context.file), text(context.function),
                         text(context.category)});
}

// --- Signals.

int signal_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignalRaised(int) {
  // The next one finds the default action and ends the program at once.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s : kSignals) sigaction(s, &plain, nullptr);
  const char byte = 1;
  (void)!write(signal_pipe[1], &byte, 1);
}

}  // namespace

StartUpGuard::StartUpGuard(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-display" || arg == "--display") display_argument = argv[i + 1];
    if (arg == "-platform" || arg == "--platform") platform_argument = argv[i + 1];
  }
  held = new std::vector<Logged>;
  previous_handler = qInstallMessageHandler(HoldOrExit);
}

StartUpGuard::~StartUpGuard() { Release(); }

void StartUpGuard::Release() {
  if (held == nullptr) return;
  qInstallMessageHandler(previous_handler);
  std::vector<Logged>* logged = std::exchange(held, nullptr);
  for (const Logged& m : *logged) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                     m.category.c_str());
    if (previous_handler != nullptr)
      previous_handler(m.type, context, m.message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.message)));
  }
  delete logged;
}

CloseOnSignals::CloseOnSignals(QWidget& window) : window_(window) {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::OnSignal);
  struct sigaction action {};
  action.sa_handler = OnSignalRaised;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

CloseOnSignals::~CloseOnSignals() {
  if (notifier_ == nullptr) return;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s : kSignals) sigaction(s, &plain, nullptr);
  delete notifier_;
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void CloseOnSignals::OnSignal() {
  char drained[16];
  while (read(signal_pipe[0], drained, sizeof drained) > 0) {
  }
  // As the close button: the last window closed ends the event loop, and
  // the application hands the clipboard over as it goes.
  window_.close();
  // A modal report on screen keeps its own loop: that ends too.
  if (QGuiApplication::modalWindow() != nullptr) QCoreApplication::exit(1);
}

}  // namespace lettrimo::qt
