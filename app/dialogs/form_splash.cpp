// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_splash.h"

#include <QFrame>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "zantu_version.h"

namespace zantu {

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(554, 418);
  // Closing releases the window: the splash is shown once and not recreated.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(0, 0, 554, 418);
  QPalette teal = panel->palette();
  teal.setColor(QPalette::Window, QColor(0, 0x80, 0x80));
  panel->setPalette(teal);
  panel->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(16, 24, 16, 24);
  layout->setSpacing(10);

  const QFont titleFont = PixelFont(QStringLiteral("Arial"), 24, true);
  lblAboutTitle = AddCentredLabel(layout, titleFont, Qt::white);
  lblAboutTitle->setText(tr("ATMEL 89 系列 Flash 编程器"));
  lblAboutVer = AddCentredLabel(layout, titleFont, Qt::white);
  lblAboutVer->setText(tr("版本 %1 汉化版").arg(QStringLiteral(ZANTU_VERSION)));
  imgAbout = AddCentredLabel(layout, font(), Qt::white);
  imgAbout->setFixedSize(145, 51);
  imgAbout->setPixmap(Picture(QStringLiteral("about_picture"), QSize(145, 51)));
  const QFont textFont = PixelFont(QStringLiteral("Arial"), 19);
  lblAboutM1 = AddCentredLabel(layout, textFont, Qt::white);
  lblAboutM1->setFixedWidth(250);
  lblAboutM1->setWordWrap(true);
  lblAboutM2 = AddCentredLabel(layout, textFont, Qt::white);
  lblAboutM2->setFixedWidth(250);
  lblAboutM2->setWordWrap(true);
  lblAboutM3 = AddCentredLabel(layout, PixelFont(QStringLiteral("Arial"), 16, false, true), Qt::cyan);

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(5000);
  connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);
}

TfrmSplash::~TfrmSplash() {
  if (frmSplash == this) frmSplash = nullptr;
}

void TfrmSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  CenterOnScreen(this);
  FillAboutLabels(lblAboutM1, lblAboutM2, lblAboutM3);
  Timer1->start();
  setFocus();
}

void TfrmSplash::Timer1Timer() {
  Timer1->stop();
  // Also when the window was hidden meanwhile (Escape): close() still releases it.
  close();
}

}  // namespace zantu
