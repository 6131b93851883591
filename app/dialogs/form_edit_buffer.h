// SPDX-License-Identifier: GPL-2.0-or-later
// Edits single bytes of ProgramBuffer: an address, its byte, and steps up and
// down through the device's addresses with wrap-around.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zantu {

class TfrmEditBuffer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEditBuffer(QWidget* parent = nullptr);

  QLineEdit* edtAdr;
  QLineEdit* edtData;
  QToolButton* sbtDec;
  QPushButton* btnOK;
  QToolButton* sbtInc;

 public slots:
  void IncrementAdr();
  void DecrementAdr();
  void btnOKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void StepAdr(int step);
  void AddressEnter();
};

}  // namespace zantu
