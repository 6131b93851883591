// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/timer8254.h"

namespace zantu::sim {

namespace {
constexpr uint8_t kGate = 0x01;
constexpr uint8_t kOut2 = 0x20;
constexpr uint8_t kRefresh = 0x10;
uint8_t AccessMode(uint8_t control) { return (control >> 4) & 3; }
uint8_t CountMode(uint8_t control) { return (control >> 1) & 7; }
}  // namespace

uint64_t Timer8254::ActiveTicks(uint64_t now) const {
  uint64_t active = activeMicros_;
  if ((gatePort_ & kGate) && countLoaded_ && now > gateSince_) active += now - gateSince_;
  return active * kClockHz / 1000000;
}

bool Timer8254::Output(uint64_t now) const {
  if (CountMode(control_) != 0) return true;  // only mode 0 is ever waited on
  if (!countLoaded_) return false;
  // The count is loaded on the first clock after it is written and the
  // output rises when it reaches zero: count + 1 clocks.
  return ActiveTicks(now) >= uint64_t{count_} + 1;
}

uint16_t Timer8254::CurrentCount(uint64_t now) const {
  if (!countLoaded_) return static_cast<uint16_t>(count_);
  uint64_t ticks = ActiveTicks(now);
  if (ticks == 0) return static_cast<uint16_t>(count_);
  return static_cast<uint16_t>((count_ - (ticks - 1)) & 0xFFFF);
}

void Timer8254::WriteControl(uint8_t value, uint64_t now) {
  if ((value & 0xC0) == 0xC0) {  // read-back command
    if (!(value & 0x08)) return;  // channel 2 not selected
    if (!(value & 0x10) && !statusLatched_) {
      statusLatched_ = true;
      latchedStatus_ = static_cast<uint8_t>((Output(now) ? 0x80 : 0) | (nullCount_ ? 0x40 : 0) |
                                            (control_ & 0x3F));
    }
    if (!(value & 0x20) && !countLatched_) {
      countLatched_ = true;
      latchedCount_ = CurrentCount(now);
      latchedMsbNext_ = false;
    }
    return;
  }
  if ((value & 0xC0) != 0x80) return;  // channels 0 and 1 are not ours
  if (AccessMode(value) == 0) {        // counter latch command
    if (!countLatched_) {
      countLatched_ = true;
      latchedCount_ = CurrentCount(now);
      latchedMsbNext_ = false;
    }
    return;
  }
  control_ = value;
  countLoaded_ = false;  // mode 0: output low, counting waits for a new count
  nullCount_ = true;
  writeMsbNext_ = false;
  readMsbNext_ = false;
  activeMicros_ = 0;
}

void Timer8254::WriteCount(uint8_t value, uint64_t now) {
  uint8_t access = AccessMode(control_);
  uint32_t count;
  if (access == 3 && !writeMsbNext_) {
    lowByte_ = value;
    writeMsbNext_ = true;
    countLoaded_ = false;  // mode 0: writing the first byte stops the count
    return;
  }
  if (access == 3) {
    count = lowByte_ | (uint32_t{value} << 8);
    writeMsbNext_ = false;
  } else if (access == 2) {
    count = uint32_t{value} << 8;
  } else {
    count = value;
  }
  count_ = count == 0 ? 0x10000 : count;
  countLoaded_ = true;
  nullCount_ = false;
  activeMicros_ = 0;
  gateSince_ = now;
}

uint8_t Timer8254::NextByteOf(uint16_t value, bool& msbNext) {
  uint8_t access = AccessMode(control_);
  if (access == 1) return static_cast<uint8_t>(value);
  if (access == 2) return static_cast<uint8_t>(value >> 8);
  uint8_t byte = msbNext ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
  msbNext = !msbNext;
  return byte;
}

uint8_t Timer8254::ReadCount(uint64_t now) {
  if (statusLatched_) {
    statusLatched_ = false;
    return latchedStatus_;
  }
  if (countLatched_) {
    uint8_t byte = NextByteOf(latchedCount_, latchedMsbNext_);
    if (AccessMode(control_) != 3 || !latchedMsbNext_) countLatched_ = false;
    return byte;
  }
  return NextByteOf(CurrentCount(now), readMsbNext_);
}

void Timer8254::WriteGatePort(uint8_t value, uint64_t now) {
  bool wasHigh = gatePort_ & kGate;
  bool isHigh = value & kGate;
  if (wasHigh && !isHigh && countLoaded_ && now > gateSince_) activeMicros_ += now - gateSince_;
  if (!wasHigh && isHigh) gateSince_ = now;
  gatePort_ = value & 0x0F;
}

uint8_t Timer8254::ReadGatePort(uint64_t now) const {
  // Bit 4 is the memory-refresh toggle, about every 15 µs on a PC.
  uint8_t refresh = ((now / 15) & 1) ? kRefresh : 0;
  return static_cast<uint8_t>(gatePort_ | refresh | (Output(now) ? kOut2 : 0));
}

}  // namespace zantu::sim
