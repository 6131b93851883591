// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_splash.h"

#include <QShowEvent>
#include <QTimer>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "zantu_version.h"

namespace zantu {

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {
  // Frameless and on top, with no title bar or buttons of its own.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(554, 418);
  // Closing releases the window: the splash is shown once and not recreated.
  setAttribute(Qt::WA_DeleteOnClose);

  AboutLook look;
  look.panel = QRect(0, 0, 554, 418);
  look.fill = QColor(0, 0x80, 0x80);
  look.margins = QMargins(16, 24, 16, 24);
  look.spacing = 10;
  look.titleFont = PixelFont(QStringLiteral("Arial"), 24, true);
  look.titleColor = Qt::white;
  look.textFont = PixelFont(QStringLiteral("Arial"), 19);
  look.textColor = Qt::white;
  look.textWidth = 250;
  look.noteFont = PixelFont(QStringLiteral("Arial"), 16, false, true);
  look.noteColor = Qt::cyan;
  BuildAboutPanel(this, look, tr("ATMEL 89 系列 Flash 编程器"), tr("版本 %1 汉化版").arg(QStringLiteral(ZANTU_VERSION)),
                  *this);

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(5000);
  connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);
}

TfrmSplash::~TfrmSplash() {
  // The window deletes itself on close, so the global pointer is cleared here and no stale dialog
  // is left behind.
  if (frmSplash == this) frmSplash = nullptr;
}

void TfrmSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  CenterOnScreen(this);
  FillAboutTexts();
  // Single shot, 5000 ms, restarted by each show from code.
  Timer1->start();
  setFocus();
}

void TfrmSplash::Timer1Timer() {
  // Stopping a single-shot timer that has already fired changes nothing. The close() that follows
  // deletes the window through WA_DeleteOnClose.
  Timer1->stop();
  // Also when the window was hidden meanwhile (Escape): close() still releases it.
  close();
}

}  // namespace zantu
