// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include "zantu_version.h"

namespace zantu {

namespace {

// Written out rather than taken from QCommandLineParser::helpText(), which
// needs an application object and names the program by the path it was
// started with.
constexpr const char* kHelp =
    "Usage: zantu [options] [file]\n"
    "\n"
    "The window of Zantu: drives the printer-port programmer board for 8051-family\n"
    "microcontrollers, or the built-in simulated board (Port menu).\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "      --lang LANG  the captions' language: en (English) or zh (Chinese, the\n"
    "                   default); wins over ZANTU_LANG\n"
    "\n"
    "Arguments:\n"
    "  file             a program file to load into the buffer at start-up, as\n"
    "                   File -> Open does: Intel HEX (.hex .ihx, and any other\n"
    "                   extension), binary (.bin) or S-record (.s19 .s28 .s37 .srec\n"
    "                   .mot); it becomes the current file\n"
    "\n"
    "The standard options of Qt programs are accepted as well, such as\n"
    "-platform NAME, -display DISPLAY and -style STYLE (see 'man zantu').\n";

// The options QApplication takes out of the command line (Qt 6, the xcb
// platform's among them), with whether each takes the next argument as its
// value. Qt accepts each with one dash or two. Knowing them lets an option
// that is neither Qt's nor this program's be refused before Qt opens a
// display, which it cannot do over SSH.
struct QtOption {
  const char* name;
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},     {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},        {"qwindowtitle", true},  {"title", true},
    {"qwindowicon", true},  {"icon", true},               {"session", true},       {"style", true},
    {"stylesheet", true},   {"qmljsdebugger", true},      {"display", true},       {"name", true},
    {"visual", true},       {"reverse", false},           {"testability", false},  {"widgetcount", false},
    {"sync", false},        {"nograb", false},            {"dograb", false},
};
// Taken with their value joined on by '=' as well.
constexpr const char* kQtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

// `arguments` without Qt's own options and their values.
QStringList WithoutQtOptions(const QStringList& arguments) {
  QStringList rest;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    QStringView name(argument);
    if (i == 0 || !name.startsWith(QLatin1Char('-'))) {
      rest << argument;
      continue;
    }
    name = name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
    const auto same = [&](const QtOption& option) { return name == QLatin1String(option.name); };
    const auto joined = [&](const char* prefix) { return name.startsWith(QLatin1String(prefix)); };
    const QtOption* option = std::find_if(std::begin(kQtOptions), std::end(kQtOptions), same);
    if (option != std::end(kQtOptions)) {
      if (option->takesValue) ++i;
    } else if (std::none_of(std::begin(kQtJoinedOptions), std::end(kQtJoinedOptions), joined)) {
      rest << argument;
    }
  }
  return rest;
}

WindowCommandLine UsageError(const QString& message) {
  WindowCommandLine line;
  line.exitStatus = 2;
  line.errors = QStringLiteral("zantu: %1\nTry 'zantu --help' for more information.\n").arg(message);
  return line;
}

}  // namespace

WindowCommandLine ReadWindowCommandLine(const QStringList& arguments, bool qtOptionsTaken) {
  QCommandLineParser parser;
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption version(QStringLiteral("version"), QString());
  const QCommandLineOption lang(QStringLiteral("lang"), QString(), QStringLiteral("language"));
  parser.addOptions({help, version, lang});
  parser.addPositionalArgument(QStringLiteral("file"), QString());

  WindowCommandLine line;
  if (!parser.parse(qtOptionsTaken ? arguments : WithoutQtOptions(arguments))) return UsageError(parser.errorText());
  if (parser.isSet(help) || parser.isSet(version)) {
    line.exitStatus = 0;
    line.output = parser.isSet(help) ? QString::fromLatin1(kHelp)
                                     : QStringLiteral("zantu %1\n").arg(QLatin1String(kZantuVersion));
    return line;
  }

  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return UsageError(QStringLiteral("one file at most; '%1' is one too many").arg(files[1]));
  if (!files.isEmpty()) {
    if (files[0].isEmpty()) return UsageError(QStringLiteral("the file name is empty"));
    // The settings remember it; the next start may be in another folder.
    line.file = QDir::cleanPath(QFileInfo(files[0]).absoluteFilePath());
  }
  line.languageArguments << (arguments.isEmpty() ? QStringLiteral("zantu") : arguments[0]);
  if (parser.isSet(lang)) line.languageArguments << QStringLiteral("--lang") << parser.value(lang);
  return line;
}

}  // namespace zantu
