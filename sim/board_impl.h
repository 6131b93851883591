// SPDX-License-Identifier: GPL-2.0-or-later
// Inside of the simulated board: the printer port's registers, the board's
// shift registers and supply switches, the timer and one chip per device
// type. Shared by board.cpp and chip_file.cpp only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/device_table.h"
#include "sim/chip_rows.h"
#include "sim/timer8254.h"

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

class BoardImpl {
 public:
  BoardImpl();

  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port);

  Chip& ChipOf(uint16_t deviceType);
  const Chip* FindChip(uint16_t deviceType) const;
  void Violation(const std::string& reason);

  uint64_t now = 0;
  uint16_t base = 0;
  std::vector<std::string> violations;
  size_t violationsDropped = 0;

  bool boardPresent = true;
  bool statusStuckHigh = false;
  bool chipPresent = true;
  int insertedType = -1;  // the chip a chip file put in the socket; -1: none
  // The chip in the socket: the inserted one, else the selected DeviceType's
  // (-1 when that is out of range).
  int InSocket() const;

  bool VccOn() const { return !(outCtrl_ & 0x80); }
  bool VppOn() const { return !(portControl_ & 0x02); }
  uint8_t OutData() const { return outData_; }
  uint8_t OutLow() const { return outLow_; }
  uint8_t OutHigh() const { return outHigh_; }
  uint8_t OutCtrl() const { return outCtrl_; }
  bool BoardDrivesData() const { return !(portData_ & 0x04); }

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

  void WriteDataPort(uint8_t value);
  void WriteControlPort(uint8_t value);
  void Latch();
  void SuppliesChanged(bool vccWasOn, bool vppWasOn, bool vppWas1275, bool vccWas5V);
  void CheckBus();
  // A program-pin line (STROBE or SELECT IN) while it is high.
  struct LinePulse {
    uint64_t start = 0;
    uint32_t epoch = 0;
    bool vccOn = false;
  };

  void EndPulse(uint8_t line, const LinePulse& pulse);
  void JudgePulse(Chip& chip, uint64_t start, uint64_t length);
  void Check6V5();
  bool ModePinsMissing(ChipOp op);
  void PowerUp();
  void Settle();
  void Apply(Chip& chip, ChipOp op, uint32_t address, uint8_t data);
  uint8_t DataLinesToBoard();

  Chip* SocketChip();  // the chip Vcc reaches, nullptr when none
  const ChipRow& Row() const { return ChipRows[socketType_]; }
  const ModelRow& Model() const { return ModelOf(Row().model); }
  ChipOp DecodeMode() const;
  uint32_t LatchedAddress(bool& exists) const;
  uint8_t ChipSideData() const;  // the latched data byte as the chip's pins see it
  bool Vpp1275() const { return !(outCtrl_ & 0x01); }
  bool Vcc5V() const { return portControl_ & 0x04; }
  std::string At() const;

  Timer8254 timer_;
  std::vector<std::unique_ptr<Chip>> chips_;
  uint8_t portData_ = 0;
  uint8_t portControl_ = 0x07;  // supplies off until the first reset
  uint8_t srData_ = 0, srLow_ = 0, srHigh_ = 0, srCtrl_ = 0, inReg_ = 0xFF;
  uint8_t outData_ = 0, outLow_ = 0, outHigh_ = 0, outCtrl_ = 0x81;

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
