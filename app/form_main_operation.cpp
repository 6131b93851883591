// SPDX-License-Identifier: GPL-2.0-or-later
// The frame around a device operation. The dispatcher runs on the worker
// (OperationRunner) while this thread goes on painting and answering the
// desktop; all the same the window takes no second command, and the buffer,
// the device and the lock bits can't change until the worker has ended.
// Only Stop, Escape, a close of the window and the session signals act
// during a run: each asks the sequence to stop at its next safe point, where
// the dispatcher resets the board; a close or a session signal is carried
// out after that, in place of the report.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <optional>
#include <vector>

#include "app/form_main.h"
#include "app/operation_runner.h"
#include "hw/port.h"
#include "hw/stop.h"
#include "model/settings.h"

namespace zantu {

namespace {

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The operation labels and Stop take the status bar's place for the frame's lifetime.
class OperationLabels {
 public:
  explicit OperationLabels(TfrmMain* w) : w_(w) {
    w_->stsBar->hide();
    w_->lblCmd->show();
    w_->lblAdres->show();
    w_->cmdStop->setEnabled(true);
    w_->cmdStop->show();
  }
  ~OperationLabels() {
    w_->stsBar->show();
    w_->lblCmd->hide();
    w_->lblAdres->hide();
    w_->cmdStop->hide();
  }
  OperationLabels(const OperationLabels&) = delete;
  OperationLabels& operator=(const OperationLabels&) = delete;

 private:
  TfrmMain* w_;
};

// Disables every control that starts a command or changes the buffer, the
// device or the lock bits, the menu bar and every menu item (so their
// shortcuts too), and enables `stop`; each is given back as it was, and the
// keyboard focus with it.
class CommandLock {
 public:
  CommandLock(TfrmMain* w, QShortcut* stop) : stop_(stop), focus_(QApplication::focusWidget()) {
    for (QWidget* child : w->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (TakesInput(child) && child != w->cmdStop) Disable(child, widgets_);
    Disable<QWidget>(w->menuBar(), widgets_);
    for (QMenu* menu : w->menuBar()->findChildren<QMenu*>())
      for (QAction* action : menu->actions()) Disable(action, actions_);
    stop_->setEnabled(true);
  }
  ~CommandLock() {
    stop_->setEnabled(false);
    for (const QPointer<QAction>& action : actions_)
      if (action) action->setEnabled(true);
    for (const QPointer<QWidget>& widget : widgets_)
      if (widget) widget->setEnabled(true);
    if (focus_ && focus_->isEnabled()) focus_->setFocus();
  }
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;

 private:
  static bool TakesInput(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QGroupBox*>(w);
  }
  template <class T>
  static void Disable(T* item, std::vector<QPointer<T>>& taken) {
    if (!item->isEnabled()) return;
    item->setEnabled(false);
    taken.emplace_back(item);
  }

  QShortcut* stop_;
  QPointer<QWidget> focus_;
  std::vector<QPointer<QWidget>> widgets_;
  std::vector<QPointer<QAction>> actions_;
};

}  // namespace

void TfrmMain::BuildOperationControls(QWidget* client) {
  cmdStop = new QPushButton(tr("停止"), client);
  cmdStop->setGeometry(400, 340, 54, 25);
  cmdStop->setToolTip(tr("停止当前操作 (Esc)"));
  // Not a tab stop: everything else is disabled while it shows, and Escape reaches it from anywhere.
  cmdStop->setFocusPolicy(Qt::NoFocus);
  cmdStop->hide();
  connect(cmdStop, &QPushButton::clicked, this, &TfrmMain::cmdStopClick);

  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, &TfrmMain::cmdStopClick);

  runner_ = new OperationRunner(this, this);
  connect(
      runner_, &OperationRunner::AddressShown, this, [this](uint16_t address) { UpdateAdresDisp(address); },
      Qt::QueuedConnection);
  connect(
      runner_, &OperationRunner::CommandShown, this, [this](const QString& text) { UpdateCmdDisp(text.toStdString()); },
      Qt::QueuedConnection);
}

bool TfrmMain::OperationRunning() const { return runner_ != nullptr && runner_->Running(); }

TfrmMain::OperationOutcome TfrmMain::RunOperation(void (*dispatcher)(), Frame frame, const char* operation) {
  std::optional<WaitCursor> wait;
  if (frame != Frame::None) wait.emplace();
  std::optional<OperationLabels> labels;
  if (frame == Frame::HourglassAndLabels) {
    labels.emplace(this);
    UpdateCmdDisp(operation);
  }
  CommandLock lock(this, stopShortcut_);
  try {
    // Opened here, not on the worker: direct port access (ioperm) belongs to
    // the thread that asked for it and passes only to the threads it starts.
    OpenPort();
    if (const std::exception_ptr failure = runner_->Run(dispatcher)) std::rethrow_exception(failure);
  } catch (const OperationStopped& e) {
    return {QString::fromUtf8(e.what()), true};
  } catch (const std::exception& e) {
    return {QString::fromUtf8(e.what()), false};
  }
  return {};
}

bool TfrmMain::OutcomeReported(const OperationOutcome& outcome, const char* caption) {
  if (endSessionAfterRun_) {
    EndSession();
    return true;
  }
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
    return true;
  }
  if (!outcome.failure) return false;
  if (outcome.stopped)
    ShowMessage(this, {*outcome.failure, QString::fromLatin1(caption), MsgIcon::Stop});
  else
    ShowGeneralError(this, *outcome.failure);
  return true;
}

void TfrmMain::cmdStopClick() {
  if (!OperationRunning()) return;
  RequestStop();
  cmdStop->setEnabled(false);  // asked once; the sequence ends at its next safe point
}

bool TfrmMain::CloseDeferredByOperation() {
  if (!OperationRunning()) return false;
  RequestStop();
  closeAfterRun_ = true;
  return true;
}

void TfrmMain::SessionSignalReceived(int) {
  if (OperationRunning()) {
    RequestStop();  // the handler did already; a signal raised before the run began is honoured too
    endSessionAfterRun_ = true;
    return;
  }
  EndSession();
}

void TfrmMain::EndSession() {
  endSessionAfterRun_ = false;
  closeAfterRun_ = false;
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
  close();
  emit SessionEnded();
}

}  // namespace zantu
