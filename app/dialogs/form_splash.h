// SPDX-License-Identifier: GPL-2.0-or-later
// The splash window: shown once beside the main window without holding it up,
// on top, and gone by itself after five seconds.
#pragma once

#include <QDialog>

#include "app/dialogs/about_panel.h"

class QTimer;

namespace zantu {

class TfrmSplash : public QDialog, public AboutLabels {
  Q_OBJECT

 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
  ~TfrmSplash() override;

  QTimer* Timer1;  // 5000 ms, started by each showing

 public slots:
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace zantu
