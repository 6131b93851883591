#include "app/message_seam.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zantu {

namespace {
std::function<MsgAnswer(const MessageRequest&)> messageHandler;
std::function<QString(const FileDialogRequest&)> fileDialogHandler;

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Stop: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

MsgAnswer ShowMessage(QWidget* parent, const MessageRequest& request) {
  if (messageHandler) return messageHandler(request);
  QString text = request.text;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(ToQtIcon(request.icon), request.caption, text, QMessageBox::NoButton, parent);
  box.setWindowModality(Qt::ApplicationModal);
  if (request.buttons == MsgButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(request.defaultNo ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return MsgAnswer::Ok;
}

void ShowGeneralError(QWidget* parent, const QString& message) {
  ShowMessage(parent, {message, QString::fromLatin1(kGeneralErrorCaption), MsgIcon::Stop});
}

QString AskFileName(QWidget* parent, const FileDialogRequest& request) {
  if (fileDialogHandler) return fileDialogHandler(request);
  QFileDialog dialog(parent, request.title, request.directory, request.filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  // The save command asks about overwriting itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void SetMessageHandler(std::function<MsgAnswer(const MessageRequest&)> handler) {
  messageHandler = std::move(handler);
}

void SetFileDialogHandler(std::function<QString(const FileDialogRequest&)> handler) {
  fileDialogHandler = std::move(handler);
}

}  // namespace zantu
