// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry: the command line, then the main window (its creation runs
// the start-up) and the file named on the command line, then the six
// dialogs, then the message loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "app/language.h"
#include "app/session_signals.h"
#include "sim/board.h"

namespace {

// Prints what the command line asked for; the status to end with, if any.
std::optional<int> Answered(const zantu::WindowCommandLine& line) {
  std::fputs(line.output.toLocal8Bit().constData(), stdout);
  std::fputs(line.errors.toLocal8Bit().constData(), stderr);
  return line.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, --version and a usage error are answered before Qt looks for a
  // display, so they work over SSH too.
  QStringList rawArguments;
  for (int i = 0; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
  if (const auto status = Answered(zantu::ReadWindowCommandLine(rawArguments, false))) return *status;

  QApplication app(argc, argv);
  const zantu::WindowCommandLine commandLine = zantu::ReadWindowCommandLine(QCoreApplication::arguments());
  if (const auto status = Answered(commandLine)) return *status;
  zantu::UseRequestedLanguage(commandLine.languageArguments);
  zantu::InitApplication();
  // Before anything touches the board: a signal then never ends the program abruptly.
  zantu::SessionSignals sessionSignals;

  // PortBase 0 (from the settings file or the Port menu) reaches this board.
  zantu::sim::InstallDefaultBoard();
  // A real board's pace, for demonstrations and for stopping a run by hand.
  if (zantu::sim::SimRealtimeRequested()) zantu::sim::DefaultBoard().SetRealtime(true);

  auto mainWindow = std::make_unique<zantu::TfrmMain>();
  if (!commandLine.file.isEmpty()) mainWindow->OpenFileAtStart(commandLine.file);
  zantu::CreateDialogs(mainWindow.get());
  QObject::connect(&sessionSignals, &zantu::SessionSignals::Received, mainWindow.get(),
                   &zantu::TfrmMain::SessionSignalReceived);
  // Queued: a dialog's or a message box's own loop may be the one running.
  QObject::connect(mainWindow.get(), &zantu::TfrmMain::SessionEnded, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  mainWindow->show();
  return QApplication::exec();
}
