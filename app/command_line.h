// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's command line: --help, --version, --lang and one file
// to load. Qt's own options (-platform, -display, -style ...) are taken out
// by QApplication before the second reading; the first one, before any
// display is opened, knows them by name.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zantu {

struct WindowCommandLine {
  std::optional<int> exitStatus;  // set: print `output` and `errors`, then end with it
  QString output;                 // for standard output
  QString errors;                 // for standard error
  QStringList languageArguments;  // the program's name, then "--lang" and its value when given
  QString file;                   // absolute path of the file to load; empty when none
};

// `qtOptionsTaken`: QApplication has already removed its own options. Before
// that, Qt's options are set aside by name, so that --help, --version and a
// usage error are answered without a display. The second reading is the one
// the window takes its file and language from.
WindowCommandLine ReadWindowCommandLine(const QStringList& arguments, bool qtOptionsTaken = true);

}  // namespace zantu
