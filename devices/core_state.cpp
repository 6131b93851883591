// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/core_state.h"

#include "devices/batch.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/stop.h"
#include "hw/timer.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace zantu {

void ResetCoreState() {
  // The port first: closing it gives the timer back while the timer state
  // still knows what it took.
  ReleasePort();
  ResetBatch();
  PortBase = kLpt1Base;
  ResetDataModel();
  ResetHexState();
  LastImageLoad = {};
  ResultMessage.clear();
  ResetDeviceResults();
  ResetRegisterImages();
  ResetTimerState();
  ClearStopRequest();
}

}  // namespace zantu
