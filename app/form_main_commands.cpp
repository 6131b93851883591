// The main window's device commands and file commands.
//
// A device command runs its dispatcher inside a frame (hourglass, operation
// labels instead of the status bar) that is undone on every exit, also when
// the port cannot be opened; only then is the outcome reported. On the
// simulated board, the rules the command broke follow in a warning box.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include "app/form_main.h"
#include "app/form_main_text.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "sim/board.h"

namespace zantu {

namespace {

const QString kHexFilter = QStringLiteral("Hex File (*.hex);;All Files (*)");

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The operation labels take the status bar's place for the frame's lifetime.
class OperationLabels {
 public:
  OperationLabels(QStatusBar* bar, QLabel* cmd, QLabel* adres) : bar_(bar), cmd_(cmd), adres_(adres) {
    bar_->hide();
    cmd_->show();
    adres_->show();
  }
  ~OperationLabels() {
    bar_->show();
    cmd_->hide();
    adres_->hide();
  }
  OperationLabels(const OperationLabels&) = delete;
  OperationLabels& operator=(const OperationLabels&) = delete;

 private:
  QStatusBar* bar_;
  QLabel* cmd_;
  QLabel* adres_;
};

void Report(QWidget* parent, const QString& text, const char* caption, MsgIcon icon) {
  ShowMessage(parent, {text, QString::fromLatin1(caption), icon});
}

QString Result() { return QString::fromStdString(ResultMessage); }

bool OnSimulatedBoard() { return PortBase == kSimulatedPortBase; }

// What the voltage dialog or an earlier command left is not this command's doing.
void ForgetBoardViolations() {
  if (OnSimulatedBoard()) sim::DefaultBoard().ClearViolations();
}

void ShowBoardViolations(QWidget* parent) {
  if (!OnSimulatedBoard()) return;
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

std::optional<QString> TfrmMain::RunFramed(const char* operation, void (*dispatcher)()) {
  ForgetBoardViolations();
  WaitCursor wait;
  OperationLabels labels(stsBar, lblCmd, lblAdres);
  try {
    UpdateCmdDisp(operation);
    dispatcher();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return std::nullopt;
}

void TfrmMain::cmdReadClick() {
  const auto before = ProgramBuffer;
  const std::optional<QString> failure = RunFramed("Reading", DoRead);
  // A read that failed before touching the buffer leaves the file current;
  // one that stored anything does not.
  if (!failure || ProgramBuffer != before) {
    GetFilePath();
    HexFilename.clear();
    UpdateHexFilename();
  }
  UpdateGridDisp();
  ShowChecksum();
  if (failure)
    ShowGeneralError(this, *failure);
  else
    Report(this, QStringLiteral("Data Reading Complete"), "  READ", MsgIcon::Information);
  ShowBoardViolations(this);
}

void TfrmMain::RunCheckCommand(const char* operation, void (*dispatcher)(), const QString& okText,
                               const char* caption, MsgIcon failIcon) {
  if (const auto failure = RunFramed(operation, dispatcher))
    ShowGeneralError(this, *failure);
  else if (ResultMessage == kResultOk)
    Report(this, okText, caption, MsgIcon::Information);
  else
    Report(this, Result(), caption, failIcon);
  ShowBoardViolations(this);
}

void TfrmMain::cmdWriteClick() {
  QString okText = QStringLiteral("Programming/Verify OK");
  if (LockBitSelection != 0) okText += QStringLiteral("\rLock Bits Programmed");
  RunCheckCommand("Programming", DoProgram, okText, "  WRITE", MsgIcon::Stop);
}

void TfrmMain::cmdVerifyClick() {
  RunCheckCommand("Verifying", DoVerify, QStringLiteral("Verify OK"), "  VERIFY", MsgIcon::Warning);
}

void TfrmMain::cmdBlankChkClick() {
  RunCheckCommand("Blank Checking", DoBlankCheck, QStringLiteral("Blank Check O.K"),
                  "  BLANK CHECK", MsgIcon::Warning);
}

void TfrmMain::cmdSignatureClick() {
  ForgetBoardViolations();
  DoSignature();  // an exception reaches the general error box through Guarded
  Report(this, Result(), "  SIGNATURE", MsgIcon::Information);
  ShowBoardViolations(this);
}

void TfrmMain::cmdLockBitsClick() {
  if ((LockBitSelection & 0x0F) == 0) {
    Report(this, QStringLiteral("No Lock Bit is Selected"), "  LOCK BITS", MsgIcon::Information);
    return;
  }
  ForgetBoardViolations();
  {
    WaitCursor wait;
    DoLockBits();
  }
  Report(this, QStringLiteral("Lock Bits are Programmed"), "  LOCK BITS", MsgIcon::Information);
  ShowBoardViolations(this);
}

// ---- File commands --------------------------------------------------------------

void TfrmMain::DropFailedLoad() {
  EraseBuffer();
  HexFilename.clear();
  UpdateHexFilename();
  UpdateGridDisp();
  ShowChecksum();
}

bool TfrmMain::ReadHexReporting(const std::string& previousName) {
  const auto before = ProgramBuffer;
  try {
    ReadHexFile();
    return true;
  } catch (const RunTimeError& e) {
    if (ProgramBuffer != before) {
      // Stopped part-way (a field that is not hexadecimal): as a load error.
      GetFilePath();
      DropFailedLoad();
    } else {
      // Nothing was stored: the buffer still belongs to the previous file.
      HexFilename = previousName;
    }
    ShowGeneralError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

void TfrmMain::mnuFileOpenHexClick() {
  const QString name = AskFileName(this, {false, QString::fromUtf8("打开Hex文件"), QString::fromStdString(FilePath),
                                          kHexFilter, QStringLiteral("hex")});
  if (name.isEmpty()) return;
  const std::string previous = HexFilename;
  HexFilename = name.toStdString();
  if (!ReadHexReporting(previous)) return;
  GetFilePath();
  if (ResultMessage == kResultOk) {
    UpdateGridDisp();
    UpdateHexFilename();
    ShowChecksum();
    return;
  }
  DropFailedLoad();
  Report(this, Result(), "  OPEN FILE", MsgIcon::Warning);
}

void TfrmMain::cmdOpenFileClick() { mnuFileOpenHexClick(); }
void TfrmMain::sbtOpenFileClick() { mnuFileOpenHexClick(); }

void TfrmMain::mnuFileSaveHexClick() {
  QString name = AskFileName(this, {true, QString::fromUtf8("保存Hex文件"), QString::fromStdString(FilePath),
                                    kHexFilter, QStringLiteral("hex")});
  if (name.isEmpty()) return;
  if (!QString::fromStdString(FileNamePart(name.toStdString())).contains(QLatin1Char('.')))
    name += QStringLiteral(".hex");
  if (QFileInfo::exists(name)) {
    const MsgAnswer answer = ShowMessage(this, {QStringLiteral("Over-write exiting file"), QStringLiteral("  SAVE FILE"),
                                                MsgIcon::Warning, MsgButtons::YesNo, true});
    if (answer != MsgAnswer::Yes) return;
  }
  const std::string previous = HexFilename;
  HexFilename = name.toStdString();
  try {
    WriteHexFile();
  } catch (const RunTimeError&) {
    // Nothing was written: the buffer is not that file's content.
    HexFilename = previous;
    throw;
  }
  GetFilePath();
  UpdateHexFilename();
}

void TfrmMain::sbtSaveFileClick() { mnuFileSaveHexClick(); }

void TfrmMain::cmdReloadFileClick() {
  if (HexFilename.empty()) return;
  if (!ReadHexReporting(HexFilename)) return;
  if (ResultMessage == kResultOk) {
    UpdateGridDisp();
    ShowChecksum();
    Report(this, UpperFileName(HexFilename) + QStringLiteral("  reload OK"), "  RELOAD HEX FILE", MsgIcon::None);
    return;
  }
  GetFilePath();
  DropFailedLoad();
  Report(this, Result(), "  RELOAD FILE", MsgIcon::Warning);
}

}  // namespace zantu
