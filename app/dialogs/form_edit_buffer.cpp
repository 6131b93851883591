// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_edit_buffer.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/dialogs/dialog_common.h"
#include "app/message_seam.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"

namespace zantu {

namespace {
// Caption of every warning box this dialog shows.
const char* const kCaption = "EDIT BUFFER";

// The text is Latin-1, so only the plain English warnings below may pass through it.
void Warn(QWidget* parent, const char* text, MsgIcon icon) {
  ShowMessage(parent, {QString::fromLatin1(text), QString::fromLatin1(kCaption), icon});
}
}  // namespace

TfrmEditBuffer::TfrmEditBuffer(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("编辑缓冲区"));
  SetFixedDialogFrame(this, 239, 176);
  // Kept above the main window so it stays visible while the buffer grid is in use.
  setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* lblAdr = new QLabel(tr("地址 :"), this);
  lblAdr->setGeometry(32, 24, 64, 24);
  edtAdr = MakeHexField(this, 4);
  edtAdr->setGeometry(104, 20, 97, 30);
  auto* lblData = new QLabel(tr("数据 :"), this);
  lblData->setGeometry(32, 68, 64, 24);
  edtData = MakeHexField(this, 2);
  edtData->setGeometry(104, 64, 97, 30);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(8, 112, 223, 4);

  sbtDec = new QToolButton(this);
  sbtDec->setIcon(PictureIcon(QStringLiteral("arrow_left"), QSize(21, 21)));
  sbtDec->setGeometry(24, 130, 33, 29);
  btnOK = new QPushButton(tr("确定"), this);
  btnOK->setGeometry(82, 132, 75, 25);
  sbtInc = new QToolButton(this);
  sbtInc->setIcon(PictureIcon(QStringLiteral("arrow_right"), QSize(21, 21)));
  sbtInc->setGeometry(182, 130, 33, 29);

  // The tab order ends at OK; the two arrow buttons are left out of the chain set here.
  setTabOrder(edtAdr, edtData);
  setTabOrder(edtData, btnOK);
  // The filter sees each key press before the field does, so Enter can act and non-hex keys can be
  // dropped.
  edtAdr->installEventFilter(this);
  edtData->installEventFilter(this);

  connect(sbtDec, &QToolButton::clicked, this, &TfrmEditBuffer::DecrementAdr);
  connect(sbtInc, &QToolButton::clicked, this, &TfrmEditBuffer::IncrementAdr);
  // The OK button closes the dialog after its handler, whatever the handler found.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
}

void TfrmEditBuffer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore after minimising. Only a show
  // from code recenters the dialog and puts the caret in the address field.
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    edtAdr->setFocus();
  }
}

bool TfrmEditBuffer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != edtAdr && watched != edtData))
    return QDialog::eventFilter(watched, event);
  // Pass lets the field handle the key and Discard swallows it. Enter is consumed: in the address
  // field it looks up that address, and in the data field it stores the byte and moves on, as the
  // right arrow does.
  switch (ClassifyFieldKey(static_cast<QKeyEvent*>(event))) {
    case FieldKey::Pass:
      return false;
    case FieldKey::Discard:
      return true;
    case FieldKey::Enter:
      if (watched == edtAdr)
        AddressEnter();
      else
        IncrementAdr();
      return true;
  }
  return false;
}

// Rewrites the address as four digits and loads its byte. It writes nothing to the buffer.
void TfrmEditBuffer::AddressEnter() {
  const std::optional<uint32_t> address = HexFieldValue(edtAdr->text());
  if (!address) {
    // Not the dialog's own check: the run-time's conversion failure, shown by
    // the general error box; the dialog stays open.
    try {
      ThrowConversionError(("$" + edtAdr->text()).toStdString());
    } catch (const std::exception& error) {
      ShowGeneralError(this, QString::fromStdString(error.what()));
    }
    return;
  }
  // Unlike the stepping buttons, an address out of range here closes the dialog after the warning.
  if (*address >= DeviceSize) {
    Warn(this, "Error Address Out of Range", MsgIcon::Warning);
    reject();
    return;
  }
  edtAdr->setText(HexDigits(*address, 4));
  edtData->setText(HexDigits(ProgramBuffer[*address], 2));
}

void TfrmEditBuffer::IncrementAdr() { StepAdr(1); }

void TfrmEditBuffer::DecrementAdr() { StepAdr(-1); }

void TfrmEditBuffer::StepAdr(int step) {
  const std::optional<uint32_t> address = HexFieldValue(edtAdr->text());
  const std::optional<uint32_t> data = HexFieldValue(edtData->text());
  // Both fields must parse before anything is written. The address is then checked against the
  // device, so one bad field leaves the buffer and the fields unchanged.
  if (!address || !data) {
    Warn(this, "Invalid Hex Data Input", MsgIcon::Stop);
    return;
  }
  if (*address >= DeviceSize) {
    Warn(this, "Error Address Out of Range", MsgIcon::Warning);
    return;
  }
  // The byte is stored only when it differs, so BufferChanged is set only by a real change.
  if (ProgramBuffer[*address] != *data) {
    ProgramBuffer[*address] = static_cast<uint16_t>(*data);
    BufferChanged = 1;
  }
  // Both directions wrap inside the device. With a DeviceSize of 0x1000, stepping up from 0FFF
  // gives 0000, and stepping down from 0000 gives 0FFF.
  const uint32_t next = step > 0 ? (*address + 1) % DeviceSize : (*address == 0 ? DeviceSize : *address) - 1;
  edtAdr->setText(HexDigits(next, 4));
  edtData->setText(HexDigits(ProgramBuffer[next], 2));
  // The new byte is selected, so typing replaces it at once.
  edtData->selectAll();
}

// The same checks and conditional store as a step, without moving the address.
void TfrmEditBuffer::btnOKClick() {
  const std::optional<uint32_t> address = HexFieldValue(edtAdr->text());
  const std::optional<uint32_t> data = HexFieldValue(edtData->text());
  if (!address || !data) {
    Warn(this, "Invalid Hex Data Input", MsgIcon::Stop);
  } else if (*address >= DeviceSize) {
    Warn(this, "Error Address Out of Range", MsgIcon::Warning);
  } else if (ProgramBuffer[*address] != *data) {
    ProgramBuffer[*address] = static_cast<uint16_t>(*data);
    BufferChanged = 1;
  }
}

}  // namespace zantu
