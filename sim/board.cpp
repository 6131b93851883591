// SPDX-License-Identifier: GPL-2.0-or-later
// The board decodes each port write bit by bit, as its chips would see it:
//   data register: the shift registers clock on the rising edge of D1 (the
//     input register loads from the data lines instead when D3 is high), a
//     rising D7 copies the four output shift registers to the pins, D2 low
//     lets the board drive the latched data byte onto the data lines;
//   control register: STROBE and SELECT IN are two program lines, each wired
//     to the program pin of the chips that take their pulses on it (a chip
//     that has both sees either); AUTOFEED low switches Vpp on, INIT selects
//     the Vcc level;
//   latched control byte: bit 7 switches Vcc (1 = off), bit 0 the Vpp level.
// The chip in the socket (the one a chip file named, else the selected
// DeviceType's) is looked up when Vcc comes on; a
// program pulse is judged when it ends, from the mode latched at that moment.
// Every input or output instruction takes 1 µs of virtual time.
#include "sim/board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "model/program_buffer.h"
#include "sim/board_impl.h"

namespace zantu::sim {

namespace {

constexpr uint64_t kMicrosPerInstruction = 1;
constexpr uint64_t kVppSettleUs = 250000;  // the Vpp regulator needs a quarter second
constexpr uint64_t kVccSettleUs = 100000;
constexpr size_t kMaxViolations = 1000;

constexpr uint8_t kD1Clock = 0x02;
constexpr uint8_t kD2OutputOff = 0x04;
constexpr uint8_t kD3Load = 0x08;
constexpr uint8_t kD7Latch = 0x80;

uint8_t Reverse(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

// The AT89S53 class answers its code, lock and fuse reads only with Vpp on;
// its identification bytes come out without it, which is how a chip of
// unknown type can be named before anything raises Vpp.
bool NeedsVpp(const ModelRow& model, ChipOp op) {
  return model.vppForEveryMode && op != ChipOp::ReadSignature;
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

}  // namespace

BoardImpl::BoardImpl() : chips_(kDeviceCount) {}

Chip& BoardImpl::ChipOf(uint16_t deviceType) {
  if (deviceType >= kDeviceCount) throw std::invalid_argument("no such device type");
  auto& slot = chips_[deviceType];
  if (!slot) {
    slot = std::make_unique<Chip>();
    slot->memory.assign(DeviceTable[deviceType].size, 0xFF);
  }
  return *slot;
}

int BoardImpl::InSocket() const {
  if (insertedType >= 0) return insertedType;
  return DeviceType < kDeviceCount ? DeviceType : -1;
}

const Chip* BoardImpl::FindChip(uint16_t deviceType) const {
  return deviceType < kDeviceCount ? chips_[deviceType].get() : nullptr;
}

void BoardImpl::Violation(const std::string& reason) {
  if (violations.size() >= kMaxViolations) {
    ++violationsDropped;
    if (violations.size() == kMaxViolations) violations.push_back("further violations not listed");
    return;
  }
  violations.push_back(std::to_string(now) + " µs: " + reason);
}

std::string BoardImpl::At() const {
  bool exists = false;
  return Model().pin20 ? " at counter " + Hex(LatchedAddress(exists), 4)
                       : " at address " + Hex(LatchedAddress(exists), 4);
}

Chip* BoardImpl::SocketChip() {
  if (!chipPresent || !VccOn() || socketType_ < 0) return nullptr;
  return &ChipOf(static_cast<uint16_t>(socketType_));
}

ChipOp BoardImpl::DecodeMode() const {
  if (!VccOn() || socketType_ < 0) return ChipOp::None;
  const ModelRow& model = Model();
  uint8_t code = outCtrl_ & 0x7E;
  // A 40-pin chip is only in programming mode with bit 1 high; the 20-pin
  // chips take bits 1 to 4 and need bits 5 and 6 low.
  if (!model.pin20 && !(code & 0x02)) return ChipOp::None;
  if (model.pin20 && (code & 0x60)) return ChipOp::None;
  for (const ModeCode& mode : model.modes)
    if (mode.code == code) return mode.op;
  return ChipOp::None;
}

uint32_t BoardImpl::LatchedAddress(bool& exists) const {
  uint32_t size = DeviceTable[socketType_].size;
  const Chip* chip = FindChip(static_cast<uint16_t>(socketType_));
  if (Model().pin20) {
    exists = true;
    return chip ? chip->counter : 0;
  }
  uint32_t high = Model().a14OnHighBit7 ? ((outHigh_ & 0x3Fu) | ((outHigh_ & 0x80u) >> 1))
                                      : (outHigh_ & 0x7Fu);
  uint32_t width = 1;
  while (width < size) width <<= 1;
  uint32_t address = (outLow_ | (high << 8)) & (width - 1);
  exists = address < size;
  return address;
}

uint8_t BoardImpl::ChipSideData() const {
  if (!BoardDrivesData()) return 0xFF;  // pulled up
  return Model().pin20 ? Reverse(outData_) : outData_;
}

void BoardImpl::Write(uint16_t port, uint8_t value) {
  if (port == base) {
    WriteDataPort(value);
  } else if (port == base + 2) {
    WriteControlPort(value);
  } else if (port == 0x43) {
    timer_.WriteControl(value, now);
  } else if (port == 0x42) {
    timer_.WriteCount(value, now);
  } else if (port == 0x61) {
    timer_.WriteGatePort(value, now);
  }
  now += kMicrosPerInstruction;
}

uint8_t BoardImpl::Read(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == base) {
    value = portData_;
  } else if (port == base + 1) {
    if (!boardPresent)
      value = statusStuckHigh ? 0xFF : 0x7F;
    else
      value = (inReg_ & 0x80) ? 0x7F : 0xFF;  // BUSY comes back inverted
  } else if (port == base + 2) {
    value = portControl_;
  } else if (port == 0x42) {
    value = timer_.ReadCount(now);
  } else if (port == 0x61) {
    value = timer_.ReadGatePort(now);
  }
  now += kMicrosPerInstruction;
  return value;
}

void BoardImpl::WriteDataPort(uint8_t value) {
  uint8_t old = portData_;
  portData_ = value;
  if (!boardPresent) return;
  if (!(old & kD1Clock) && (value & kD1Clock)) {
    if (value & kD3Load)
      inReg_ = DataLinesToBoard();
    else
      inReg_ = static_cast<uint8_t>(inReg_ << 1);
    srData_ = static_cast<uint8_t>((srData_ << 1) | (value & 1));
    srLow_ = static_cast<uint8_t>((srLow_ << 1) | ((value >> 4) & 1));
    srHigh_ = static_cast<uint8_t>((srHigh_ << 1) | ((value >> 5) & 1));
    srCtrl_ = static_cast<uint8_t>((srCtrl_ << 1) | ((value >> 6) & 1));
  }
  if (!(old & kD7Latch) && (value & kD7Latch)) {
    Latch();
  } else if ((old ^ value) & kD2OutputOff) {
    CheckBus();
  }
}

void BoardImpl::WriteControlPort(uint8_t value) {
  const uint8_t old = portControl_;
  bool vccWasOn = VccOn(), vppWasOn = VppOn(), vppWas1275 = Vpp1275(), vccWas5V = Vcc5V();
  if (boardPresent) {
    if ((old & kStrobeLine) && !(value & kStrobeLine)) EndPulse(kStrobeLine, strobe_);
    if ((old & kSelectLine) && !(value & kSelectLine)) EndPulse(kSelectLine, select_);
  }
  portControl_ = value;
  if (!boardPresent) return;
  if (VppOn() != vppWasOn || Vcc5V() != vccWas5V)
    SuppliesChanged(vccWasOn, vppWasOn, vppWas1275, vccWas5V);
  // An AT89S53-class chip starts driving its data lines in a read mode only
  // once Vpp comes on, so the bus is judged again at every Vpp switch.
  if (VppOn() != vppWasOn) CheckBus();
  for (auto [line, pulse] : {std::pair{kStrobeLine, &strobe_}, std::pair{kSelectLine, &select_}})
    if (!(old & line) && (value & line)) *pulse = LinePulse{now, vccEpoch_, VccOn()};
}

void BoardImpl::Latch() {
  bool vccWasOn = VccOn(), vppWasOn = VppOn(), vppWas1275 = Vpp1275(), vccWas5V = Vcc5V();
  uint8_t oldHigh = outHigh_;
  outData_ = srData_;
  outLow_ = srLow_;
  outHigh_ = srHigh_;
  outCtrl_ = srCtrl_;
  if (VccOn() != vccWasOn || Vpp1275() != vppWas1275)
    SuppliesChanged(vccWasOn, vppWasOn, vppWas1275, vccWas5V);
  Chip* chip = SocketChip();
  if (chip && vccWasOn && Model().pin20 && !(oldHigh & 1) && (outHigh_ & 1)) {
    Settle();
    chip->counter = (chip->counter + 1) % DeviceTable[socketType_].size;
  }
  Check6V5();
  CheckBus();
}

void BoardImpl::SuppliesChanged(bool vccWasOn, bool vppWasOn, bool vppWas1275, bool vccWas5V) {
  Settle();
  bool vccOn = VccOn(), vppOn = VppOn();
  if (vccOn != vccWasOn || (vccOn && Vcc5V() != vccWas5V)) vccChangedAt_ = now;
  if (vppOn != vppWasOn || (vppOn && Vpp1275() != vppWas1275)) vppChangedAt_ = now;
  if (pending_.active && (!vccOn || !vppOn)) {
    Violation(std::string(vccOn ? "Vpp" : "Vcc") + " switched off during the " +
              ChipOpName(pending_.op) + " cycle; it did not complete");
    pending_.active = false;
  }
  if (!vccOn && vccWasOn) vccOffAt_ = now;
  if (vccOn && !vccWasOn) PowerUp();
  bool occupied = chipPresent && InSocket() >= 0;
  bool vppWithoutVcc = occupied && vppOn && !vccOn;
  if (vppWithoutVcc && (vppOn != vppWasOn || vccOn != vccWasOn))
    Violation("Vpp on while Vcc is off");
  Chip* chip = SocketChip();
  bool overvolt = chip && vppOn && Vpp1275() && !Model().eprom;
  if (overvolt && !overvoltReported_)
    Violation(std::string("12.75 V Vpp on a flash chip (") + DeviceTable[socketType_].name + ")");
  overvoltReported_ = overvolt;
  Check6V5();
}

// A self-timed erase pass counts once the chip has been off long enough
// after it; the memory is erased when the last pass counts.
void BoardImpl::PowerUp() {
  ++vccEpoch_;
  socketType_ = InSocket();
  train_ = PulseTrain{};
  modePinReported_ = false;
  Chip* chip = SocketChip();
  if (!chip) return;
  chip->counter = 0;  // the 20-pin counter resets at power-up
  if (!chip->eraseAwaitingOff) return;
  chip->eraseAwaitingOff = false;
  const uint64_t off = now - vccOffAt_;
  if (off < Row().eraseOffUs) {
    Violation("Vcc back on " + std::to_string(off / 1000) + " ms after a chip erase pass; the " +
              DeviceTable[socketType_].name + " needs " + std::to_string(Row().eraseOffUs / 1000) +
              " ms off to finish it (pass not counted)");
    return;
  }
  if (++chip->erasePassesDone < Model().erasePasses) return;
  chip->erasePassesDone = 0;
  Apply(*chip, ChipOp::Erase, 0, 0);
}

// Only the chips that erase and write lock bits at 6.5 V take it, and only
// in those modes (or with no mode latched yet).
void BoardImpl::Check6V5() {
  std::string why;
  if (SocketChip() && !Vcc5V()) {
    const char* name = DeviceTable[socketType_].name;
    ChipOp op = DecodeMode();
    if (!Model().takes6V5)
      why = std::string("Vcc 6.5 V on the ") + name + ", a 5 V chip";
    else if (op != ChipOp::None && op != ChipOp::Erase && !IsLockOp(op))
      why = std::string("Vcc 6.5 V in ") + ChipOpName(op) + " mode; the " + name +
            " takes 6.5 V only to erase and to write lock bits";
  }
  if (!why.empty() && !sixVoltReported_) Violation(why);
  sixVoltReported_ = !why.empty();
}

// Address-register bits that stand for mode pins: high-address bit 4 on the
// AT89C51 and D87C51 whenever they are addressed, all eight high-address
// lines for an EPROM's signature. Without them the chip is not in the mode
// and answers wrongly.
bool BoardImpl::ModePinsMissing(ChipOp op) {
  std::string why;
  const char* name = DeviceTable[socketType_].name;
  bool addressed = op == ChipOp::ReadCode || op == ChipOp::WriteCode || op == ChipOp::ReadSignature;
  uint8_t lines = Model().signatureHighLines;
  if (op == ChipOp::ReadSignature && (outHigh_ & lines) != lines)
    why = std::string(name) + " signature read with high address " + Hex(outHigh_, 2) +
          "; it identifies itself only with high-address lines " + Hex(lines, 2) + " high";
  else if (addressed && Row().highBit4ModePin && !(outHigh_ & 0x10))
    why = std::string(name) + " in " + ChipOpName(op) +
          " mode with high-address bit 4 low; it takes that line as a mode pin";
  if (why.empty()) return false;
  if (!modePinReported_) Violation(why + " and answers wrongly");
  modePinReported_ = true;
  return true;
}

void BoardImpl::CheckBus() {
  bool boardDrives = BoardDrivesData();
  Chip* chip = SocketChip();
  ChipOp op = DecodeMode();
  bool chipDrives = chip && IsReadOp(op) && (!NeedsVpp(Model(), op) || VppOn());
  bool conflict = boardDrives && chipDrives;
  if (conflict && !conflictReported_)
    Violation(std::string("the board drives the data lines while the chip drives them (") +
              ChipOpName(op) + ")");
  conflictReported_ = conflict;

  bool backPower = false;
  if (!VccOn() && chipPresent && InSocket() >= 0) {
    bool pin20 = ModelOf(ChipRows[InSocket()].model).pin20;
    bool dataHigh = boardDrives && outData_ != 0;
    bool linesHigh = pin20 ? ((outHigh_ & 1) || (outCtrl_ & 0x1E))
                           : (outLow_ || outHigh_ || (outCtrl_ & 0x7E));
    backPower = dataHigh || linesHigh;
  }
  if (backPower && !backPowerReported_)
    Violation("signal lines driven high into the chip with Vcc off");
  backPowerReported_ = backPower;
}

uint8_t BoardImpl::DataLinesToBoard() {
  uint8_t lines = BoardDrivesData() ? outData_ : 0xFF;  // the lines have pull-ups
  if (!chipPresent || InSocket() < 0) return lines;
  if (!VccOn()) {
    Violation("data read with Vcc off");
    return 0x00;  // an unpowered chip clamps its pins low
  }
  Chip* chip = SocketChip();
  if (!chip) return lines;
  Settle();
  ChipOp op = DecodeMode();
  if (!IsReadOp(op)) {
    Violation("data read while the chip drives no data (mode code " + Hex(outCtrl_ & 0x7E, 2) +
              ")");
    return lines;
  }
  if (NeedsVpp(Model(), op) && !VppOn()) {
    Violation(std::string("data read without Vpp; the ") + DeviceTable[socketType_].name +
              " answers only with Vpp on");
    return lines;
  }
  if (pending_.active) Violation(std::string("data read during the ") +
                                 ChipOpName(pending_.op) + " cycle");
  if (now - vccChangedAt_ < kVccSettleUs) Violation("data read before Vcc settled");

  if (ModePinsMissing(op)) return lines;

  const ChipRow& row = Row();
  bool exists = false;
  uint32_t address = LatchedAddress(exists);
  uint8_t value = 0xFF;
  switch (op) {
    case ChipOp::ReadCode:
      // Lock bit 2 or 3 disables verification: the code does not come out.
      if (exists && !(chip->lockBits & 0x06)) {
        value = chip->memory[address];
        if (!chip->stuckMask.empty())
          value = static_cast<uint8_t>((value & ~chip->stuckMask[address]) |
                                       (chip->stuckValue[address] & chip->stuckMask[address]));
      }
      break;
    case ChipOp::ReadSignature: {
      uint32_t masked = address & ModelOf(row.model).signatureAddressMask;
      for (int i = 0; i < row.signatureCount; ++i)
        if (row.signatureAddress[i] == masked) value = row.signature[i];
      break;
    }
    case ChipOp::ReadLockBits:
      if (row.model == ChipModel::S53) {  // bits 2, 1, 0 = LB1, LB2, LB3; 0 = programmed
        value = static_cast<uint8_t>(0xFF & ~((chip->lockBits & 1) << 2) &
                                     ~(chip->lockBits & 2) & ~((chip->lockBits & 4) >> 2));
      } else {  // bits 2, 3, 4 = LB1, LB2, LB3; 1 = programmed
        value = static_cast<uint8_t>(0xE3 | ((chip->lockBits & 7) << 2));
      }
      break;
    case ChipOp::ReadIspFuse:
      value = chip->ispFuse ? 0xFE : 0xFF;
      break;
    default:
      break;
  }
  if (Model().pin20) value = Reverse(value);
  return static_cast<uint8_t>(lines & value);  // where both drive, low wins
}

void BoardImpl::EndPulse(uint8_t line, const LinePulse& pulse) {
  if (!VccOn()) {
    if (!pulse.vccOn && chipPresent && InSocket() >= 0)
      Violation("program pulse with Vcc off");
    return;
  }
  if (pulse.epoch != vccEpoch_ || !pulse.vccOn) return;  // began before this power-up
  Chip* chip = SocketChip();
  if (!chip) return;
  Settle();
  const uint8_t wired = Model().progLines;
  if (!(wired & line)) {
    Violation(std::string(line == kStrobeLine ? "STROBE" : "SELECT IN") + " pulse; the " +
              DeviceTable[socketType_].name + " takes its program pulse on " +
              (wired & kStrobeLine ? "STROBE" : "SELECT IN") + " only (ignored)");
    return;
  }
  JudgePulse(*chip, pulse.start, now - pulse.start);
}

void BoardImpl::JudgePulse(Chip& chip, uint64_t start, uint64_t length) {
  ChipOp op = DecodeMode();

  const ModelRow& model = Model();
  const char* name = DeviceTable[socketType_].name;
  if (!IsWriteOp(op)) {
    Violation("program pulse outside a write mode (mode code " + Hex(outCtrl_ & 0x7E, 2) + ")");
    return;
  }
  std::string what = std::string(ChipOpName(op)) + (op == ChipOp::WriteCode ? At() : "");
  if (pending_.active) {
    Violation("program pulse during the " + std::string(ChipOpName(pending_.op)) +
              " cycle (" + what + "); ignored");
    return;
  }
  if (!VppOn() || vppChangedAt_ > start) {
    Violation("program pulse without Vpp (" + what + ")");
    return;
  }
  if (start - vppChangedAt_ < kVppSettleUs) {
    Violation("program pulse before Vpp settled, " + std::to_string(start - vppChangedAt_) +
              " µs after switching (" + what + ")");
    return;
  }
  if (start - vccChangedAt_ < kVccSettleUs) {
    Violation("program pulse before Vcc settled (" + what + ")");
    return;
  }
  if (model.eprom && !Vpp1275()) {
    Violation("EPROM program pulse at 12.0 V; it needs 12.75 V (" + what + ")");
    return;
  }
  if (model.takes6V5 && (op == ChipOp::Erase || IsLockOp(op)) && Vcc5V()) {
    Violation(what + " at Vcc 5 V; the " + name +
              (op == ChipOp::Erase ? " erases" : " writes lock bits") + " only at 6.5 V (ignored)");
    return;
  }
  const bool held = op == ChipOp::Erase || op == ChipOp::WriteIspFuse;
  const PulseWindow& window =
      held ? model.erasePulse : op == ChipOp::WriteCode ? model.bytePulse : model.lockPulse;
  if (length > window.maxUs) {
    Violation("program pulse of " + std::to_string(length) + " µs, longer than the " +
              std::to_string(window.maxUs) + " µs the " + name + " tolerates (" + what +
              "); not taken");
    return;
  }
  if (length < window.minUs) {
    Violation("program pulse of " + std::to_string(length) + " µs, shorter than the " +
              std::to_string(window.minUs) + " µs the " + name + " needs (" + what +
              "); not taken");
    return;
  }
  if (ModePinsMissing(op)) return;
  if (op == ChipOp::Erase) {
    if (model.eraseCycleUs)
      pending_ = Pending{true, op, 0, 0, now + model.eraseCycleUs};
    else
      Apply(chip, op, 0, 0);
    return;
  }
  if (chip.erasePassesDone > 0 || chip.eraseAwaitingOff) {
    Violation(what + " after " + std::to_string(chip.erasePassesDone) + " of the " +
              std::to_string(model.erasePasses) + " erase passes the " + name +
              " needs; its memory was not erased");
    chip.erasePassesDone = 0;
    chip.eraseAwaitingOff = false;
  }
  bool exists = false;
  uint32_t address = LatchedAddress(exists);
  uint8_t data = 0xFF;
  if (op == ChipOp::WriteCode || op == ChipOp::WriteLockByte || op == ChipOp::WriteIspFuse) {
    if (!BoardDrivesData())
      Violation("program pulse with the data lines not driven (" + what + ")");
    data = ChipSideData();
  }
  if (op == ChipOp::WriteCode && !exists) {
    Violation("program pulse beyond the chip's memory (" + what + ")");
    return;
  }
  unsigned needed = op == ChipOp::WriteCode ? model.pulsesPerByte : model.pulsesPerLock;
  if (needed > 1) {
    if (train_.op == op && train_.address == address && train_.data == data)
      ++train_.count;
    else
      train_ = PulseTrain{op, address, data, 1};
    if (train_.count == needed) Apply(chip, op, address, data);
    return;
  }
  // A pulse held longer than the write cycle has done the write by its end.
  const uint32_t cycle = op == ChipOp::WriteCode ? model.writeCycleUs : model.lockCycleUs;
  if (cycle && length < cycle)
    pending_ = Pending{true, op, address, data, now + cycle};
  else
    Apply(chip, op, address, data);
}

void BoardImpl::Settle() {
  if (!pending_.active || now < pending_.doneAt) return;
  pending_.active = false;
  Chip* chip = SocketChip();
  if (!chip) return;
  if (pending_.op == ChipOp::Erase && Model().erasePasses > 1)
    chip->eraseAwaitingOff = true;
  else
    Apply(*chip, pending_.op, pending_.address, pending_.data);
}

void BoardImpl::Apply(Chip& chip, ChipOp op, uint32_t address, uint8_t data) {
  switch (op) {
    case ChipOp::Erase:
      std::fill(chip.memory.begin(), chip.memory.end(), 0xFF);
      chip.lockBits = 0;
      break;
    case ChipOp::WriteCode:
      // Lock bit 1 disables further programming; programming only clears bits.
      if (!(chip.lockBits & 1) && address < chip.memory.size()) chip.memory[address] &= data;
      break;
    case ChipOp::WriteLockBit1: chip.lockBits |= 1; break;
    case ChipOp::WriteLockBit2: chip.lockBits |= 2; break;
    case ChipOp::WriteLockBit3: chip.lockBits |= 4; break;
    case ChipOp::WriteLockByte:
      if (!(data & 0x80)) chip.lockBits |= 1;
      if (!(data & 0x40)) chip.lockBits |= 2;
      if (!(data & 0x20)) chip.lockBits |= 4;
      break;
    case ChipOp::WriteIspFuse: chip.ispFuse = !(data & 1); break;
    default: break;
  }
}

// ---- Board ----

Board::Board() : impl_(std::make_unique<BoardImpl>()) {}
Board::~Board() = default;

void Board::Write(uint16_t port, uint8_t value) {
  impl_->Write(port, value);
  if (realtime_) Pace();
}

uint8_t Board::Read(uint16_t port) {
  uint8_t value = impl_->Read(port);
  if (realtime_) Pace();
  return value;
}

void Board::SetRealtime(bool on) {
  realtime_ = on;
  paceVirtualStart_ = impl_->now;
  paceWallStart_ = std::chrono::steady_clock::now();
}

void Board::Pace() {
  using namespace std::chrono;
  // Checked every 64 accesses and slept in steps of at least 1 ms: the
  // virtual clock may run ahead by that much, never more.
  if ((impl_->now & 63) != 0) return;
  const auto virtualElapsed = microseconds(impl_->now - paceVirtualStart_);
  const auto wallElapsed = duration_cast<microseconds>(steady_clock::now() - paceWallStart_);
  if (virtualElapsed > wallElapsed + milliseconds(1)) {
    std::this_thread::sleep_for(virtualElapsed - wallElapsed);
  } else if (wallElapsed > virtualElapsed + milliseconds(100)) {
    // The process was put aside: carry on from here rather than race to catch up.
    SetRealtime(true);
  }
}
uint64_t Board::NowMicros() const { return impl_->now; }
void Board::AdvanceClock(uint64_t micros) { impl_->now += micros; }

bool SimRealtimeRequested() {
  const char* value = std::getenv("ZANTU_SIM_REALTIME");
  return value != nullptr && std::string_view(value) == "1";
}
const std::vector<std::string>& Board::Violations() const { return impl_->violations; }
void Board::KeepFirstViolations(size_t count) {
  if (count < impl_->violations.size()) impl_->violations.resize(count);
}

void Board::ClearViolations() {
  impl_->violations.clear();
  impl_->violationsDropped = 0;
}

void Board::SetChipImage(uint16_t deviceType, const std::vector<uint8_t>& bytes) {
  Chip& chip = impl_->ChipOf(deviceType);
  std::fill(chip.memory.begin(), chip.memory.end(), 0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), chip.memory.size()), chip.memory.begin());
}

