// Program entry: the main window first (its creation runs the start-up),
// then the six dialogs, then the message loop until the main window closes.
#include <QApplication>
#include <memory>

#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "sim/board.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zantu::InitApplication();

  // PortBase 0 (from the settings file or the Port menu) reaches this board.
  zantu::sim::InstallDefaultBoard();

  auto mainWindow = std::make_unique<zantu::TfrmMain>();
  zantu::CreateDialogs(mainWindow.get());
  mainWindow->show();
  return QApplication::exec();
}
