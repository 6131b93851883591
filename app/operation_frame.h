// SPDX-License-Identifier: GPL-2.0-or-later
// The frame around a device operation. The dispatcher runs on the worker
// (OperationRunner) while this thread goes on painting and answering the
// desktop; all the same the window takes no second command, and the buffer,
// the device and the lock bits can't change until the worker has ended.
// Only Stop, Escape, a close of the window and the session signals act
// during a run: each asks the sequence to stop at its next safe point, where
// the dispatcher resets the board; a close or a session end waits here
// until then, and the window carries it out in place of the report.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QLabel;
class QMainWindow;
class QPushButton;
class QStatusBar;

namespace zantu {

class OperationRunner;
class ProgressDisplay;

class OperationFrame : public QObject {
  Q_OBJECT

 public:
  // How much of the frame a command shows: the hourglass, and the operation
  // labels with Stop in place of the status bar.
  enum class Look { None, Hourglass, HourglassAndLabels };
  // What a device operation came to, beyond ResultMessage.
  struct Outcome {
    std::optional<QString> failure;  // the message of an exception it threw
    bool stopped = false;            // failure is the report of a requested stop
  };
  // What was asked for during a run and waits for it to end.
  enum class AfterRun { Nothing, Close, EndSession };

  // Stop is made here, on `client`, beside the two labels; `display` shows
  // the progress (the labels) between runs and is handed to the worker's
  // queued updates during one.
  OperationFrame(QMainWindow* window, QWidget* client, QStatusBar* statusBar, QLabel* command, QLabel* address,
                 ProgressDisplay* display);

  QPushButton* StopButton() const { return stop_; }

  // Runs a dispatcher on the worker while the window repaints but takes no
  // command; returns once the worker has ended and the frame is undone.
  Outcome Run(void (*dispatcher)(), Look look, const char* operation = nullptr);
  bool Running() const;

  // Stop and Escape: the running operation is asked to stop at its next safe point.
  void Stop();
  // A close of the window: during a run the close waits for the operation to
  // stop. Returns false when nothing runs and the window may close now.
  bool DeferClose();
  // A session signal: the same, and it outranks a close asked before it.
  bool DeferSessionEnd();
  // What waits once Run has returned; asked once, it is forgotten.
  AfterRun TakeAfterRun();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMainWindow* window_;
  QStatusBar* statusBar_;
  QLabel* command_;
  QLabel* address_;
  ProgressDisplay* display_;
  QPushButton* stop_ = nullptr;
  OperationRunner* runner_ = nullptr;
  AfterRun afterRun_ = AfterRun::Nothing;
};

}  // namespace zantu
