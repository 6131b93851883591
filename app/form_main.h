// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: tool row, buffer grid, device list, lock-bit panel, the
// six device commands, the file commands, the menus and the status bar.
// Its rooms are named at the top of form_main.cpp.
//
// Start-up order (constructor): FormCreate -> InitGlobals -> InitDataGrid ->
// InitForm1; FormShow (the first show event) then shows the splash, and the
// problems that start-up collected once the splash has gone. Every start-up
// step runs even when an earlier one failed, so the window always ends up
// initialised.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/lock_bit_panel.h"
#include "app/message_seam.h"
#include "app/operation_frame.h"
#include "devices/display.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolButton;

namespace zantu {

struct OperationRow;
struct TimerCheck;

class BufferGridModel;

class TfrmMain : public QMainWindow, public ProgressDisplay {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Tool row and device list.
  QToolButton* sbtOpenFile = nullptr;
  QToolButton* sbtSaveFile = nullptr;
  QToolButton* sbtAbout = nullptr;
  QLabel* lblType = nullptr;
  QComboBox* cboType = nullptr;
  // Buffer view and checksum.
  QLabel* lblProgMem = nullptr;
  QTableView* strGrid = nullptr;
  QLabel* lblCheckSum = nullptr;
  QLabel* lblCSdata = nullptr;
  // Lock-bit panel.
  LockBitPanel* fraProgBits = nullptr;  // arrow keys and Space choose the bits
  QCheckBox* chkLB1 = nullptr;
  QCheckBox* chkLB2 = nullptr;
  QCheckBox* chkLB3 = nullptr;
  QCheckBox* chkISP = nullptr;
  // Command buttons.
  QPushButton* cmdRead = nullptr;
  QPushButton* cmdWrite = nullptr;
  QPushButton* cmdVerify = nullptr;
  QPushButton* cmdOpenFile = nullptr;
  QPushButton* cmdBlankChk = nullptr;
  QPushButton* cmdSignature = nullptr;
  QPushButton* cmdLockBits = nullptr;
  QPushButton* cmdReloadFile = nullptr;
  // Operation labels (shown instead of the status bar while a command runs).
  QLabel* lblCmd = nullptr;
  QLabel* lblAdres = nullptr;
  QPushButton* cmdStop = nullptr;  // beside them, the frame's own; Escape does the same
  // Status bar and its two panels.
  QStatusBar* stsBar = nullptr;
  QLabel* stsPanel0 = nullptr;  // file name
  QLabel* stsPanel1 = nullptr;  // "Ver " and the version
  // Menus.
  QMenu* mnuFile = nullptr;
  QAction* mnuFileOpenHex = nullptr;
  QAction* mnuFileSaveHex = nullptr;
  QAction* mnuFileExit = nullptr;
  QMenu* mnuEdit = nullptr;
  QAction* mnuEditClrBuffer = nullptr;
  QAction* mnuEditEdtBuffer = nullptr;
  QAction* mnuEditFillBuffer = nullptr;
  QMenu* mnuPort = nullptr;
  QAction* mnuPortLPT1 = nullptr;
  QAction* mnuPortLPT2 = nullptr;
  QAction* mnuPortLPT3 = nullptr;
  QAction* mnuPortSim = nullptr;  // the simulated board, PortBase 0
  QMenu* mnuHelp = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QAction* mnuVoltSet = nullptr;
  QAction* mnuSignature = nullptr;

  // Displays other windows and the device sequences call.
  void UpdateGridDisp();
  void UpdateHexFilename();
  void UpdatePort();
  void UpdateLbDisp();
  void UpdateCmdDisp(const std::string& text) override;
  void UpdateAdresDisp(uint16_t address) override;
  // lblCSdata := BufferChecksum as six hexadecimal digits.
  void ShowChecksum();

  // Start-up steps (run by the constructor).
  void InitDataGrid();
  void InitForm1();

  // Messages collected during start-up, not yet shown (FormShow shows them).
  int PendingStartupMessages() const { return static_cast<int>(startupMessages_.size()); }

  // A device operation is running on the worker; the window takes no command.
  bool OperationRunning() const;

  // The buffer holds data from a chip read, an edit or a fill that no load
  // or save has replaced since: Exit and a close ask before it goes.
  bool BufferUnsaved() const { return bufferUnsaved_; }

  // Loads `path` into the buffer as File -> Open does, in place of the file
  // the settings remembered; its report waits for the splash, as start-up's do.
  void OpenFileAtStart(const QString& path);
  // Loads `path` as File -> Open does once its dialog has answered (a file
  // dropped on the window), with the same reports.
  void OpenFile(const QString& path);

