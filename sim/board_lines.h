// SPDX-License-Identifier: GPL-2.0-or-later
// What passes between the simulated board and the chip in its socket: the
// lines the board presents, and the virtual clock against which every broken
// rule is written down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zantu::sim {

// The printer port's two output registers as the board sees them, and the
// four registers it has latched from its shift chain.
struct BoardLines {
  uint8_t portData = 0;
  uint8_t portControl = 0x07;  // supplies off until the first reset
  uint8_t data = 0, addrLow = 0, addrHigh = 0, control = 0x81;  // latched

  // Latched control bit 7 switches Vcc (1 = off), bit 0 the Vpp level.
  bool VccOn() const { return !(control & 0x80); }
  bool Vpp1275() const { return !(control & 0x01); }
  // AUTOFEED low switches Vpp on, INIT selects the Vcc level.
  bool VppOn() const { return !(portControl & 0x02); }
  bool Vcc5V() const { return portControl & 0x04; }
  // D2 low lets the board drive the latched data byte onto the data lines.
  bool BoardDrivesData() const { return !(portData & 0x04); }
};

// The board's four output shift registers: each rising edge of D1 shifts D0
// into the data register, D4 into the low address, D5 into the high address
// and D6 into the control register; a rising D7 latches them to the pins.
struct ShiftChain {
  static constexpr uint8_t kD1Clock = 0x02;
  static constexpr uint8_t kD2OutputOff = 0x04;
  static constexpr uint8_t kD3Load = 0x08;
  static constexpr uint8_t kD7Latch = 0x80;

  uint8_t data = 0, addrLow = 0, addrHigh = 0, control = 0;

  void Clock(uint8_t portData) {
    data = static_cast<uint8_t>((data << 1) | (portData & 1));
    addrLow = static_cast<uint8_t>((addrLow << 1) | ((portData >> 4) & 1));
    addrHigh = static_cast<uint8_t>((addrHigh << 1) | ((portData >> 5) & 1));
    control = static_cast<uint8_t>((control << 1) | ((portData >> 6) & 1));
  }
  void LatchInto(BoardLines& lines) const {
    lines.data = data;
    lines.addrLow = addrLow;
    lines.addrHigh = addrHigh;
    lines.control = control;
  }
};

class BoardWatcher;

// The virtual clock, in µs, and the readable reasons of every rule broken so
// far, each stamped with the time it was broken.
struct Timeline {
  static constexpr size_t kMaxViolations = 1000;

  uint64_t now = 0;
  std::vector<std::string> violations;
  size_t violationsDropped = 0;
  BoardWatcher* watcher = nullptr;  // told of each violation as it happens

  void Violation(const std::string& reason);
};

// Sees what only the simulated board knows, as it happens: what the data
// lines carry when the board reads them, and each broken rule.
class BoardWatcher {
 public:
  virtual ~BoardWatcher() = default;
  virtual void DataLinesRead(uint8_t lines, uint64_t micros) = 0;
  virtual void RuleBroken(const std::string& reason, uint64_t micros) = 0;
};

}  // namespace zantu::sim
