// SPDX-License-Identifier: GPL-2.0-or-later
// A self-pipe: the handler writes the signal number, a socket notifier on
// the other end reads it on the GUI thread.
#include "app/session_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hw/stop.h"

namespace zantu {

namespace {

int PipeRead = -1;
int PipeWrite = -1;
SessionSignals* Current = nullptr;

void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  RequestStop();
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a wake-up; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(PipeWrite, &number, 1);
  errno = savedErrno;
}

}  // namespace

SessionSignals::SessionSignals(QObject* parent) : QObject(parent) {
  if (PipeRead >= 0) throw std::logic_error("SessionSignals exists already.");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("Cannot watch for session signals: ") + std::strerror(errno));
  PipeRead = fds[0];
  PipeWrite = fds[1];
  notifier_ = new QSocketNotifier(PipeRead, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionSignals::Drain);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
  Current = this;
}

SessionSignals::~SessionSignals() {
  Current = nullptr;
  for (size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  delete notifier_;
  ::close(PipeRead);
  ::close(PipeWrite);
  PipeRead = PipeWrite = -1;
}

void SessionSignals::DeliverPending() {
  if (Current != nullptr) Current->Drain();
}

void SessionSignals::Drain() {
  unsigned char number = 0;
  while (::read(PipeRead, &number, 1) == 1) emit Received(number);
}

}  // namespace zantu
