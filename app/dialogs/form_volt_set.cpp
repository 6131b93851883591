// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_volt_set.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <exception>

#include "app/dialogs/dialog_common.h"
#include "app/message_seam.h"
#include "hw/registers.h"
#include "hw/supply.h"

namespace zantu {

namespace {
QGroupBox* MakeRadioGroup(QWidget* parent, const QString& caption, const char* const (&items)[3], int left,
                          QButtonGroup** group) {
  auto* box = new QGroupBox(caption, parent);
  box->setGeometry(left, 24, 121, 105);
  *group = new QButtonGroup(box);
  for (int i = 0; i < 3; ++i) {
    auto* item = new QRadioButton(QString::fromLatin1(items[i]), box);
    item->setGeometry(8, 22 + i * 26, 105, 22);
    (*group)->addButton(item, i);
  }
  (*group)->button(0)->setChecked(true);
  return box;
}
}  // namespace

bool TfrmVoltSet::RunSupplySteps(std::initializer_list<void (*)()> steps) {
  try {
    // A port opened afresh for the dialog gets its board reset first, as
    // before any command: a switch then acts on an idle board.
    PrepareBoard();
    for (void (*step)() : steps) step();
    return true;
  } catch (const std::exception& error) {
    const QString message = ErrorText(error);
    if (message != reported_) {
      reported_ = message;
      // After the dialog has closed (the closing steps), over the window that opened it.
      ShowGeneralError(isVisible() ? this : parentWidget(), message);
    }
    return false;
  }
}

TfrmVoltSet::TfrmVoltSet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("电压设置"));
  SetFixedDialogFrame(this, 321, 153);

  static const char* const kVccItems[3] = {"   Vcc  OFF", "   Vcc  5V", "   Vcc  6V5"};
  static const char* const kVppItems[3] = {"   Vpp  OFF", "   Vpp  12V0", "   Vpp  12V75"};
  rgVcc = MakeRadioGroup(this, tr("VCC设置"), kVccItems, 24, &rgVccItems);
  rgVpp = MakeRadioGroup(this, tr("VPP设置"), kVppItems, 176, &rgVppItems);

  // A choice is a change of the checked item, by mouse or by arrow keys;
  // clicking the item already chosen does nothing.
  connect(rgVccItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) rgVccClick();
  });
  connect(rgVppItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) rgVppClick();
  });
}

void TfrmVoltSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    FormShow();
  }
}

void TfrmVoltSet::FormShow() {
  reported_.clear();
  vccBoardItem_ = rgVccItems->checkedId();
  vppBoardItem_ = rgVppItems->checkedId();
  RunSupplySteps({VccOff, VppOff});
}

void TfrmVoltSet::Choose(QButtonGroup* group, int& boardItem, std::initializer_list<void (*)()> steps) {
  if (RunSupplySteps(steps)) {
    boardItem = group->checkedId();
    return;
  }
  // Quietly: putting the mark back is no new choice to switch.
  const QSignalBlocker quiet(group);
  if (QAbstractButton* item = group->button(boardItem)) item->setChecked(true);
}

void TfrmVoltSet::rgVccClick() {
  switch (rgVccItems->checkedId()) {
    case 0: Choose(rgVccItems, vccBoardItem_, {VccSelect5V, VccOff}); break;
    case 1: Choose(rgVccItems, vccBoardItem_, {VccOn, VccSelect5V}); break;
    case 2: Choose(rgVccItems, vccBoardItem_, {VccOn, VccSelect6V5}); break;
    default: break;
  }
}

void TfrmVoltSet::rgVppClick() {
  switch (rgVppItems->checkedId()) {
    case 0: Choose(rgVppItems, vppBoardItem_, {VppSelect12V, VppOff}); break;
    case 1: Choose(rgVppItems, vppBoardItem_, {VppOn, VppSelect12V}); break;
    case 2: Choose(rgVppItems, vppBoardItem_, {VppOn, VppSelect12V75}); break;
    default: break;
  }
}

}  // namespace zantu
