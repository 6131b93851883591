// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated programmer board with the chip of the selected DeviceType in
// its socket. It decodes the printer-port registers bit by bit, runs the
// interval timer on a virtual clock and models each chip family from the
// pins it sees; whatever a real chip would punish or ignore is recorded as a
// violation with a readable reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hw/port.h"

namespace zantu {
class LineReader;
}

namespace zantu::sim {

class BoardImpl;

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // One input or output instruction; each advances the virtual clock by 1 µs.
  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port);
  uint64_t NowMicros() const;  // virtual clock
  // Lets virtual time pass without an access, for a backend in front of the
  // board that waits on the wall clock (a fake ppdev port).
  void AdvanceClock(uint64_t micros);
  const std::vector<std::string>& Violations() const;  // readable reasons, in order
  void ClearViolations();
  // Drops what came after the first `count` violations.
  void KeepFirstViolations(size_t count);

  // Chip state file for `zantu-cli --sim-chip FILE`. The chip the file names
  // goes into the socket, whatever zantu::DeviceType selects, so a wrong
  // choice meets the chip a real socket would hold; a missing file puts a
  // blank chip of the selected type there. Its errors are zantu::FileError,
  // naming the file and the line. `madeEmpty`: the file was only just
  // created, empty, to be locked (ChipFileLock), and stands for a missing one.
  void LoadChipFile(const std::string& path, bool madeEmpty = false);
  // The chip in the socket, through zantu::SaveFile; zantu::FileError on failure.
  void SaveChipFile(const std::string& path) const;
  // The same from lines in memory or a stream; `path` names them in errors.
  void ReadChipLines(LineReader& lines, const std::string& path);
  // The text SaveChipFile writes.
  std::string FormatChipFile() const;
  // Which chip sits in the socket: a device type, or -1 for the chip of the
  // selected zantu::DeviceType (the default).
  void InsertChip(int deviceType);
  int SocketDeviceType() const;  // -1 when none can be

  // Fault injection.
  void SetChipImage(uint16_t deviceType, const std::vector<uint8_t>& bytes);  // chip starts from this image
  void SetStuckBits(uint16_t deviceType, uint16_t address, uint8_t mask,
                    uint8_t value);  // those bits read `value` forever
  void SetChipPresent(bool present);  // empty socket
  void SetBoardPresent(bool present, bool statusHigh = false);  // no board: status stuck

  // Inspection for tests and the chip file.
  std::vector<uint8_t> ChipMemory(uint16_t deviceType) const;
  uint8_t ChipLockBits(uint16_t deviceType) const;  // bit 0 LB1, bit 1 LB2, bit 2 LB3
  bool ChipIspFuse(uint16_t deviceType) const;      // AT89S53/8252 only
  void SetChipLockBits(uint16_t deviceType, uint8_t lockBits, bool ispFuse = true);
  struct Outputs {
    uint8_t data, addrLow, addrHigh, control;  // the four latched registers
    bool drivingData;                          // D2 low: the data byte is on the lines
  };
  Outputs LatchedOutputs() const;
  bool VccIsOn() const;
  bool VppIsOn() const;

  // The printer port's registers sit at base .. base + 2 (0 until the port
  // layer opens the board at another base).
  void SetPortBase(uint16_t base);
  // Everything back to power-on: blank chips, no faults, clock 0.
  void Reset();

  // Holds the virtual clock to wall time, so a run takes as long as on a
  // real board (demonstrations, and stopping a run part-way by hand).
  void SetRealtime(bool on);
  bool Realtime() const { return realtime_; }

 private:
  void Pace();

  std::unique_ptr<BoardImpl> impl_;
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