 public slots:
  // Device commands.
  void cmdReadClick();
  void cmdWriteClick();
  void cmdVerifyClick();
  void cmdBlankChkClick();
  void cmdSignatureClick();
  void cmdLockBitsClick();
  // Asks the running operation to stop at its next safe point.
  void cmdStopClick();
  // File commands.
  void mnuFileOpenHexClick();
  void mnuFileSaveHexClick();
  void cmdReloadFileClick();
  void cmdOpenFileClick();
  void sbtOpenFileClick();
  void sbtSaveFileClick();
  void mnuFileExitClick();
  // Device list, lock-bit boxes, grid scrolling.
  void cboTypeChange();
  void chkLB1Click();
  void chkLB2Click();
  void chkLB3Click();
  void chkISPClick();
  void strGridTopLeftChanged();
  // Port menu.
  void mnuPortLPT1Click();
  void mnuPortLPT2Click();
  void mnuPortLPT3Click();
  void mnuPortSimClick();
  // Help menu.
  void mnuHelpAboutClick();
  void sbtAboutClick();
  void mnuSignatureClick();
  // Edit menu and voltage dialog: defined with the buffer dialogs.
  void mnuEditClrBufferClick();
  void mnuEditEdtBufferClick();
  void mnuEditFillBufferClick();
  void mnuVoltSetClick();

  // Shows what start-up collected (FormShow queues it once).
  void ReportStartupProblems();

  // SIGINT, SIGTERM, SIGHUP or SIGQUIT: a running operation stops first;
  // then the settings are saved and the window closes as File -> Exit does,
  // with no message box (nobody may be there to answer it).
  void SessionSignalReceived(int signalNumber);

 signals:
  // The window closed for a session signal; the program should end.
  void SessionEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // One local file dropped on the window opens as File -> Open; not during a run.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls(QWidget* client);
  void BuildGrid(QWidget* client);
  void BuildMenus();
  // A message box with the OK button under `caption`.
  void Report(const QString& text, const char* caption, MsgIcon icon);
  void FormCreate();
  void InitGlobals();
  void FormShow();
  void FormClose();
  void PortChoiceClick(size_t choice);
  void AddKernelPortItems(QActionGroup* group);
  void CheckPortItem(uint16_t base);  // the item of `base` checked, every other one not
  void LockBoxClick(QCheckBox* box, uint16_t bit);
  void SetGridRowCount();
  // Reports a failure or a stop under the command's caption; nothing when a
  // session end waits (nobody may be there). Returns false when the
  // command's own report is due.
  bool OutcomeReported(const OperationFrame::Outcome& outcome, const char* caption);
  void EndSession();
  // After a device command's report: the simulated board's broken rules, then
  // a close or a session end asked for during the run.
  void EndCommand();
  // Asks Save, Discard or Cancel for an unsaved buffer; true when it may go.
  bool UnsavedBufferMayGo();
  // The save command; false when nothing was saved (cancelled).
  bool SaveBufferAs();
  // After a load of `path`: the bytes it put beyond the device, in a warning box.
  void ReportBytesAboveDevice(const char* caption, const std::string& path);
  // Write, Verify, Blank check: the frame around `dispatcher` (the row's own
  // or one that adds to it), then the row's report.
  void RunCheckCommand(const OperationRow& row, void (*dispatcher)(), const char* caption, MsgIcon failIcon);
  // A load that stopped part-way: the device range is erased and the file forgotten.
  void DropFailedLoad();
  // Reads HexFilename; on a run-time failure restores what the buffer allows
  // (see the definition) and returns the failure's message.
  std::optional<QString> ReadHexFailure(const std::string& previousName);
  // Start-up problems wait for the window to be up.
  void AddStartupError(const QString& message);
  template <class Step>
  void StartupStep(Step&& step);
  bool SaveSettingsReporting(bool report);
  void RestoreTimerTolerant();
  // After DoReadCheckingTheSocket or DoBlankCheckCheckingTheSocket: when no
  // chip answered in the socket, a warning box under `caption` in place of
  // the command's report; true when it was shown.
  bool NoChipWarningShown(const char* caption);
  // A measurement of the PC's timer that made the run fall back to the
  // monotonic clock, said once in a warning box.
  void ShowTimerWarning();

  struct StartupMessage {
    bool general;  // general error box; otherwise a warning box under `caption`
    QString text;
    const char* caption = "  OPEN FILE";
  };
  // File -> Open after its dialog; the box it has to show, if any (the
  // same two kinds as start-up's).
  std::optional<StartupMessage> LoadFile(const QString& path);
  void ShowStartupMessage(const StartupMessage& message);

  BufferGridModel* gridModel_ = nullptr;
  std::array<QAction*, 4> portActions_{};
  // One item per kernel port at a base other than the three (a PCIe card),
  // with its base as the action's data.
  std::vector<QAction*> kernelPortActions_;
  std::vector<StartupMessage> startupMessages_;
  bool shown_ = false;
  bool exitSaveFailed_ = false;
  bool bufferUnsaved_ = false;
  OperationFrame* frame_ = nullptr;
};

extern TfrmMain* frmMain;

// Program entry, first step: the application's title " Zantu" and its icon.
void InitApplication();

// DoRead and DoBlankCheck, each followed by the socket's signature when its
// result is what an empty socket gives too (all FF; a blank check that passed).
void DoReadCheckingTheSocket();
void DoBlankCheckCheckingTheSocket();

// Why the PC's timer is not trusted with the run, in the window's language.
QString TimerWarningText(const TimerCheck& check);
inline constexpr const char* kTimerCaption = "  TIMER";

// Runs one handler; an exception that escapes it is shown in the general
// error box and the window carries on (Qt must never see an exception).
template <class Handler>
void Guarded(QWidget* parent, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowGeneralError(parent, ErrorText(e));
  }
}

}  // namespace zantu
