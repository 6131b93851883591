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

// The virtual clock, in µs, and the readable reasons of every rule broken so
// far, each stamped with the time it was broken.
struct Timeline {
  static constexpr size_t kMaxViolations = 1000;

  uint64_t now = 0;
  std::vector<std::string> violations;
  size_t violationsDropped = 0;

  void Violation(const std::string& reason);
};

}  // namespace zantu::sim
