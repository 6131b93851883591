// SPDX-License-Identifier: GPL-2.0-or-later
// The socket of the simulated board and the chips that may sit in it, one per
// device type. A chip sees only the lines the board presents (BoardLines): it
// decodes its mode from them, judges each program pulse when it ends, drives
// its data lines in a read mode and writes down whatever a real chip would
// punish or ignore on the board's Timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/board_lines.h"
#include "sim/chip_rows.h"

namespace zantu {
class LineReader;
}

namespace zantu::sim {

struct Chip {
  std::vector<uint8_t> memory;
  uint8_t lockBits = 0;  // bit 0 LB1, bit 1 LB2, bit 2 LB3; 1 = programmed
  bool ispFuse = true;   // AT89S53 class: serial programming enabled, as shipped
  std::vector<uint8_t> stuckMask;  // empty until a fault is injected
  std::vector<uint8_t> stuckValue;
  uint32_t counter = 0;  // 20-pin chips: internal address counter
  uint8_t erasePassesDone = 0;    // self-timed erase: passes counted so far
  bool eraseAwaitingOff = false;  // an erase cycle ended; the pass counts after a power-down
};

class ChipSocket {
 public:
  // `lines` and `timeline` belong to the board and outlive the socket.
  ChipSocket(const BoardLines* lines, Timeline* timeline);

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
  // A new chip of `deviceType` in the socket, as it leaves the factory:
  // erased, no lock bits, ISP on, no fault (the next chip of a batch).
  void InsertBlankChip(uint16_t deviceType);

  // Fault injection.
  void SetChipImage(uint16_t deviceType, const std::vector<uint8_t>& bytes);  // chip starts from this image
  void SetStuckBits(uint16_t deviceType, uint16_t address, uint8_t mask,
                    uint8_t value);  // those bits read `value` forever
  void SetChipPresent(bool present);  // empty socket

  // Inspection for tests and the chip file.
  std::vector<uint8_t> ChipMemory(uint16_t deviceType) const;
  uint8_t ChipLockBits(uint16_t deviceType) const;  // bit 0 LB1, bit 1 LB2, bit 2 LB3
  bool ChipIspFuse(uint16_t deviceType) const;      // AT89S53/8252 only
  void SetChipLockBits(uint16_t deviceType, uint8_t lockBits, bool ispFuse = true);

  // What the board tells the socket, each time just after its lines changed.
  void SuppliesChanged(const BoardLines& before);  // Vcc or Vpp switched or changed level
  void Latched(const BoardLines& before);          // new output registers on the pins
  void BusChanged();                               // the board drives or releases the data lines
  void LineRose(uint8_t line);                     // a program line (STROBE, SELECT IN) went high
  // A program line goes low: called before the board's lines change.
  void LineFalls(uint8_t line);
  // What the data lines carry when the board loads its input register.
  uint8_t DataLines();

 private:
  struct Pending {
    bool active = false;
    ChipOp op = ChipOp::None;
    uint32_t address = 0;
    uint8_t data = 0;
    uint64_t doneAt = 0;
  };
  struct PulseTrain {
    ChipOp op = ChipOp::None;
    uint32_t address = 0;
    uint8_t data = 0;
    unsigned count = 0;
  };
  // A program-pin line (STROBE or SELECT IN) while it is high.
  struct LinePulse {
    uint64_t start = 0;
    uint32_t epoch = 0;
    bool vccOn = false;
  };

  // A chip of each type comes into being, blank, when first reached.
  Chip& ChipOf(uint16_t deviceType) const;
  const Chip* FindChip(uint16_t deviceType) const;
  void Violation(const std::string& reason) { timeline_->Violation(reason); }
  uint64_t Now() const { return timeline_->now; }

  void CheckBus();
  void JudgePulse(Chip& chip, uint64_t start, uint64_t length);
  void Check6V5();
  bool ModePinsMissing(ChipOp op);
  void PowerUp();
  void Settle();
  void Apply(Chip& chip, ChipOp op, uint32_t address, uint8_t data);

  Chip* SocketChip();  // the chip Vcc reaches, nullptr when none
  const ChipRow& Row() const { return ChipRows[socketType_]; }
  const ModelRow& Model() const { return ModelOf(Row().model); }
  ChipOp DecodeMode() const;
  uint32_t LatchedAddress(bool& exists) const;
  uint8_t ChipSideData() const;  // the latched data byte as the chip's pins see it
  std::string At() const;

  const BoardLines* lines_;
  Timeline* timeline_;
  mutable std::vector<std::unique_ptr<Chip>> chips_;
  bool chipPresent_ = true;
  int insertedType_ = -1;  // the chip a chip file put in the socket; -1: none

  int socketType_ = -1;   // DeviceType looked up at the last power-up
  uint32_t vccEpoch_ = 0;  // counts power-ups
  uint64_t vccChangedAt_ = 0;
  uint64_t vppChangedAt_ = 0;

  uint64_t vccOffAt_ = 0;
  LinePulse strobe_, select_;

  Pending pending_;
  PulseTrain train_;
  bool conflictReported_ = false;
  bool backPowerReported_ = false;
  bool overvoltReported_ = false;
  bool sixVoltReported_ = false;
  bool modePinReported_ = false;  // once per power-up
};

}  // namespace zantu::sim
