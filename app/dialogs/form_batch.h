// SPDX-License-Identifier: GPL-2.0-or-later
// File -> Batch Program: the buffer programmed into one chip after another,
// with the batch of the core (devices/batch.h) that zantu-cli batch runs too.
// The settings (log file, serial) are taken at the first chip and then kept;
// the lock bits are the main window's. Each Next Chip (Enter) runs one chip
// on the worker, as the main window's commands do; Stop or Escape asks it to
// stop at its next safe point. Between chips the board is idle.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zantu {

class OperationRunner;

class TfrmBatch : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBatch(QWidget* parent = nullptr);
  ~TfrmBatch() override;

  QLineEdit* edtLog = nullptr;
  QPushButton* cmdLogFile = nullptr;
  QLineEdit* edtSerial = nullptr;
  QLabel* lblLockBits = nullptr;
  QPushButton* cmdNextChip = nullptr;  // the default button: Enter
  QPushButton* cmdStop = nullptr;
  QPushButton* cmdClose = nullptr;
  QTableWidget* tblChips = nullptr;
  QLabel* lblProgress = nullptr;
  QLabel* lblSummary = nullptr;

 public slots:
  void cmdLogFileClick();
  void cmdNextChipClick();
  void cmdStopClick();
  void reject() override;  // Escape and the close button: a running chip stops first

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Start();  // the settings into a batch; false when they cannot be used
  void AddChipRow();
  void SetRunning(bool running);
  // A failure that escapes a handler goes to the general error box.
  template <class Handler>
  void Guarded(Handler&& handler);

  OperationRunner* runner_ = nullptr;
  bool started_ = false;
};

// Opens the dialog over `parent` (the main window) until the user closes it.
void ShowBatchDialog(QWidget* parent);

}  // namespace zantu
