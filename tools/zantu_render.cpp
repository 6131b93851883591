// SPDX-License-Identifier: GPL-2.0-or-later
// Renders the main window or the application icon to a PNG without a display
// (QT_QPA_PLATFORM=offscreen), for the README's picture and the icon sizes
// that desktops want beside the SVG.
//
//   zantu-render window OUT.png [DEVICE HEXFILE]
//   zantu-render icon SIZE OUT.png
//
// ZANTU_LANG=en renders the window in English.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/form_main.h"
#include "app/language.h"
#include "app/message_seam.h"
#include "model/device_table.h"
#include "model/settings.h"
#include "sim/board.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zantu-render window OUT.png [DEVICE HEXFILE]\n"
               "       zantu-render icon SIZE OUT.png\n");
  return 2;
}

int DeviceIndex(const std::string& name) {
  for (int i = 0; i < static_cast<int>(zantu::DeviceTable.size()); ++i)
    if (name == zantu::DeviceTable[static_cast<size_t>(i)].name) return i;
  return -1;
}

bool Save(const QPixmap& picture, const QString& path) {
  if (!picture.isNull() && picture.save(path, "PNG")) return true;
  std::fprintf(stderr, "zantu-render: cannot write %s\n", qPrintable(path));
  return false;
}

// The window as a first start on the simulated board shows it: a settings
// file of its own (never the user's), and no message box waiting for a click.
int RenderWindow(const QString& out, const std::string& device, const std::string& hexFile) {
  QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  const int type = device.empty() ? 0 : DeviceIndex(device);
  if (type < 0) {
    std::fprintf(stderr, "zantu-render: unknown device %s\n", device.c_str());
    return 2;
  }
  const std::string hexPath = hexFile.empty() ? std::string() : QDir(QString::fromStdString(hexFile))
                                                                    .absolutePath().toStdString();
  std::ofstream(settings.filePath("Zantu.set").toStdString(), std::ios::binary)
      << type << "\r\n0\r\n0\r\n" << hexPath << "\r\n";  // port 0: the simulated board
  zantu::SetSettingsDirectory(settings.path().toStdString());
  zantu::SetMessageHandler([](const zantu::MessageRequest& request) {
    std::fprintf(stderr, "zantu-render: %s\n", qPrintable(request.text));
    return zantu::MsgAnswer::Ok;
  });

  zantu::InitApplication();
  zantu::sim::InstallDefaultBoard();
  auto window = std::make_unique<zantu::TfrmMain>();
  zantu::CreateDialogs(window.get());
  window->show();
  QApplication::processEvents();
  const bool saved = Save(window->grab(), out);
  window->close();
  zantu::SetSettingsDirectory("");
  return saved ? 0 : 1;
}

int RenderIcon(int size, const QString& out) {
  if (size < 8 || size > 1024) return Usage();
  return Save(zantu::Picture(QStringLiteral("zantu"), QSize(size, size)), out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zantu::UseRequestedLanguage({QApplication::arguments().value(0)});
  const QStringList args = QApplication::arguments().mid(1);
  if (args.size() >= 2 && args[0] == QLatin1String("window") && (args.size() == 2 || args.size() == 4))
    return RenderWindow(args[1], args.size() == 4 ? args[2].toStdString() : std::string(),
                        args.size() == 4 ? args[3].toStdString() : std::string());
  if (args.size() == 3 && args[0] == QLatin1String("icon")) return RenderIcon(args[1].toInt(), args[2]);
  return Usage();
}
