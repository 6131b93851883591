// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/message_seam.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "hw/port.h"

namespace zantu {

namespace {
// The way out of a port error, naming the menu and its item as the window
// shows them in its language.
constexpr const char* kWindowSimulatedBoardHint = QT_TRANSLATE_NOOP(
    "zantu::Messages",
    "To work without the programmer board, choose \"模拟编程器\" (the simulated board) in the 端口 menu.");

std::function<MsgAnswer(const MessageRequest&)> messageHandler;
std::function<QString(const FileDialogRequest&)> fileDialogHandler;

// Widest text line before the box's own word-wrap would take over: the box
// wraps at half the screen or 500 px, whichever is less, icon and margins
// included.
int TextWidthLimit(const QWidget* box) {
  const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  return std::max(200, std::min(screenWidth / 2, 500) - 110);
}

// Breaks lines wider than `limit` at blanks only: Qt's own wrapping would
// split a path after a '/' and a Chinese name between any two characters.
QString WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int limit) {
  QStringList out;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    if (metrics.horizontalAdvance(paragraph) <= limit) {
      out << paragraph;
      continue;
    }
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > limit) {
        out << line;
        line = word;
      } else {
        line = longer;
      }
    }
    out << line;
  }
  return out.join(QLatin1Char('\n'));
}

// The box is sized to its text, and a window manager shortens a caption that
// does not fit beside its buttons: reserve room for the caption in bold at a
// size a title bar may use, plus the title bar's icon and three buttons.
int CaptionWidth(const QWidget* box, const QString& caption) {
  QFont font = box->font();
  font.setBold(true);
  if (font.pixelSize() > 0)
    font.setPixelSize(font.pixelSize() * 5 / 4);
  else
    font.setPointSizeF(font.pointSizeF() * 1.25);
  return QFontMetrics(font).horizontalAdvance(caption) + 120;
}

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
  QMessageBox box(ToQtIcon(request.icon), request.caption, QString(), QMessageBox::NoButton, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  box.setText(WrapAtBlanks(text, QFontMetrics(label ? label->font() : box.font()), TextWidthLimit(&box)));
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(CaptionWidth(&box, request.caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  if (request.buttons == MsgButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(request.defaultNo ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
  }
  if (request.buttons == MsgButtons::SaveDiscardCancel) {
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
      case QMessageBox::Save: return MsgAnswer::Save;
      case QMessageBox::Discard: return MsgAnswer::Discard;
      default: return MsgAnswer::Cancel;  // Escape and the title bar's close too
    }
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return MsgAnswer::Ok;
}

void ShowGeneralError(QWidget* parent, const QString& message) {
  ShowMessage(parent, {message, QString::fromLatin1(kGeneralErrorCaption), MsgIcon::Stop});
}

QString ErrorText(const std::exception& error) {
  QString text = QString::fromUtf8(error.what());
  if (dynamic_cast<const PortError*>(&error) != nullptr)
    text += QLatin1Char(' ') + QCoreApplication::translate("zantu::Messages", kWindowSimulatedBoardHint);
  return text;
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
