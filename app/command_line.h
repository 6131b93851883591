// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's command line: --help, --version, --lang and one file
// to load. Qt's own options (-platform, -display, -style ...) are taken out
// by QApplication before this reads what is left.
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
// that, an option this program does not know may be one of Qt's, so only a
// command line that is wholly this program's answers --help and --version
// (which then need no display); anything else is left for the second reading.
WindowCommandLine ReadWindowCommandLine(const QStringList& arguments, bool qtOptionsTaken = true);

}  // namespace zantu
