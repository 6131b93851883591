// SPDX-License-Identifier: GPL-2.0-or-later
// The core's module-level state back to what a fresh process holds.
#pragma once

namespace zantu {

// Every module-level variable of the core to its start-up value: the buffer
// and the device, the file names, the results, PortBase and the port (let
// go), the register images, the timer state and its measurements, the stop
// request. The front ends call it where they start afresh, the tests before
// each case. Left alone are the hooks a front end or a test installs (the
// simulated board's backend, an override, the observer, the progress
// display, file and lock locations) and the simulated board itself, an
// object with its own Reset.
void ResetCoreState();

}  // namespace zantu