void Board::SetStuckBits(uint16_t deviceType, uint16_t address, uint8_t mask, uint8_t value) {
  Chip& chip = impl_->ChipOf(deviceType);
  if (address >= chip.memory.size()) throw std::invalid_argument("address beyond the chip");
  if (chip.stuckMask.empty()) {
    chip.stuckMask.assign(chip.memory.size(), 0);
    chip.stuckValue.assign(chip.memory.size(), 0);
  }
  chip.stuckMask[address] = mask;
  chip.stuckValue[address] = value;
}

void Board::InsertChip(int deviceType) {
  impl_->insertedType = deviceType >= 0 && deviceType < kDeviceCount ? deviceType : -1;
}

int Board::SocketDeviceType() const { return impl_->InSocket(); }

void Board::SetChipPresent(bool present) { impl_->chipPresent = present; }

void Board::SetBoardPresent(bool present, bool statusHigh) {
  impl_->boardPresent = present;
  impl_->statusStuckHigh = statusHigh;
}

std::vector<uint8_t> Board::ChipMemory(uint16_t deviceType) const {
  return impl_->ChipOf(deviceType).memory;
}

uint8_t Board::ChipLockBits(uint16_t deviceType) const {
  return impl_->ChipOf(deviceType).lockBits;
}

bool Board::ChipIspFuse(uint16_t deviceType) const { return impl_->ChipOf(deviceType).ispFuse; }

