// SPDX-License-Identifier: GPL-2.0-or-later
// Every test starts from the core's start-up state (images, timer, PortBase
// at LPT1) on an open recording backend that reaches the timer ports and whose
// unscripted reads answer 0xFF (so the timer output rises at once).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devices/core_state.h"
#include "hw/port.h"
#include "hw/recording_port.h"
#include "hw/registers.h"
#include "hw/timer.h"

namespace zantu {

inline constexpr uint16_t kData = kLpt1Base;
inline constexpr uint16_t kStatus = kLpt1Base + 1;
inline constexpr uint16_t kControl = kLpt1Base + 2;

class HwTest : public ::testing::Test {
 protected:
  HwTest() {
    ResetCoreState();
    // Opened before the test sets any image: a port opened afresh gives the
    // images an idle board's values, which would overwrite them.
    OpenPort();
    ResetRegisterImages();
  }
  ~HwTest() override { PortBase = kLpt1Base; }

  // Timer runs made so far: each starts with 0xB0 to port 0x43.
  size_t TimerRuns() const {
    size_t runs = 0;
    for (uint8_t v : port.Writes(kTimerModePort)) runs += v == 0xB0;
    return runs;
  }

  RecordingPort port;
  ScopedPortBackend use{port};
};

// The four bytes a 27-write shift-out carries, rebuilt from the data-register
// writes the way the board's shift registers see them: the bit lines are
// sampled on each rising clock edge, most significant bit first.
struct Shifted {
  uint8_t data = 0, addrLow = 0, addrHigh = 0, control = 0;
  bool operator==(const Shifted&) const = default;
};

inline Shifted DecodeShiftOut(const std::vector<uint8_t>& writes) {
  Shifted s;
  uint8_t previous = 0;
  for (uint8_t w : writes) {
    if ((w & kD1Clock) && !(previous & kD1Clock)) {
      s.data = static_cast<uint8_t>(s.data << 1 | (previous & kD0Data ? 1 : 0));
      s.addrLow = static_cast<uint8_t>(s.addrLow << 1 | (previous & kD4AddrLow ? 1 : 0));
      s.addrHigh = static_cast<uint8_t>(s.addrHigh << 1 | (previous & kD5AddrHigh ? 1 : 0));
      s.control = static_cast<uint8_t>(s.control << 1 | (previous & kD6Control ? 1 : 0));
    }
    previous = w;
  }
  return s;
}

}  // namespace zantu
