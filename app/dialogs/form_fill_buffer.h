// SPDX-License-Identifier: GPL-2.0-or-later
// Fills an address range of ProgramBuffer with one byte value.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zantu {

class TfrmFillBuffer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFillBuffer(QWidget* parent = nullptr);

  QLineEdit* edtStart;
  QLineEdit* edtEnd;
  QLineEdit* edtData;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void btnOKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace zantu
