// SPDX-License-Identifier: GPL-2.0-or-later
// The about box: title, version, picture and the three about texts.
#pragma once

#include <QDialog>

#include "app/dialogs/about_panel.h"

class QPushButton;

namespace zantu {

class TfrmAbout : public QDialog, public AboutLabels {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QPushButton* OKButton;

  // The default beep sounded on every showing; tests count it here.
  static void (*Beep)();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
};

}  // namespace zantu