void Board::SetChipLockBits(uint16_t deviceType, uint8_t lockBits, bool ispFuse) {
  Chip& chip = impl_->ChipOf(deviceType);
  chip.lockBits = lockBits & 7;
  chip.ispFuse = ispFuse;
}

Board::Outputs Board::LatchedOutputs() const {
  return {impl_->OutData(), impl_->OutLow(), impl_->OutHigh(), impl_->OutCtrl(),
          impl_->BoardDrivesData()};
}

bool Board::VccIsOn() const { return impl_->VccOn(); }
bool Board::VppIsOn() const { return impl_->VppOn(); }

void Board::Reset() {
  uint16_t base = impl_->base;
  impl_ = std::make_unique<BoardImpl>();
  impl_->base = base;
  if (realtime_) SetRealtime(true);
}

Board& DefaultBoard() {
  static Board board;
  return board;
}

void InstallDefaultBoard() { SetSimulatedBoardBackend(&BoardPortOps(), &DefaultBoard()); }

namespace {
void OpsOpen(void* ctx, uint16_t base) { static_cast<Board*>(ctx)->SetPortBase(base); }
void OpsClose(void*) {}
void OpsWrite(void* ctx, uint16_t port, uint8_t value) { static_cast<Board*>(ctx)->Write(port, value); }
uint8_t OpsRead(void* ctx, uint16_t port) { return static_cast<Board*>(ctx)->Read(port); }
uint64_t OpsNow(void* ctx) { return static_cast<Board*>(ctx)->NowMicros(); }
const PortOps kBoardOps = {"simulated board", true, OpsOpen, OpsClose, OpsWrite, OpsRead, OpsNow};
}  // namespace

const PortOps& BoardPortOps() { return kBoardOps; }

void Board::SetPortBase(uint16_t base) { impl_->base = base; }

}  // namespace zantu::sim
