/*
 * Settles what can be answered from the command line alone before main builds its QApplication.
 * ReadCommandLine registers its own options and Qt's with one parser, then checks in turn for a
 * parse error, help, version and stray words; the first that applies prints and gives the exit
 * code. Qt's options are only recognised here, so that they don't count as mistakes, and their
 * values are not looked at.
 */
#include "ui/qt/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "ui/qt/version.h"

namespace lettrimo::qt {
namespace {

void Print(std::FILE* to, const QString& text) {
  // The named array keeps the converted bytes alive while fwrite reads them through constData().
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
  std::fflush(to);
}

// What QGuiApplication, its xcb platform and QApplication take from the
// command line themselves: accepted here, and left in argv for them.
constexpr const char* kWithValue[] = {"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qwindowgeometry",
                                      "qwindowicon",
                                      "qwindowtitle",
                                      "session",
                                      "display",
                                      "geometry",
                                      "name",
                                      "title",
                                      "visual",
                                      "style",
                                      "stylesheet",
                                      "qmljsdebugger"};
constexpr const char* kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void AcceptQtOptions(QCommandLineParser& parser) {
  for (const char* name : kWithValue) {
    // The value name makes the parser take the next word as well: in "-platform xcb", xcb is the
    // option's value and not a stray argument.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kFlags) {
    // With no value name the next word stays separate: "-sync foo" is refused for foo.
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

// --help-all: the help, then the names of Qt's options.
QString QtOptionsText() {
  QString text = QStringLiteral("\nQt's options, read by Qt itself:");
  for (const char* name : kWithValue)
    text += QStringLiteral("\n  -%1 <value>").arg(QLatin1String(name));
  for (const char* name : kFlags) text += QStringLiteral("\n  -%1").arg(QLatin1String(name));
  return text + QLatin1Char('\n');
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv) {
  // A core application needs no display; it names the program in the help.
  int core_argc = argc;
  // The parser's arguments() call needs this object. It is gone on return, before main creates the
  // QApplication, as only one application object may exist at a time.
  const QCoreApplication core(core_argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lettrimo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LETTRIMO_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Keeps a ready Pawn new/format snippet for a typed message.\n"
                     "Qt's own options (-platform, -style, -display, ...) are accepted as well."));
  // Qt's options take one dash: -platform is one option, not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  AcceptQtOptions(parser);

  const QString program = QStringLiteral("lettrimo");
  const auto mistake = [&](const QString& what) {
    Print(stderr, program + QStringLiteral(": ") + what + QStringLiteral("\nTry '") + program +
                      QStringLiteral(" --help' for more information.\n"));
    return 1;
  };
  // Unlike process(), parse() leaves printing and exiting to this function. An unknown option or a
  // lacking value is a mistake even next to --help.
  if (!parser.parse(QCoreApplication::arguments())) return mistake(parser.errorText());
  if (parser.isSet(help)) {
    Print(stdout, parser.helpText());
    return 0;
  }
  // addHelpOption() registers help-all as an option apart from the one it returns, so it is asked
  // for by name.
  if (parser.isSet(QStringLiteral("help-all"))) {
    Print(stdout, parser.helpText() + QtOptionsText());
    return 0;
  }
  if (parser.isSet(version)) {
    Print(stdout,
          program + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
    return 0;
  }
  // Looked at last, so "--version foo" still prints the version; of several stray words only the
  // first is named.
  const QStringList stray = parser.positionalArguments();
  if (!stray.isEmpty())
    return mistake(QStringLiteral("Unexpected argument '%1'.").arg(stray.constFirst()));
  return std::nullopt;
}

}  // namespace lettrimo::qt
