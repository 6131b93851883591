// SPDX-License-Identifier: GPL-2.0-or-later
// The stop signals (kStopSignals), brought to the event loop. The handler
// itself asks a running device operation to stop (RequestStop is
// async-signal-safe), so the stop never waits for the event loop; the rest
// (quitting cleanly once the board is safe) is the window's, through
// Received. One instance at a time; it restores the previous handlers when
// it goes.
#pragma once

#include <QObject>
#include <array>
#include <csignal>

#include "hw/stop.h"

class QSocketNotifier;

namespace zantu {

class SessionSignals : public QObject {
  Q_OBJECT

 public:
  explicit SessionSignals(QObject* parent = nullptr);
  ~SessionSignals() override;
  SessionSignals(const SessionSignals&) = delete;
  SessionSignals& operator=(const SessionSignals&) = delete;

  // Emits Received now for signals that have come but not yet reached the
  // event loop (no-op without an instance): a signal that came during a
  // device operation is handled as one, however late the notifier fires.
  static void DeliverPending();

 signals:
  void Received(int signalNumber);

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, kStopSignals.size()> previous_{};
};

}  // namespace zantu
