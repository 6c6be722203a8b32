#include "ui/qt/qt_session.h"

#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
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

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Qt's list of the plugins it has, sorted (Qt lists them in hash order).
std::string PluginsQtHas(const QString& fatal) {
  static const QRegularExpression list(
      QStringLiteral("Available platform plugins are: ([^\\n]*)\\."));
  const QRegularExpressionMatch found = list.match(fatal);
  if (!found.hasMatch()) return {};
  QStringList names = found.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
  names.sort();
  return Utf8(names.join(QStringLiteral(", ")));
}

// Why a plugin Qt found did not start, from what it said just before.
std::string WhyItFailed(const QString& plugin, const QString& said) {
  if (plugin.startsWith(QStringLiteral("xcb"))) {
    // "could not connect to display NAME": NAME as -display or DISPLAY gave it.
    static const QRegularExpression to(QStringLiteral("could not connect to display (.*)$"));
    const QRegularExpressionMatch found = to.match(said);
    const QString name = found.hasMatch() ? found.captured(1).trimmed() : QString();
    if (!name.isEmpty()) return "the display \"" + Utf8(name) + "\" does not answer";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return "DISPLAY is not set";
    if (*display == '\0') return "DISPLAY is empty";
    return "the display \"" + std::string(display) + "\" does not answer";
  }
  if (plugin.startsWith(QStringLiteral("wayland"))) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
    return "the Wayland display \"" + name + "\" does not answer" +
           (said.isEmpty() ? std::string() : " (" + Utf8(said) + ")");
  }
  return "Qt's platform plugin \"" + Utf8(plugin) + "\" did not start" +
         (said.isEmpty() ? std::string() : ": " + Utf8(said));
}

// One line of what went wrong, plugin by plugin as Qt tried them.
std::string WhyNoWindow(const QString& fatal) {
  static const QRegularExpression missing(
      QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
  static const QRegularExpression failed(
      QStringLiteral("^Could not load the Qt platform plugin \"([^\"]*)\""));
  std::string reasons;
  QString said;  // the last thing Qt said before a plugin's verdict
  static const std::vector<Logged> nothing;
  for (const Logged& m : held != nullptr ? *held : nothing) {
    std::string reason;
    if (const auto found = missing.match(m.message); found.hasMatch()) {
      const std::string has = PluginsQtHas(fatal);
      reason = "Qt has no platform plugin \"" + Utf8(found.captured(1)) + "\"" +
               (has.empty() ? std::string() : " (it has " + has + ")");
    } else if (const auto found = failed.match(m.message); found.hasMatch()) {
      reason = WhyItFailed(found.captured(1), said);
    } else {
      said = m.message.trimmed();
      continue;
    }
    said.clear();
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  if (reasons.empty()) reasons = Utf8(fatal.section(QLatin1Char('\n'), 0, 0));
  return reasons;
}

void HoldOrExit(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // Qt's report is several lines and ends in abort() and a core file.
    const std::string line = "lettrimo: cannot open a window: " + WhyNoWindow(message) + "\n";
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

StartUpGuard::StartUpGuard() {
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

double ScaleToDesktopFont(int argc, char** argv) {
  // Qt's own application font where no theme sets one; the layout is
  // pixel-exact at it.
  constexpr double kDefaultPoints = 9;
  // The probe takes the command line's Qt options too (-platform ...), from
  // a copy: QGuiApplication removes those it reads.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  int count = argc;
  double points = 0;
  {
    const QGuiApplication probe(count, args.data());
    const QFont font = QGuiApplication::font();
    points = font.pointSizeF();
    if (points <= 0 && font.pixelSize() > 0 && QGuiApplication::primaryScreen() != nullptr)
      points = font.pixelSize() * 72.0 / QGuiApplication::primaryScreen()->logicalDotsPerInch();
  }
  if (points <= kDefaultPoints) return 1;
  const double factor = points / kDefaultPoints;
  bool set = false;
  double user = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
  if (!set || user <= 0) user = 1;
  qputenv("QT_SCALE_FACTOR", QByteArray::number(user * factor, 'g', 6));
  return factor;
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
