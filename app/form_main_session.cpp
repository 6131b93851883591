// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's start-up and close: the settings loaded and saved, the
// remembered file, the problems start-up collects until the window is up,
// the question before an unsaved buffer goes, the report of a run that
// failed or was stopped, and the end of the session on a signal.
//
// Start-up collects its problems instead of showing them at once: the window
// is not up yet while the constructor runs, and one missing parallel port
// would otherwise be reported by every step that touches it.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_splash.h"
#include "app/form_main.h"
#include "app/form_main_text.h"
#include "devices/core_state.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/settings.h"

namespace zantu {

namespace {

constexpr const char* kReloadLaterHint =
    QT_TRANSLATE_NOOP("zantu::TfrmMain", "Reload (重载) loads the file again once it is available.");

}  // namespace

// ---- Start-up ---------------------------------------------------------------

void TfrmMain::AddStartupError(const QString& message) {
  for (const StartupMessage& m : startupMessages_)
    if (m.general && m.text == message) return;
  startupMessages_.push_back({true, message});
}

template <class Step>
void TfrmMain::StartupStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    AddStartupError(ErrorText(e));
  }
}

void TfrmMain::FormCreate() {
  InitGlobals();
  StartupStep([this] { InitDataGrid(); });
  StartupStep([this] { InitForm1(); });
}

void TfrmMain::InitGlobals() {
  ResetCoreState();
  QString loadError;
  try {
    LoadSettings(MissingHexFile::Keep);
  } catch (const RunTimeError& e) {
    // Line 4 is taken only after the three numbers, so a name in place
    // means the HEX reader failed, not the settings file.
    if (HexFilename.empty())
      AddStartupError(QString::fromUtf8(e.what()));
    else
      loadError = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    AddStartupError(QString::fromUtf8(e.what()));
  }
  SetDeviceSize();
  if (loadError.isEmpty() && !HexFilename.empty() && ResultMessage != kResultOk)
    loadError = QString::fromStdString(ResultMessage);
  if (!loadError.isEmpty()) loadError = WithStoppedLine(loadError, HexFilename);
  if (!loadError.isEmpty()) {
    // No half-loaded image may pass for the file, but the name stays: the
    // file may sit on a drive not mounted yet or be in the middle of a
    // rebuild, and Reload then takes it without a search by hand.
    EraseBuffer();
    startupMessages_.push_back({false, loadError + QStringLiteral("\r") + tr(kReloadLaterHint)});
  } else if (const QString beyond = BytesAboveDeviceText(HexFilename); !HexFilename.empty() && !beyond.isEmpty()) {
    startupMessages_.push_back({false, beyond});
  }

  StartupStep([] { TimerInit(); });
  StartupStep([] { ResetProgrammer(); });
  TimerCheck timer;
  if (TakeTimerWarning(timer)) startupMessages_.push_back({false, TimerWarningText(timer), kTimerCaption});
}

void TfrmMain::InitForm1() {
  UpdateHexFilename();
  SetDeviceSize();
  SetGridRowCount();
  UpdatePort();
  UpdateGridDisp();
  UpdateLbDisp();
  GetFilePath();
  lblCmd->hide();
  lblAdres->hide();
  {
    const QSignalBlocker quiet(cboType);
    cboType->setCurrentIndex(DeviceType < kDeviceCount ? DeviceType : -1);
  }
  ShowChecksum();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMain::FormShow() {
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // After the show has been painted, not from inside the show event; and not
  // while the splash is up, which stays on top and would hide the box for
  // its five seconds while the box held all input.
  const auto report = [this] { QTimer::singleShot(0, this, [this] { ReportStartupProblems(); }); };
  if (frmSplash) {
    connect(frmSplash, &QDialog::finished, this, report);
    frmSplash->show();
  } else {
    report();
  }
}

void TfrmMain::ReportStartupProblems() {
  std::vector<StartupMessage> messages;
  messages.swap(startupMessages_);
  for (const StartupMessage& m : messages) ShowStartupMessage(m);
}

void TfrmMain::ShowStartupMessage(const StartupMessage& message) {
  if (message.general)
    ShowGeneralError(this, message.text);
  else
    ShowMessage(this, {message.text, QString::fromLatin1(message.caption), MsgIcon::Warning});
}

// ---- Close ------------------------------------------------------------------

bool TfrmMain::SaveSettingsReporting(bool report) {
  try {
    SaveSettings();
    return true;
  } catch (const std::exception& e) {
    // Which file matters: it may be in the user's folder, not beside the program.
    const std::string path = FileDisplayName(SettingsPath());
    std::string message = e.what();
    if (message.find(path) == std::string::npos) message = path + ": " + message;
    if (report) ShowGeneralError(this, QString::fromStdString(message));
    return false;
  }
}

void TfrmMain::RestoreTimerTolerant() {
  try {
    TimerRestore();
  } catch (const PortError&) {
    // No port, no timer to give back: it was never taken.
  }
}

void TfrmMain::mnuFileExitClick() {
  if (!UnsavedBufferMayGo()) return;
  exitSaveFailed_ = !SaveSettingsReporting(true);
  RestoreTimerTolerant();
  close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (frame_->DeferClose() || !UnsavedBufferMayGo()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TfrmMain::SessionSignalReceived(int) {
  if (!frame_->DeferSessionEnd()) EndSession();
}

void TfrmMain::EndSession() {
  // As File -> Exit, but what would have been a message box goes to the log.
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  try {
    RestoreTimerTolerant();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  exitSaveFailed_ = true;  // FormClose saves once more, without a box
  bufferUnsaved_ = false;  // and nobody is asked about the buffer
  close();
  emit SessionEnded();
}

bool TfrmMain::UnsavedBufferMayGo() {
  if (!bufferUnsaved_) return true;
  const MsgAnswer answer =
      ShowMessage(this, {tr("缓冲区中的数据（来自读芯片、编辑或填充）尚未保存。\n保存到文件吗？"),
                         QString::fromLatin1(kGeneralErrorCaption), MsgIcon::Question, MsgButtons::SaveDiscardCancel});
  if (answer == MsgAnswer::Discard) {
    bufferUnsaved_ = false;  // asked once: File -> Exit closes the window next
    return true;
  }
  if (answer != MsgAnswer::Save) return false;
  try {
    return SaveBufferAs();
  } catch (const std::exception& e) {
    ShowGeneralError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

void TfrmMain::FormClose() {
  // The exit command has just reported the same failure.
  SaveSettingsReporting(!exitSaveFailed_);
  exitSaveFailed_ = false;
  Guarded(this, [this] {
    RestoreTimerTolerant();
    ReleasePort();
  });
}

// ---- After a run ------------------------------------------------------------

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

}  // namespace zantu
