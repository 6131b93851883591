// Program entry: the main window first (its creation runs the start-up),
// then the six dialogs, then the message loop until the main window closes.
#include <QApplication>
#include <QIcon>
#include <memory>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "sim/board.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral(" Zantu"));
  QApplication::setWindowIcon(zantu::PictureIcon(QStringLiteral("zantu"), QSize(32, 32)));

  // PortBase 0 (from the settings file or the Port menu) reaches this board.
  zantu::sim::InstallDefaultBoard();

  auto mainWindow = std::make_unique<zantu::TfrmMain>();
  zantu::CreateDialogs(mainWindow.get());
  mainWindow->show();
  return QApplication::exec();
}
