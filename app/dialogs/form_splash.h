// SPDX-License-Identifier: GPL-2.0-or-later
// The splash window: shown once beside the main window without holding it up,
// on top, and gone by itself after five seconds.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace zantu {

class TfrmSplash : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
  ~TfrmSplash() override;

  QLabel* lblAboutTitle;
  QLabel* lblAboutVer;
  QLabel* imgAbout;
  QLabel* lblAboutM1;
  QLabel* lblAboutM2;
  QLabel* lblAboutM3;
  QTimer* Timer1;  // 5000 ms, started by each showing

 public slots:
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace zantu
