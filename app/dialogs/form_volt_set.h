// SPDX-License-Identifier: GPL-2.0-or-later
// Switches the device supplies by hand. Showing the dialog switches both
// supplies off; each choice switches its supply as the handler table says.
// The command that opens it switches everything off again when it closes.
//
// A port that cannot be opened fails every step alike; it is reported once
// per showing (open, choices and the closing steps together), and a choice
// that failed gives way to the item the board is still at.
#pragma once

#include <QDialog>
#include <QString>
#include <initializer_list>

class QButtonGroup;
class QGroupBox;

namespace zantu {

class TfrmVoltSet : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmVoltSet(QWidget* parent = nullptr);

  QGroupBox* rgVcc;
  QGroupBox* rgVpp;
  // The chosen item of each group is its checkedId(): 0..2, or -1 for none.
  QButtonGroup* rgVccItems;
  QButtonGroup* rgVppItems;

 public slots:
  void rgVccClick();
  void rgVppClick();

 public:
  // Runs supply operations; a port that cannot be opened is shown in the
  // general error box (unless this showing has shown it already) instead of
  // ending the program. False when it failed.
  bool RunSupplySteps(std::initializer_list<void (*)()> steps);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  // Runs the steps of the group's chosen item; on failure the group shows
  // the item it showed before again.
  void Choose(QButtonGroup* group, int& boardItem, std::initializer_list<void (*)()> steps);

  QString reported_;  // the failure shown during this showing
  int vccBoardItem_ = 0;
  int vppBoardItem_ = 0;
};

}  // namespace zantu
