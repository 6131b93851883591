// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/operation_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <vector>

#include "app/message_seam.h"
#include "app/operation_runner.h"
#include "hw/port.h"
#include "hw/stop.h"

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
  OperationLabels(QStatusBar* statusBar, QLabel* command, QLabel* address, QPushButton* stop)
      : statusBar_(statusBar), command_(command), address_(address), stop_(stop) {
    statusBar_->hide();
    command_->show();
    address_->show();
    stop_->setEnabled(true);
    stop_->show();
  }
  ~OperationLabels() {
    statusBar_->show();
    command_->hide();
    address_->hide();
    stop_->hide();
  }
  OperationLabels(const OperationLabels&) = delete;
  OperationLabels& operator=(const OperationLabels&) = delete;

 private:
  QStatusBar* statusBar_;
  QLabel* command_;
  QLabel* address_;
  QPushButton* stop_;
};

// Disables every control that starts a command or changes the buffer, the
// device or the lock bits, the menu bar and every menu item (so their
// shortcuts too); each is given back as it was, and the keyboard focus with it.
class CommandLock {
 public:
  CommandLock(QMainWindow* w, QPushButton* stop) : focus_(QApplication::focusWidget()) {
    for (QWidget* child : w->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (TakesInput(child) && child != stop) Disable(child, widgets_);
    Disable<QWidget>(w->menuBar(), widgets_);
    for (QMenu* menu : w->menuBar()->findChildren<QMenu*>())
      for (QAction* action : menu->actions()) Disable(action, actions_);
  }
  ~CommandLock() {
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

  QPointer<QWidget> focus_;
  std::vector<QPointer<QWidget>> widgets_;
  std::vector<QPointer<QAction>> actions_;
};

}  // namespace

OperationFrame::OperationFrame(QMainWindow* window, QWidget* client, QStatusBar* statusBar, QLabel* command,
                               QLabel* address, ProgressDisplay* display)
    : QObject(window), window_(window), statusBar_(statusBar), command_(command), address_(address), display_(display) {
  stop_ = new QPushButton(tr("停止"), client);
  stop_->setGeometry(400, 340, 54, 25);
  stop_->setToolTip(tr("停止当前操作 (Esc)"));
  // Not a tab stop: everything else is disabled while it shows, and Escape reaches it from anywhere.
  stop_->setFocusPolicy(Qt::NoFocus);
  stop_->hide();
  connect(stop_, &QPushButton::clicked, this, &OperationFrame::Stop);

  // Escape is taken as a key the window itself receives, not as a shortcut:
  // a menu, a list or any popup that closes on Escape keeps it for itself.
  window_->installEventFilter(this);

  runner_ = new OperationRunner(display_, this);
  connect(
      runner_, &OperationRunner::AddressShown, this, [this](uint16_t a) { display_->UpdateAdresDisp(a); },
      Qt::QueuedConnection);
  connect(
      runner_, &OperationRunner::CommandShown, this,
      [this](const QString& text) { display_->UpdateCmdDisp(text.toStdString()); }, Qt::QueuedConnection);
}

bool OperationFrame::Running() const { return runner_->Running(); }

OperationFrame::Outcome OperationFrame::Run(void (*dispatcher)(), Look look, const char* operation) {
  std::optional<WaitCursor> wait;
  if (look != Look::None) wait.emplace();
  std::optional<OperationLabels> labels;
  if (look == Look::HourglassAndLabels) {
    labels.emplace(statusBar_, command_, address_, stop_);
    display_->UpdateCmdDisp(operation);
  }
  CommandLock lock(window_, stop_);
  try {
    // Opened here, not on the worker: direct port access (ioperm) belongs to
    // the thread that asked for it and passes only to the threads it starts.
    OpenPort();
    if (const std::exception_ptr failure = runner_->Run(dispatcher)) std::rethrow_exception(failure);
  } catch (const OperationStopped& e) {
    return {QString::fromUtf8(e.what()), true};
  } catch (const std::exception& e) {
    return {ErrorText(e), false};
  }
  return {};
}

void OperationFrame::Stop() {
  if (!Running()) return;
  RequestStop();
  stop_->setEnabled(false);  // asked once; the sequence ends at its next safe point
}

bool OperationFrame::DeferClose() {
  if (!Running()) return false;
  if (asking_ || afterRun_ != AfterRun::Nothing) return true;  // asked already
  // The board must not be left mid-pulse, so the run ends first; and the
  // user learns from its report how far it came.
  asking_ = true;
  const MsgAnswer answer = ShowMessage(
      window_, {tr("正在操作芯片。关闭窗口会让操作在下一个安全点停止，芯片可能只被部分编程。\n\n"
                   "停止操作并关闭窗口吗？"),
                tr("关闭Zantu"), MsgIcon::Question, MsgButtons::YesNo, true});
  asking_ = false;
  if (answer == MsgAnswer::Yes && afterRun_ == AfterRun::Nothing) {
    Stop();
    afterRun_ = AfterRun::Close;
  }
  return true;
}

bool OperationFrame::DeferSessionEnd() {
  if (!Running()) return false;
  RequestStop();  // the handler did already; a signal raised before the run began is honoured too
  afterRun_ = AfterRun::EndSession;
  // Nobody may be there to answer the close question.
  if (asking_)
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  return true;
}

OperationFrame::AfterRun OperationFrame::TakeAfterRun() {
  const AfterRun what = afterRun_;
  afterRun_ = AfterRun::Nothing;
  return what;
}

bool OperationFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress && Running()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      Stop();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zantu
