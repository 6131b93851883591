// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated programmer board with a chip in its socket (sim/chip.h). The
// board decodes the printer-port registers bit by bit into the lines it
// presents to the socket and runs the interval timer on a virtual clock;
// whatever a real chip would punish or ignore is recorded as a violation with
// a readable reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/port.h"
#include "sim/board_lines.h"
#include "sim/chip.h"
#include "sim/timer8254.h"

namespace zantu::sim {

class Board {
 public:
  Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // One input or output instruction; each advances the virtual clock by 1 µs.
  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port);
  uint64_t NowMicros() const { return timeline_.now; }  // virtual clock
  // Lets virtual time pass without an access, for a backend in front of the
  // board that waits on the wall clock (a fake ppdev port).
  void AdvanceClock(uint64_t micros) { timeline_.now += micros; }
  // The port layer lets the board go (a run's end, a failed port): Vpp on
  // or the data drivers on at that moment is a broken rule.
  void PortLetGo();
  // Readable reasons, in order.
  const std::vector<std::string>& Violations() const { return timeline_.violations; }
  void ClearViolations();
  // Drops what came after the first `count` violations.
  void KeepFirstViolations(size_t count);

  // The socket and its chips: chip files, fault injection, inspection.
  ChipSocket& Socket() { return socket_; }
  const ChipSocket& Socket() const { return socket_; }

  void SetBoardPresent(bool present, bool statusHigh = false);  // no board: status stuck
  // nullptr: none. Kept across Reset.
  void Watch(BoardWatcher* watcher) { timeline_.watcher = watcher; }

  struct Outputs {
    uint8_t data, addrLow, addrHigh, control;  // the four latched registers
    bool drivingData;                          // D2 low: the data byte is on the lines
  };
  Outputs LatchedOutputs() const;
  bool VccIsOn() const { return lines_.VccOn(); }
  bool VppIsOn() const { return lines_.VppOn(); }

  // The printer port's registers sit at base .. base + 2 (0 until the port
  // layer opens the board at another base).
  void SetPortBase(uint16_t base) { base_ = base; }
  // Everything back to power-on: blank chips, no faults, clock 0.
  void Reset();

  // Holds the virtual clock to wall time, so a run takes as long as on a
  // real board (demonstrations, and stopping a run part-way by hand).
  void SetRealtime(bool on);
  bool Realtime() const { return realtime_; }

 private:
  void WriteDataPort(uint8_t value);
  void WriteControlPort(uint8_t value);
  void Latch();
  void Pace();

  uint16_t base_ = 0;
  Timeline timeline_;
  BoardLines lines_;
  Timer8254 timer_;
  ChipSocket socket_{&lines_, &timeline_};
  bool boardPresent_ = true;
  bool statusStuckHigh_ = false;
  ShiftChain chain_;
  uint8_t inReg_ = 0xFF;
  bool written_ = false;  // a printer-port write since the port was last let go

  bool realtime_ = false;
  uint64_t paceVirtualStart_ = 0;
  std::chrono::steady_clock::time_point paceWallStart_{};
};

// True when the environment asks for a board paced to wall time
// (ZANTU_SIM_REALTIME=1); the front ends then call SetRealtime(true).
bool SimRealtimeRequested();

// The process-wide board that PortBase 0 reaches; created on first use.
Board& DefaultBoard();
// Makes PortBase 0 reach DefaultBoard() (front ends call this at start-up).
void InstallDefaultBoard();
// The PortOps of a board; ctx is a Board*.
const zantu::PortOps& BoardPortOps();

}  // namespace zantu::sim
