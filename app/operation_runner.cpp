// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/operation_runner.h"

#include <pthread.h>

#include <QEventLoop>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "app/session_signals.h"
#include "hw/realtime.h"
#include "hw/stop.h"

namespace zantu {

OperationRunner::OperationRunner(ProgressDisplay* resting, QObject* parent) : QObject(parent), resting_(resting) {}

std::exception_ptr OperationRunner::Run(void (*dispatcher)()) {
  if (running_) throw std::logic_error("A device operation is already running.");
  struct RunningFlag {
    OperationRunner* self;
    explicit RunningFlag(OperationRunner* s) : self(s) {
      self->running_ = true;
      SetProgressDisplay(self);
    }
    ~RunningFlag() {
      SetProgressDisplay(self->resting_);
      self->running_ = false;
    }
  } runningFlag(this);

  ClearStopRequest();
  ended_ = false;
  std::exception_ptr failure;
  QEventLoop loop;
  connect(this, &OperationRunner::Ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // The worker starts with the session signals blocked, so they all go to
  // the GUI thread and none cuts into a timed wait on the worker.
  const sigset_t sessionSignals = StopSignalSet();
  sigset_t callerMask;
  pthread_sigmask(SIG_BLOCK, &sessionSignals, &callerMask);
  std::thread worker;
  try {
    worker = std::thread([this, dispatcher, &failure] {
      try {
        // Scheduling policy and timer slack belong to the thread that asks.
        RealtimeSession realtime;
        dispatcher();
      } catch (...) {
        failure = std::current_exception();
      }
      ended_ = true;
      emit Ended();
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  loop.exec();
  // The loop also ends when the application is told to quit; the sequence
  // then still ends at its next safe point, with the board reset.
  if (!ended_) RequestStop();
  worker.join();
  SessionSignals::DeliverPending();  // still running: a signal now counts as one during the run
  return failure;
}

void OperationRunner::UpdateAdresDisp(uint16_t address) { emit AddressShown(address); }

void OperationRunner::UpdateCmdDisp(const std::string& text) { emit CommandShown(QString::fromStdString(text)); }

}  // namespace zantu
