// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's device commands.
//
// A device command runs its dispatcher on the worker inside a frame
// (hourglass, operation labels instead of the status bar) that is undone on
// every exit, also when the port cannot be opened or the run was stopped;
// only then is the outcome reported (OperationFrame). A passing blank check
// or an all-FF read is followed by the socket's signature, whose no-chip
// warning then stands in for the report (form_main_warnings.cpp). On the
// simulated board, the rules the command broke follow in a warning box.
#include <QComboBox>
#include <optional>
#include <vector>

#include "app/form_main.h"
#include "app/form_main_text.h"
#include "devices/detect.h"
#include "devices/operations.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "sim/board.h"

namespace zantu {

namespace {

bool OnSimulatedBoard() { return PortBase == kSimulatedPortBase; }

// What the voltage dialog or an earlier command left is not this command's doing.
void ForgetBoardViolations() {
  if (OnSimulatedBoard()) sim::DefaultBoard().ClearViolations();
}

// After the report; not when the run ended with the window closing.
void ShowBoardViolations(QWidget* parent) {
  if (!OnSimulatedBoard() || !parent->isVisible()) return;
  sim::Board& board = sim::DefaultBoard();
  const std::vector<std::string>& violations = board.Violations();
  if (violations.empty()) return;
  constexpr size_t kListed = 20;  // a box, not a log
  QString text = QStringLiteral("The simulated board saw %1 rule%2 broken:")
                     .arg(violations.size())
                     .arg(violations.size() == 1 ? "" : "s");
  for (size_t i = 0; i < violations.size() && i < kListed; ++i)
    text += QLatin1Char('\r') + QString::fromStdString(violations[i]);
  if (violations.size() > kListed)
    text += QStringLiteral("\r... and %1 more").arg(violations.size() - kListed);
  board.ClearViolations();
  ShowMessage(parent, {text, QStringLiteral("  SIMULATED BOARD"), MsgIcon::Warning});
}

}  // namespace

// ---- Device commands ------------------------------------------------------------

void TfrmMain::cmdReadClick() {
  ForgetBoardViolations();
  const auto before = ProgramBuffer;
  const OperationRow& row = RowOf(Operation::Read);
  const OperationFrame::Outcome outcome =
      frame_->Run(DoReadCheckingTheSocket, OperationFrame::Look::HourglassAndLabels, row.progressLabel);
  // A read that failed before touching the buffer leaves the file current;
  // one that stored anything (also one stopped part-way) does not.
  if (!outcome.failure || ProgramBuffer != before) {
    GetFilePath();
    HexFilename.clear();
    UpdateHexFilename();
    bufferUnsaved_ = true;
  }
  UpdateGridDisp();
  ShowChecksum();
  if (!OutcomeReported(outcome, "  READ") && !NoChipWarningShown("  READ"))
    Report(QString::fromStdString(ReportAfter(row).text), "  READ", MsgIcon::Information);
  ShowTimerWarning();
  EndCommand();
}

void TfrmMain::RunCheckCommand(const OperationRow& row, void (*dispatcher)(), const char* caption,
                               MsgIcon failIcon) {
  ForgetBoardViolations();
  if (!OutcomeReported(frame_->Run(dispatcher, OperationFrame::Look::HourglassAndLabels, row.progressLabel),
                       caption) &&
      !NoChipWarningShown(caption)) {
    const OperationReport report = ReportAfter(row);
    Report(QString::fromStdString(report.text), caption, report.passed ? MsgIcon::Information : failIcon);
  }
  ShowTimerWarning();
  EndCommand();
}

void TfrmMain::cmdWriteClick() {
  const OperationRow& row = RowOf(Operation::Program);
  RunCheckCommand(row, row.dispatcher, "  WRITE", MsgIcon::Stop);
}

void TfrmMain::cmdVerifyClick() {
  const OperationRow& row = RowOf(Operation::Verify);
  RunCheckCommand(row, row.dispatcher, "  VERIFY", MsgIcon::Warning);
}

void TfrmMain::cmdBlankChkClick() {
  RunCheckCommand(RowOf(Operation::BlankCheck), DoBlankCheckCheckingTheSocket, "  BLANK CHECK", MsgIcon::Warning);
}

// A chip that answers as another device than the selected one: the report
// stays as the sequence composed it, and a question offers that device.
void TfrmMain::cmdSignatureClick() {
  ForgetBoardViolations();
  const OperationRow& row = RowOf(Operation::Signature);
  if (!OutcomeReported(frame_->Run(row.dispatcher, OperationFrame::Look::None), "  SIGNATURE")) {
    Report(QString::fromStdString(ReportAfter(row).text), "  SIGNATURE", MsgIcon::Information);
    const int other = DeviceAnsweringInstead();
    if (other >= 0) {
      const QString name = QString::fromLatin1(DeviceTable[other].name);
      const MsgAnswer answer = ShowMessage(this, {tr("芯片应答为 %1，是否选择 %1？").arg(name),
                                                  QStringLiteral("  SIGNATURE"), MsgIcon::Question,
                                                  MsgButtons::YesNo});
      if (answer == MsgAnswer::Yes) {
        cboType->setCurrentIndex(other);
        cboTypeChange();
      }
    }
  }
  ShowTimerWarning();
  EndCommand();
}

void TfrmMain::cmdLockBitsClick() {
  const OperationRow& row = RowOf(Operation::LockBits);
  if (const std::optional<std::string> refusal = RefusalBefore(row)) {
    Report(QString::fromStdString(*refusal), "  LOCK BITS", MsgIcon::Information);
    return;
  }
  ForgetBoardViolations();
  if (!OutcomeReported(frame_->Run(row.dispatcher, OperationFrame::Look::Hourglass), "  LOCK BITS"))
    Report(QString::fromStdString(ReportAfter(row).text), "  LOCK BITS", MsgIcon::Information);
  ShowTimerWarning();
  EndCommand();
}

void TfrmMain::EndCommand() {
  const OperationFrame::AfterRun after = frame_->TakeAfterRun();
  if (after == OperationFrame::AfterRun::EndSession) {
    EndSession();
    return;
  }
  ShowBoardViolations(this);
  // The close asked for during the run, once its report has been read.
  if (after == OperationFrame::AfterRun::Close) close();
}

void TfrmMain::cmdStopClick() { frame_->Stop(); }

bool TfrmMain::OperationRunning() const { return frame_ != nullptr && frame_->Running(); }

}  // namespace zantu
