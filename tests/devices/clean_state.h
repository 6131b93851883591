// SPDX-License-Identifier: GPL-2.0-or-later
// Start values for every module a device test touches.
#pragma once

#include <cstdint>

#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "hw/recording_port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/program_buffer.h"

namespace zantu {

inline void StartClean() { ResetCoreState(); }

inline void SelectDevice(uint16_t type) {
  DeviceType = type;
  SetDeviceSize();
}

// `byte` as ShiftInData reads it from the status register at `statusPort`:
// each bit MSB first as three identical inputs, a 1 when status bit 7 reads 0.
inline void ScriptStatusByte(RecordingPort& port, uint16_t statusPort, uint8_t byte) {
  for (int k = 7; k >= 0; --k) {
    const uint8_t status = (byte >> k) & 1 ? 0x00 : 0x80;
    port.ScriptReads(statusPort, {status, status, status});
  }
}

}  // namespace zantu
