// SPDX-License-Identifier: GPL-2.0-or-later
// A request to stop the running device operation. A signal handler, the
// window's Stop button or Escape may ask at any moment; the device sequence
// honours it only at its next safe point (after the pulse and wait in
// progress), so no pulse ever comes out short. The dispatcher then resets
// the board and the front end reports where the run stopped.
#pragma once

#include <signal.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zantu {

// The signals that stop a run in either front end: Ctrl-C, kill, a closed
// terminal, Ctrl-\ (SIGQUIT). Each front end's handler calls RequestStop.
inline constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// kStopSignals as a set: a handler's mask, or the signals a worker blocks.
sigset_t StopSignalSet() noexcept;

// Async-signal-safe: sets one lock-free flag.
void RequestStop() noexcept;
bool StopRequested() noexcept;
// Front ends clear it before each operation.
void ClearStopRequest() noexcept;

// Thrown from a safe point of a device sequence once a stop was requested;
// the dispatcher has reset the board (supplies off) before it reaches the
// caller. what() is the report for the user, naming the address.
class OperationStopped : public std::runtime_error {
 public:
  OperationStopped(uint16_t address, const std::string& report)
      : std::runtime_error(report), address_(address) {}
  uint16_t address() const { return address_; }

 private:
  uint16_t address_;
};

}  // namespace zantu
