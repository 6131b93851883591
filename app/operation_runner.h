// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one device operation on a thread of its own, so that the window keeps
// repainting and answering the desktop for the minute a 32 KB program takes
// on a real board. The calling thread waits in a local event loop, like a
// modal dialog does, so a command still reads start to report in one piece.
//
// The worker never touches a widget: progress leaves it only through the
// queued signals below. While it runs, the dispatcher's globals belong to it;
// the window takes no command (see TfrmMain::RunOperation) and touches them
// again only after Run has returned.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>

#include "devices/display.h"

namespace zantu {

class OperationRunner : public QObject, public ProgressDisplay {
  Q_OBJECT

 public:
  // `resting` takes the progress display back between two runs.
  OperationRunner(ProgressDisplay* resting, QObject* parent);

  // Clears any earlier stop request, runs `dispatcher` on a worker thread and
  // returns once it has ended, with the exception it threw (or null). Events
  // go on meanwhile. A second call while one runs throws std::logic_error.
  std::exception_ptr Run(void (*dispatcher)());
  bool Running() const { return running_; }

  // Called on the worker thread by the device sequences.
  void UpdateAdresDisp(uint16_t address) override;
  void UpdateCmdDisp(const std::string& text) override;

 signals:
  void AddressShown(uint16_t address);
  void CommandShown(const QString& text);
  void Ended();

 private:
  ProgressDisplay* resting_;
  bool running_ = false;
  std::atomic<bool> ended_{false};
};

}  // namespace zantu
