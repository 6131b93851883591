// SPDX-License-Identifier: GPL-2.0-or-later
// The Edit menu's buffer commands and the voltage command of the Help menu.
// The edit and fill commands drop the current file name only when the
// checksum the window shows no longer matches the buffer, so a change that
// leaves the sum of the bytes as it was keeps the file name.
#include <QLabel>
#include <QLineEdit>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "app/dialogs/form_volt_set.h"
#include "app/form_main.h"
#include "app/message_seam.h"
#include "hw/supply.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"

namespace zantu {

namespace {

// The file name goes when the buffer no longer matches the checksum shown.
// A display that does not read as a number cannot match anything.
void DropFileNameIfChecksumChanged(TfrmMain* window) {
  const std::optional<uint32_t> shown = HexFieldValue(window->lblCSdata->text());
  if (shown && *shown == BufferChecksum()) return;
  GetFilePath();
  HexFilename.clear();
  window->ShowChecksum();
  window->UpdateHexFilename();
}

}  // namespace

void TfrmMain::mnuEditClrBufferClick() {
  const QString caption = QStringLiteral("  CLEAR BUFFER");
  MessageRequest ask{QStringLiteral("Clear Data Buffer"), caption, MsgIcon::Question, MsgButtons::YesNo, true};
  if (ShowMessage(this, ask) != MsgAnswer::Yes) return;
  EraseBuffer();
  bufferUnsaved_ = false;  // nothing left to lose
  GetFilePath();
  HexFilename.clear();
  ShowChecksum();
  UpdateGridDisp();
  UpdateHexFilename();
  ShowMessage(this, {QStringLiteral("Data Buffer Cleared"), caption, MsgIcon::Information});
}

void TfrmMain::mnuEditEdtBufferClick() {
  BufferChanged = 0;
  frmEditBuffer->edtAdr->setText(QStringLiteral("0000"));
  frmEditBuffer->edtData->setText(HexDigits(ProgramBuffer[0], 2));
  ExecReturningFocus(frmEditBuffer);
  UpdateGridDisp();
  if (BufferChanged == 0) return;
  bufferUnsaved_ = true;
  DropFileNameIfChecksumChanged(this);
}

void TfrmMain::mnuEditFillBufferClick() {
  BufferChanged = 0;
  frmFillBuffer->edtStart->setText(QStringLiteral("0000"));
  frmFillBuffer->edtEnd->setText(HexDigits(DeviceSize == 0 ? 0 : DeviceSize - 1u, 4));
  frmFillBuffer->edtData->setText(QStringLiteral("FF"));
  ExecReturningFocus(frmFillBuffer);
  UpdateGridDisp();
  if (BufferChanged == 0) return;
  bufferUnsaved_ = true;
  DropFileNameIfChecksumChanged(this);
  ShowMessage(this, {QStringLiteral("Data Buffer Filled"), QStringLiteral("  FILL BUFFER"), MsgIcon::None});
}

void TfrmMain::mnuVoltSetClick() {
  ExecReturningFocus(frmVoltSet);
  frmVoltSet->RunSupplySteps({VccSelect5V, VccOff, VppOff});
}

}  // namespace zantu
