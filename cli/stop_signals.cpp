// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/stop_signals.h"

#include <signal.h>

#include <array>
#include <atomic>

#include "hw/stop.h"

namespace zantu::cli {

namespace {

std::atomic<int> FirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");
std::array<struct sigaction, kStopSignals.size()> Previous{};

void OnStopSignal(int signal) {
  int none = 0;
  FirstSignal.compare_exchange_strong(none, signal);
  RequestStop();
}

}  // namespace

StopSignals::StopSignals() {
  FirstSignal.store(0);
  ClearStopRequest();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // SA_RESTART: a read or write cut by the signal carries on. No
  // SA_RESETHAND: a second signal must not end the reset it would interrupt.
  action.sa_flags = SA_RESTART;
  action.sa_mask = StopSignalSet();
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &Previous[i]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (Previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &Previous[i], nullptr);
}

int StopSignals::Received() { return FirstSignal.load(); }

int StopExitStatus() {
  const int signal = StopSignals::Received();
  return 128 + (signal != 0 ? signal : SIGINT);
}

}  // namespace zantu::cli
