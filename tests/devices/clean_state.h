// Start values for every module a device test touches.
#pragma once

#include <cstdint>

#include "devices/dispatchers.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/program_buffer.h"

namespace zantu {

inline void StartClean() {
  ResetDataModel();
  ResetRegisterImages();
  ResetTimerState();
  ResetDeviceResults();
}

inline void SelectDevice(uint16_t type) {
  DeviceType = type;
  SetDeviceSize();
}

}  // namespace zantu
