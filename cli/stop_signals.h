// SPDX-License-Identifier: GPL-2.0-or-later
// While a StopSignals lives, the stop signals (kStopSignals) no longer
// end zantu-cli at once: each asks the device operation to stop at its next
// safe point (RequestStop), so the board is reset with the supplies off and
// the files are closed before the program exits with 128 + the signal.
// A second signal changes nothing: the reset in progress runs to its end.
// A signal that zantu-cli was started with ignored (nohup) stays ignored.
#pragma once

namespace zantu::cli {

class StopSignals {
 public:
  // Clears any earlier stop request, then installs the handlers.
  StopSignals();
  // Puts the previous actions back.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal received, 0 when none.
  static int Received();
};

// 128 + the signal received; 130 (SIGINT) for a stop that no signal asked for.
int StopExitStatus();

}  // namespace zantu::cli
