// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's device commands and file commands.
//
// A device command runs its dispatcher on the worker inside a frame
// (hourglass, operation labels instead of the status bar) that is undone on
// every exit, also when the port cannot be opened or the run was stopped;
// only then is the outcome reported (OperationFrame). A passing blank check
// or an all-FF read is followed by the socket's signature
// (form_main_warnings.cpp). On the simulated board, the rules the command
// broke follow in a warning box.
#include <QComboBox>
#include <QFileInfo>
#include <optional>
#include <vector>

#include "app/form_main.h"
#include "app/form_main_text.h"
#include "devices/detect.h"
#include "devices/dispatchers.h"
#include "devices/operations.h"
#include "hw/port.h"
#include "model/hex_file.h"
#include "model/device_table.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "sim/board.h"

namespace zantu {

namespace {

// Each file is read and written in the format of its extension (Intel HEX
// for any other).
const QString kFormatFilters = QStringLiteral(
    "Hex File (*.hex *.ihx);;Binary File (*.bin);;S-Record File (*.s19 *.s28 *.s37 *.srec *.mot)");
const QString kOpenFilter =
    QStringLiteral("Program Files (*.hex *.ihx *.bin *.s19 *.s28 *.s37 *.srec *.mot);;") + kFormatFilters +
    QStringLiteral(";;All Files (*)");
const QString kSaveFilter = kFormatFilters + QStringLiteral(";;All Files (*)");

void Report(QWidget* parent, const QString& text, const char* caption, MsgIcon icon) {
  ShowMessage(parent, {text, QString::fromLatin1(caption), icon});
}

QString Result() { return QString::fromStdString(ResultMessage); }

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
  Report(parent, text, "  SIMULATED BOARD", MsgIcon::Warning);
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
  if (!OutcomeReported(outcome, "  READ")) {
    Report(this, QString::fromStdString(ReportAfter(row).text), "  READ", MsgIcon::Information);
    WarnIfNoChipAnswered("  READ");
  }
  ShowTimerWarning();
  EndCommand();
}

void TfrmMain::RunCheckCommand(const OperationRow& row, void (*dispatcher)(), const char* caption,
                               MsgIcon failIcon) {
  ForgetBoardViolations();
  if (!OutcomeReported(frame_->Run(dispatcher, OperationFrame::Look::HourglassAndLabels, row.progressLabel),
                       caption)) {
    const OperationReport report = ReportAfter(row);
    Report(this, QString::fromStdString(report.text), caption, report.passed ? MsgIcon::Information : failIcon);
    WarnIfNoChipAnswered(caption);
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
    Report(this, QString::fromStdString(ReportAfter(row).text), "  SIGNATURE", MsgIcon::Information);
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
    Report(this, QString::fromStdString(*refusal), "  LOCK BITS", MsgIcon::Information);
    return;
  }
  ForgetBoardViolations();
  if (!OutcomeReported(frame_->Run(row.dispatcher, OperationFrame::Look::Hourglass), "  LOCK BITS"))
    Report(this, QString::fromStdString(ReportAfter(row).text), "  LOCK BITS", MsgIcon::Information);
  ShowTimerWarning();
  EndCommand();
}

bool TfrmMain::OutcomeReported(const OperationFrame::Outcome& outcome, const char* caption) {
  // Nobody may be there to read a report.
  if (frame_->PendingAfterRun() == OperationFrame::AfterRun::EndSession) return true;
  if (!outcome.failure) return false;
  if (outcome.stopped)
    ShowMessage(this, {*outcome.failure, QString::fromLatin1(caption), MsgIcon::Stop});
  else
    ShowGeneralError(this, *outcome.failure);
  return true;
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

// ---- File commands --------------------------------------------------------------

void TfrmMain::DropFailedLoad() {
  EraseBuffer();
  bufferUnsaved_ = false;
  HexFilename.clear();
  UpdateHexFilename();
  UpdateGridDisp();
  ShowChecksum();
}

std::optional<QString> TfrmMain::ReadHexFailure(const std::string& previousName) {
  const auto before = ProgramBuffer;
  const std::string path = HexFilename;
  try {
    ReadImageFile(FormatOfPath(HexFilename));
    return std::nullopt;
  } catch (const RunTimeError& e) {
    if (ProgramBuffer != before) {
      // Stopped part-way (a field that is not hexadecimal): as a load error.
      GetFilePath();
      DropFailedLoad();
    } else {
      // Nothing was stored: the buffer still belongs to the previous file.
      HexFilename = previousName;
    }
    return WithStoppedLine(QString::fromUtf8(e.what()), path);
  }
}

void TfrmMain::ReportBytesAboveDevice(const char* caption) {
  const QString text = BytesAboveDeviceText();
  if (!text.isEmpty()) Report(this, text, caption, MsgIcon::Warning);
}

std::optional<TfrmMain::StartupMessage> TfrmMain::LoadFile(const QString& path) {
  const std::string previous = HexFilename;
  HexFilename = path.toStdString();
  if (const std::optional<QString> failure = ReadHexFailure(previous)) return StartupMessage{true, *failure};
  GetFilePath();
  if (ResultMessage == kResultOk) {
    bufferUnsaved_ = false;
    UpdateGridDisp();
    UpdateHexFilename();
    ShowChecksum();
    return std::nullopt;
  }
  const std::string loaded = HexFilename;
  DropFailedLoad();
  return StartupMessage{false, WithStoppedLine(Result(), loaded)};
}

void TfrmMain::OpenFile(const QString& path) {
  if (const std::optional<StartupMessage> message = LoadFile(path)) ShowStartupMessage(*message);
  ReportBytesAboveDevice("  OPEN FILE");
}

void TfrmMain::OpenFileAtStart(const QString& path) {
  // Not laid over the remembered file: a file of another project must not
  // keep that one's bytes where it has none. A file that cannot be read
  // changes nothing, as File -> Open.
  const auto remembered = ProgramBuffer;
  const std::string rememberedName = HexFilename;
  EraseWholeBuffer();
  const std::optional<StartupMessage> message = LoadFile(path);
  if (HexFilename == rememberedName && message && message->general) {
    ProgramBuffer = remembered;
    UpdateGridDisp();
    ShowChecksum();
  } else {
    // Whatever start-up said about the remembered file is no longer the case.
    std::erase_if(startupMessages_, [](const StartupMessage& m) { return !m.general; });
  }
  if (message) startupMessages_.push_back(*message);
  if (const QString beyond = BytesAboveDeviceText(); !beyond.isEmpty()) startupMessages_.push_back({false, beyond});
}

void TfrmMain::mnuFileOpenHexClick() {
  const QString name = AskFileName(this, {false, tr("打开Hex文件"), QString::fromStdString(FilePath),
                                          kOpenFilter, QStringLiteral("hex")});
  if (!name.isEmpty()) OpenFile(name);
}

void TfrmMain::cmdOpenFileClick() { mnuFileOpenHexClick(); }
void TfrmMain::sbtOpenFileClick() { mnuFileOpenHexClick(); }

void TfrmMain::mnuFileSaveHexClick() { SaveBufferAs(); }

bool TfrmMain::SaveBufferAs() {
  QString name = AskFileName(this, {true, tr("保存Hex文件"), QString::fromStdString(FilePath),
                                    kSaveFilter, QStringLiteral("hex")});
  if (name.isEmpty()) return false;
  if (!QString::fromStdString(FileNamePart(name.toStdString())).contains(QLatin1Char('.')))
    name += QStringLiteral(".hex");
  if (QFileInfo::exists(name)) {
    const MsgAnswer answer = ShowMessage(this, {QStringLiteral("Over-write exiting file"), QStringLiteral("  SAVE FILE"),
                                                MsgIcon::Warning, MsgButtons::YesNo, true});
    if (answer != MsgAnswer::Yes) return false;
  }
  const std::string previous = HexFilename;
  HexFilename = name.toStdString();
  try {
    WriteImageFile(FormatOfPath(HexFilename));
  } catch (const RunTimeError&) {
    // Nothing was written: the buffer is not that file's content.
    HexFilename = previous;
    throw;
  }
  GetFilePath();
  UpdateHexFilename();
  bufferUnsaved_ = false;
  return true;
}

void TfrmMain::sbtSaveFileClick() { mnuFileSaveHexClick(); }

void TfrmMain::cmdReloadFileClick() {
  if (HexFilename.empty()) return;
  if (const std::optional<QString> failure = ReadHexFailure(HexFilename)) {
    ShowGeneralError(this, *failure);
    return;
  }
  if (ResultMessage == kResultOk) {
    bufferUnsaved_ = false;
    UpdateGridDisp();
    ShowChecksum();
    Report(this, UpperFileName(HexFilename) + QStringLiteral("  reload OK"), "  RELOAD HEX FILE", MsgIcon::None);
  } else {
    const std::string path = HexFilename;
    GetFilePath();
    DropFailedLoad();
    Report(this, WithStoppedLine(Result(), path), "  RELOAD FILE", MsgIcon::Warning);
  }
  ReportBytesAboveDevice("  RELOAD FILE");
}

}  // namespace zantu
