// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_about.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/dialogs/dialog_common.h"
#include "zantu_version.h"

namespace zantu {

void (*TfrmAbout::Beep)() = &QApplication::beep;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("关于ZantuV%1").arg(QStringLiteral(ZANTU_VERSION)));
  SetFixedDialogFrame(this, 297, 237);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(silver);
  setAutoFillBackground(true);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(8, 8, 281, 186);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);

  const QFont titleFont = PixelFont(QStringLiteral("Arial Narrow"), 16, true, true);
  const QColor navy(0, 0, 0x80);
  lblAboutTitle = AddCentredLabel(layout, titleFont, navy);
  lblAboutTitle->setText(tr("ATMEL 89 系统 Flash 编程器"));
  lblAboutVer = AddCentredLabel(layout, titleFont, navy);
  lblAboutVer->setText(QStringLiteral("Version " ZANTU_VERSION));
  imgAbout = AddCentredLabel(layout, font(), Qt::black);
  imgAbout->setFixedSize(145, 51);
  imgAbout->setPixmap(Picture(QStringLiteral("about_picture"), QSize(145, 51)));
  const QFont textFont = PixelFont(QStringLiteral("Arial"), 12);
  lblAboutM1 = AddCentredLabel(layout, textFont, Qt::black);
  lblAboutM1->setFixedWidth(149);
  lblAboutM1->setWordWrap(true);
  lblAboutM2 = AddCentredLabel(layout, textFont, Qt::black);
  lblAboutM2->setFixedWidth(149);
  lblAboutM2->setWordWrap(true);
  lblAboutM3 = AddCentredLabel(layout, PixelFont(QStringLiteral("Arial"), 12, true), QColor(0, 0x80, 0));

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setGeometry(111, 203, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    FormShow();
  }
}

void TfrmAbout::FormShow() {
  FillAboutLabels(lblAboutM1, lblAboutM2, lblAboutM3);
  Beep();
}

}  // namespace zantu
