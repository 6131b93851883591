// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_about.h"

#include <QApplication>
#include <QPushButton>
#include <QShowEvent>

#include "app/dialogs/dialog_common.h"
#include "zantu_version.h"

namespace zantu {

// A replaceable function pointer, initialised to `QApplication::beep`. `FormShow` calls through
// it, so assigning another function changes what every showing does.
void (*TfrmAbout::Beep)() = &QApplication::beep;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("关于ZantuV%1").arg(QStringLiteral(ZANTU_VERSION)));
  // The 297x237 client area holds the panel at (8, 8, 281x186) with the OK button below. The
  // button's x of 111 centres it: (297 - 75) / 2 = 111.
  SetFixedDialogFrame(this, 297, 237);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(silver);
  setAutoFillBackground(true);

  const QColor navy(0, 0, 0x80);
  AboutLook look;
  look.panel = QRect(8, 8, 281, 186);
  look.margins = QMargins(4, 4, 4, 4);
  look.spacing = 2;
  look.titleFont = PixelFont(QStringLiteral("Arial Narrow"), 16, true, true);
  look.titleColor = navy;
  look.textFont = PixelFont(QStringLiteral("Arial"), 12);
  look.textColor = Qt::black;
  look.textWidth = 149;
  look.noteFont = PixelFont(QStringLiteral("Arial"), 12, true);
  look.noteColor = QColor(0, 0x80, 0);
  // The dialog is its own `AboutLabels`, so `BuildAboutPanel` writes the label pointers straight
  // into this object's members.
  BuildAboutPanel(this, look, tr("ATMEL 89 系统 Flash 编程器"), QStringLiteral("Version " ZANTU_VERSION), *this);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setGeometry(111, 203, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring after a minimize. Only
  // a show the program asks for re-centres the dialog, refills the texts and beeps.
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    FormShow();
  }
}

void TfrmAbout::FormShow() {
  FillAboutTexts();
  Beep();
}

}  // namespace zantu
