// SPDX-License-Identifier: GPL-2.0-or-later
// The about box: title, version, picture and the three about texts.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zantu {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QLabel* lblAboutTitle;
  QLabel* lblAboutVer;
  QLabel* imgAbout;
  QLabel* lblAboutM1;
  QLabel* lblAboutM2;
  QLabel* lblAboutM3;
  QPushButton* OKButton;

  // The default beep sounded on every showing; tests count it here.
  static void (*Beep)();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
};

}  // namespace zantu
