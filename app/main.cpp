// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry: the main window first (its creation runs the start-up),
// then the six dialogs, then the message loop until the main window closes.
#include <QApplication>
#include <memory>

#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "app/language.h"
#include "app/session_signals.h"
#include "sim/board.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zantu::UseRequestedLanguage(QCoreApplication::arguments());
  zantu::InitApplication();
  // Before anything touches the board: a signal then never ends the program abruptly.
  zantu::SessionSignals sessionSignals;

  // PortBase 0 (from the settings file or the Port menu) reaches this board.
  zantu::sim::InstallDefaultBoard();
  // A real board's pace, for demonstrations and for stopping a run by hand.
  if (zantu::sim::SimRealtimeRequested()) zantu::sim::DefaultBoard().SetRealtime(true);

  auto mainWindow = std::make_unique<zantu::TfrmMain>();
  zantu::CreateDialogs(mainWindow.get());
  QObject::connect(&sessionSignals, &zantu::SessionSignals::Received, mainWindow.get(),
                   &zantu::TfrmMain::SessionSignalReceived);
  // Queued: a dialog's or a message box's own loop may be the one running.
  QObject::connect(mainWindow.get(), &zantu::TfrmMain::SessionEnded, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  mainWindow->show();
  return QApplication::exec();
}
