// SPDX-License-Identifier: GPL-2.0-or-later
// Channel 2 of the PC's interval timer and the system control port 0x61, run
// on the board's virtual clock. Only what a delay loop can observe is
// modelled: mode 0 counting while the gate is high, the output on port 0x61
// bit 5, the read-back status command and the counter latch.
#pragma once

#include <cstdint>

namespace zantu::sim {

class Timer8254 {
 public:
  static constexpr uint64_t kClockHz = 1193182;

  void WriteControl(uint8_t value, uint64_t now);
  void WriteCount(uint8_t value, uint64_t now);
  uint8_t ReadCount(uint64_t now);
  void WriteGatePort(uint8_t value, uint64_t now);
  uint8_t ReadGatePort(uint64_t now) const;
  bool Output(uint64_t now) const;

 private:
  uint64_t ActiveTicks(uint64_t now) const;
  uint16_t CurrentCount(uint64_t now) const;
  uint8_t NextByteOf(uint16_t value, bool& msbNext);

  uint8_t control_ = 0xB6;  // as a PC BIOS leaves channel 2: square wave, low then high byte
  uint32_t count_ = 0x10000;
  bool countLoaded_ = true;
  bool nullCount_ = false;
  bool writeMsbNext_ = false;
  bool readMsbNext_ = false;
  uint8_t lowByte_ = 0;
  uint64_t activeMicros_ = 0;  // gate-high time since the count was loaded, before gateSince_
  uint64_t gateSince_ = 0;
  uint8_t gatePort_ = 0x00;
  bool statusLatched_ = false;
  uint8_t latchedStatus_ = 0;
  bool countLatched_ = false;
  uint16_t latchedCount_ = 0;
  bool latchedMsbNext_ = false;
};

}  // namespace zantu::sim
