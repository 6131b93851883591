// SPDX-License-Identifier: GPL-2.0-or-later
#include "hw/stop.h"

#include <atomic>

namespace zantu {

namespace {
// Shared by a signal handler and the device sequence; relaxed order suffices because the flag
// publishes no other data.
std::atomic<bool> StopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop flag");
}  // namespace

// Built afresh on each call from kStopSignals, so a signal added there reaches every mask using
// this set.
sigset_t StopSignalSet() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void RequestStop() noexcept { StopFlag.store(true, std::memory_order_relaxed); }
bool StopRequested() noexcept { return StopFlag.load(std::memory_order_relaxed); }
void ClearStopRequest() noexcept { StopFlag.store(false, std::memory_order_relaxed); }

}  // namespace zantu
