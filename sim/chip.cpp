// SPDX-License-Identifier: GPL-2.0-or-later
// The chip in the socket (the one a chip file named, else the selected
// DeviceType's) is looked up when Vcc comes on; a program pulse is judged
// when it ends, from the mode latched at that moment. A 20-pin chip sees its
// data lines reversed and counts its address up on each rising edge of
// high-address bit 0.
#include "sim/chip.h"

#include <algorithm>
#include <stdexcept>

#include "model/hex_number.h"
#include "model/program_buffer.h"

namespace zantu::sim {

namespace {

// JudgePulse refuses a program pulse that starts less than this long after Vpp last switched on,
// off or between levels.
constexpr uint64_t kVppSettleUs = 250000;  // the Vpp regulator needs a quarter second
// A data read or a program pulse within 100 ms of Vcc switching on, off or between 5 V and 6.5 V
// is reported.
constexpr uint64_t kVccSettleUs = 100000;

// Mirrors the byte, bit i to bit 7 - i: 0x01 becomes 0x80 and 0x03 becomes 0xC0. It is applied
// both ways for the 20-pin chips, whose data lines are wired reversed.
uint8_t Reverse(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

std::string Hex0x(unsigned value, int digits) { return "0x" + HexText(value, digits); }

// The AT89S53 class answers its code, lock and fuse reads only with Vpp on;
// its identification bytes come out without it, which is how a chip of
// unknown type can be named before anything raises Vpp.
bool NeedsVpp(const ModelRow& model, ChipOp op) {
  // Models without vppForEveryMode never need Vpp to answer a read.
  return model.vppForEveryMode && op != ChipOp::ReadSignature;
}

}  // namespace

// At most kMaxViolations entries are kept. The next call appends one note, which makes the size
// 1001, so the note is added once. Every later call only counts in violationsDropped, and the
// watcher is not told of dropped ones.
void Timeline::Violation(const std::string& reason) {
  if (violations.size() >= kMaxViolations) {
    ++violationsDropped;
    if (violations.size() == kMaxViolations) violations.push_back("further violations not listed");
    return;
  }
  // The stored text carries the time stamp; the watcher gets the bare reason and the time
  // separately.
  violations.push_back(std::to_string(now) + " µs: " + reason);
  if (watcher != nullptr) watcher->RuleBroken(reason, now);
}

// Every slot starts empty; ChipOf creates a chip the first time its type is touched.
ChipSocket::ChipSocket(const BoardLines* lines, Timeline* timeline)
    : lines_(lines), timeline_(timeline), chips_(kDeviceCount) {}

// A chip is created blank, every byte 0xFF and sized from DeviceTable, so even the const
// inspection calls below can bring one into being. A type at or beyond kDeviceCount throws.
Chip& ChipSocket::ChipOf(uint16_t deviceType) const {
  if (deviceType >= kDeviceCount) throw std::invalid_argument("no such device type");
  auto& slot = chips_[deviceType];
  if (!slot) {
    slot = std::make_unique<Chip>();
    slot->memory.assign(DeviceTable[deviceType].size, 0xFF);
  }
  return *slot;
}

// A chip file's inserted chip wins over the selected DeviceType; -1 means the socket holds no
// known type.
int ChipSocket::SocketDeviceType() const {
  if (insertedType_ >= 0) return insertedType_;
  return DeviceType < kDeviceCount ? DeviceType : -1;
}

// Unlike ChipOf this never creates a chip, so an untouched type gives nullptr.
const Chip* ChipSocket::FindChip(uint16_t deviceType) const {
  return deviceType < kDeviceCount ? chips_[deviceType].get() : nullptr;
}

// Names the latched location in violation texts: the internal counter for 20-pin chips, the
// decoded address otherwise. Whether the address exists is ignored here.
std::string ChipSocket::At() const {
  bool exists = false;
  return Model().pin20 ? " at counter " + Hex0x(LatchedAddress(exists), 4)
                       : " at address " + Hex0x(LatchedAddress(exists), 4);
}

// Uses socketType_ fixed at the last power-up, so changing the selection while Vcc is on does not
// swap the powered chip.
Chip* ChipSocket::SocketChip() {
  if (!chipPresent_ || !lines_->VccOn() || socketType_ < 0) return nullptr;
  return &ChipOf(static_cast<uint16_t>(socketType_));
}

// Only control bits 1 to 6 form the mode code; bit 0 (the Vpp level) and bit 7 (Vcc) are masked
// off.
ChipOp ChipSocket::DecodeMode() const {
  if (!lines_->VccOn() || socketType_ < 0) return ChipOp::None;
  const ModelRow& model = Model();
  uint8_t code = lines_->control & 0x7E;
  // A 40-pin chip is only in programming mode with bit 1 high; the 20-pin
  // chips take bits 1 to 4 and need bits 5 and 6 low.
  if (!model.pin20 && !(code & 0x02)) return ChipOp::None;
  // For example, a 20-pin chip with control 0x22 decodes to no mode, because bit 5 is set.
  if (model.pin20 && (code & 0x60)) return ChipOp::None;
  // The first entry in the model's table with an equal code gives the mode; an unlisted code is no
  // mode.
  for (const ModeCode& mode : model.modes)
    if (mode.code == code) return mode.op;
  return ChipOp::None;
}

// Needs socketType_ >= 0, which callers ensure through Vcc being on or SocketChip. A 20-pin chip
// always "exists" at its counter, which reads 0 before the chip is created.
uint32_t ChipSocket::LatchedAddress(bool& exists) const {
  uint32_t size = DeviceTable[socketType_].size;
  const Chip* chip = FindChip(static_cast<uint16_t>(socketType_));
  if (Model().pin20) {
    exists = true;
    return chip ? chip->counter : 0;
  }
  const uint32_t latchedHigh = lines_->addrHigh;
  // With a14OnHighBit7, latched bit 7 stands in for bit 6 and bit 6 is dropped: addrHigh 0x81
  // gives 0x41. Otherwise bit 7 is masked off.
  uint32_t high = Model().a14OnHighBit7 ? ((latchedHigh & 0x3Fu) | ((latchedHigh & 0x80u) >> 1))
                                        : (latchedHigh & 0x7Fu);
  uint32_t width = 1;
  while (width < size) width <<= 1;
  uint32_t address = (lines_->addrLow | (high << 8)) & (width - 1);
  exists = address < size;
  return address;
}

uint8_t ChipSocket::ChipSideData() const {
  // With the board's drivers off nothing drives the lines and they read high.
  if (!lines_->BoardDrivesData()) return 0xFF;  // pulled up
  return Model().pin20 ? Reverse(lines_->data) : lines_->data;
}

// `before` holds the lines as they were before the change. Settle comes first so that a cycle
// already finished by now completes rather than being reported as cut off.
void ChipSocket::SuppliesChanged(const BoardLines& before) {
  const bool vccWasOn = before.VccOn(), vppWasOn = before.VppOn();
  const bool vppWas1275 = before.Vpp1275(), vccWas5V = before.Vcc5V();
  Settle();
  bool vccOn = lines_->VccOn(), vppOn = lines_->VppOn();
  // A level change while the supply stays on also restarts its settle window.
  if (vccOn != vccWasOn || (vccOn && lines_->Vcc5V() != vccWas5V)) vccChangedAt_ = Now();
  if (vppOn != vppWasOn || (vppOn && lines_->Vpp1275() != vppWas1275)) vppChangedAt_ = Now();
  // The interrupted cycle is dropped without Apply, so its write never lands.
  if (pending_.active && (!vccOn || !vppOn)) {
    Violation(std::string(vccOn ? "Vpp" : "Vcc") + " switched off during the " +
              ChipOpName(pending_.op) + " cycle; it did not complete");
    pending_.active = false;
  }
  // PowerUp measures erase off-time from this moment.
  if (!vccOn && vccWasOn) vccOffAt_ = Now();
  // Every run ends with Vcc switched off by the reset; the board's data
  // drivers must be off by then, or they stay on into the unpowered chip.
  if (!vccOn && vccWasOn && lines_->BoardDrivesData() && chipPresent_)
    Violation("Vcc switched off while the board still drives the data lines (D2 low): the run ends with "
              "the data drivers on");
  // PowerUp looks up socketType_, so it must run before SocketChip below.
  if (vccOn && !vccWasOn) PowerUp();
  bool occupied = chipPresent_ && SocketDeviceType() >= 0;
  bool vppWithoutVcc = occupied && vppOn && !vccOn;
  // Reported only when one of the supplies has just changed, not on every later call.
  if (vppWithoutVcc && (vppOn != vppWasOn || vccOn != vccWasOn))
    Violation("Vpp on while Vcc is off");
  Chip* chip = SocketChip();
  // Only non-EPROM chips object to 12.75 V. The flag keeps one report per stretch of the condition
  // and clears when it ends.
  bool overvolt = chip && vppOn && lines_->Vpp1275() && !Model().eprom;
  if (overvolt && !overvoltReported_)
    Violation(std::string("12.75 V Vpp on a flash chip (") + DeviceTable[socketType_].name + ")");
  overvoltReported_ = overvolt;
  Check6V5();
}

// A self-timed erase pass counts once the chip has been off long enough
// after it; the memory is erased when the last pass counts.
void ChipSocket::PowerUp() {
  // The epoch change makes LineFalls discard any pulse that began before this power-up.
  ++vccEpoch_;
  socketType_ = SocketDeviceType();
  train_ = PulseTrain{};
  modePinReported_ = false;
  Chip* chip = SocketChip();
  if (!chip) return;
  chip->counter = 0;  // the 20-pin counter resets at power-up
  if (!chip->eraseAwaitingOff) return;
  chip->eraseAwaitingOff = false;
  // The message truncates to whole milliseconds: 1999 µs off reads as 1 ms.
  const uint64_t off = Now() - vccOffAt_;
  if (off < Row().eraseOffUs) {
    Violation("Vcc back on " + std::to_string(off / 1000) + " ms after a chip erase pass; the " +
              DeviceTable[socketType_].name + " needs " + std::to_string(Row().eraseOffUs / 1000) +
              " ms off to finish it (pass not counted)");
    return;
  }
  // With erasePasses 2, the first counted pass leaves the count at 1; the second resets it to 0
  // and erases.
  if (++chip->erasePassesDone < Model().erasePasses) return;
  chip->erasePassesDone = 0;
  Apply(*chip, ChipOp::Erase, 0, 0);
}

// Only the chips that erase and write lock bits at 6.5 V take it, and only
// in those modes (or with no mode latched yet).
void ChipSocket::Check6V5() {
  // An empty reason means nothing is wrong, and clearing sixVoltReported_ lets the next occurrence
  // be reported again.
  std::string why;
  if (SocketChip() && !lines_->Vcc5V()) {
    const char* name = DeviceTable[socketType_].name;
    ChipOp op = DecodeMode();
    // A 5 V-only chip objects to 6.5 V in any mode; a 6.5 V-capable one only outside erase, the
    // lock modes and no mode.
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
bool ChipSocket::ModePinsMissing(ChipOp op) {
  // True tells the caller to abandon the read or pulse. The reason is reported once per power-up,
  // since PowerUp clears modePinReported_.
  std::string why;
  const char* name = DeviceTable[socketType_].name;
  bool addressed = op == ChipOp::ReadCode || op == ChipOp::WriteCode || op == ChipOp::ReadSignature;
  uint8_t lines = Model().signatureHighLines;
  // Every bit of signatureHighLines must be high. If the model lists none, the test always passes.
  if (op == ChipOp::ReadSignature && (lines_->addrHigh & lines) != lines)
    why = std::string(name) + " signature read with high address " + Hex0x(lines_->addrHigh, 2) +
          "; it identifies itself only with high-address lines " + Hex0x(lines, 2) + " high";
  else if (addressed && Row().highBit4ModePin && !(lines_->addrHigh & 0x10))
    why = std::string(name) + " in " + ChipOpName(op) +
          " mode with high-address bit 4 low; it takes that line as a mode pin";
  if (why.empty()) return false;
  if (!modePinReported_) Violation(why + " and answers wrongly");
  modePinReported_ = true;
  return true;
}

// A conflict arises when the board drives the data lines while the chip either answers a read
// (with Vpp where its model needs it) or, powered with no mode latched, runs its program. Each
// onset is reported once.
void ChipSocket::CheckBus() {
  bool boardDrives = lines_->BoardDrivesData();
  Chip* chip = SocketChip();
  ChipOp op = DecodeMode();
  bool chipDrives = chip && IsReadOp(op) && (!NeedsVpp(Model(), op) || lines_->VppOn());
  // Outside its programming modes a powered chip runs its program, and its
  // port pins, the data lines among them, are its own outputs.
  bool chipRuns = chip && op == ChipOp::None;
  bool conflict = boardDrives && (chipDrives || chipRuns);
  if (conflict && !conflictReported_)
    Violation(std::string("the board drives the data lines while the chip drives them (") +
              (chipDrives ? std::string(ChipOpName(op))
                          : "mode code " + Hex0x(lines_->control & 0x7E, 2) + " is none of the " +
                                DeviceTable[socketType_].name + "'s programming modes, so it runs its program") +
              ")");
  conflictReported_ = conflict;

  bool backPower = false;
  // With Vcc off socketType_ may be stale, so the current SocketDeviceType is used.
  if (!lines_->VccOn() && chipPresent_ && SocketDeviceType() >= 0) {
    bool pin20 = ModelOf(ChipRows[SocketDeviceType()].model).pin20;
    bool dataHigh = boardDrives && lines_->data != 0;
    // A 20-pin chip counts only high-address bit 0 and control bits 1 to 4; a 40-pin chip counts
    // any address bit and control bits 1 to 6. Control bit 7, set while Vcc is off, never counts.
    bool linesHigh = pin20 ? ((lines_->addrHigh & 1) || (lines_->control & 0x1E))
                           : (lines_->addrLow || lines_->addrHigh || (lines_->control & 0x7E));
    backPower = dataHigh || linesHigh;
  }
  if (backPower && !backPowerReported_)
    Violation("signal lines driven high into the chip with Vcc off");
  backPowerReported_ = backPower;
}

// Gives the byte the board reads. Each check below that fails returns the board's own lines,
// except a read with Vcc off, which reads 0x00.
uint8_t ChipSocket::DataLines() {
  uint8_t lines = lines_->BoardDrivesData() ? lines_->data : 0xFF;  // the lines have pull-ups
  if (!chipPresent_ || SocketDeviceType() < 0) return lines;
  if (!lines_->VccOn()) {
    Violation("data read with Vcc off");
    return 0x00;  // an unpowered chip clamps its pins low
  }
  Chip* chip = SocketChip();
  if (!chip) return lines;
  // A cycle whose time has passed is applied before the value is looked up.
  Settle();
  ChipOp op = DecodeMode();
  if (!IsReadOp(op)) {
    Violation("data read while the chip drives no data (mode code " +
              Hex0x(lines_->control & 0x7E, 2) + ")");
    return lines;
  }
  if (NeedsVpp(Model(), op) && !lines_->VppOn()) {
    Violation(std::string("data read without Vpp; the ") + DeviceTable[socketType_].name +
              " answers only with Vpp on");
    return lines;
  }
  // A read during a cycle or before Vcc settled is reported but still answered.
  if (pending_.active) Violation(std::string("data read during the ") +
                                 ChipOpName(pending_.op) + " cycle");
  if (Now() - vccChangedAt_ < kVccSettleUs) Violation("data read before Vcc settled");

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
        // Masked bits come from stuckValue: memory 0xFF, mask 0x01 and value 0x00 read 0xFE.
        if (!chip->stuckMask.empty())
          value = static_cast<uint8_t>((value & ~chip->stuckMask[address]) |
                                       (chip->stuckValue[address] & chip->stuckMask[address]));
      }
      break;
    case ChipOp::ReadSignature: {
      // If two table entries match, the later one wins; an address with no entry reads 0xFF.
      uint32_t masked = address & ModelOf(row.model).signatureAddressMask;
      for (int i = 0; i < row.signatureCount; ++i)
        if (row.signatureAddress[i] == masked) value = row.signature[i];
      break;
    }
    case ChipOp::ReadLockBits:
      if (row.model == ChipModel::S53) {  // bits 2, 1, 0 = LB1, LB2, LB3; 0 = programmed
        // lockBits 0x03 (LB1 and LB2) gives 0xFF & ~0x04 & ~0x02 = 0xF9.
        value = static_cast<uint8_t>(0xFF & ~((chip->lockBits & 1) << 2) &
                                     ~(chip->lockBits & 2) & ~((chip->lockBits & 4) >> 2));
      } else {  // bits 2, 3, 4 = LB1, LB2, LB3; 1 = programmed
        // lockBits 0x05 gives 0xE3 | 0x14 = 0xF7.
        value = static_cast<uint8_t>(0xE3 | ((chip->lockBits & 7) << 2));
      }
      break;
    case ChipOp::ReadIspFuse:
      // An enabled fuse reads with bit 0 low.
      value = chip->ispFuse ? 0xFE : 0xFF;
      break;
    default:
      break;
  }
  // Reversed back so the board sees the chip's bit order on its reversed wiring.
  if (Model().pin20) value = Reverse(value);
  return static_cast<uint8_t>(lines & value);  // where both drive, low wins
}

// Records when the line rose, the power-up it rose in and whether Vcc was on, all for LineFalls to
// judge.
void ChipSocket::LineRose(uint8_t line) {
  (line == kStrobeLine ? strobe_ : select_) = LinePulse{Now(), vccEpoch_, lines_->VccOn()};
}

// A pulse is judged at its falling edge. A pulse that begins and ends unpowered is reported only
// when a known chip is present.
void ChipSocket::LineFalls(uint8_t line) {
  const LinePulse& pulse = line == kStrobeLine ? strobe_ : select_;
  if (!lines_->VccOn()) {
    if (!pulse.vccOn && chipPresent_ && SocketDeviceType() >= 0)
      Violation("program pulse with Vcc off");
    return;
  }
  // A pulse spanning a power cycle, or one that started unpowered, is ignored without a report.
  if (pulse.epoch != vccEpoch_ || !pulse.vccOn) return;  // began before this power-up
  Chip* chip = SocketChip();
  if (!chip) return;
  Settle();
  const uint8_t wired = Model().progLines;
  // progLines is the model's mask of the lines wired as its program pin.
  if (!(wired & line)) {
    Violation(std::string(line == kStrobeLine ? "STROBE" : "SELECT IN") + " pulse; the " +
              DeviceTable[socketType_].name + " takes its program pulse on " +
              (wired & kStrobeLine ? "STROBE" : "SELECT IN") + " only (ignored)");
    return;
  }
  JudgePulse(*chip, pulse.start, Now() - pulse.start);
}

// The checks run in order and the first failure reports and drops the pulse. The mode is the one
// latched at the pulse's end.
void ChipSocket::JudgePulse(Chip& chip, uint64_t start, uint64_t length) {
  ChipOp op = DecodeMode();

  const ModelRow& model = Model();
  const char* name = DeviceTable[socketType_].name;
  if (!IsWriteOp(op)) {
    Violation("program pulse outside a write mode (mode code " +
              Hex0x(lines_->control & 0x7E, 2) + ")");
    return;
  }
  std::string what = std::string(ChipOpName(op)) + (op == ChipOp::WriteCode ? At() : "");
  if (pending_.active) {
    Violation("program pulse during the " + std::string(ChipOpName(pending_.op)) +
              " cycle (" + what + "); ignored");
    return;
  }
  // Vpp must have stayed unswitched since the pulse began.
  if (!lines_->VppOn() || vppChangedAt_ > start) {
    Violation("program pulse without Vpp (" + what + ")");
    return;
  }
  // Vpp switched at 1000 µs and a pulse starting at 200000 µs is 199000 µs in, under 250000, so it
  // is refused.
  if (start - vppChangedAt_ < kVppSettleUs) {
    Violation("program pulse before Vpp settled, " + std::to_string(start - vppChangedAt_) +
              " µs after switching (" + what + ")");
    return;
  }
  if (start - vccChangedAt_ < kVccSettleUs) {
    Violation("program pulse before Vcc settled (" + what + ")");
    return;
  }
  if (model.eprom && !lines_->Vpp1275()) {
    Violation("EPROM program pulse at 12.0 V; it needs 12.75 V (" + what + ")");
    return;
  }
  if (model.takes6V5 && (op == ChipOp::Erase || IsLockOp(op)) && lines_->Vcc5V()) {
    Violation(what + " at Vcc 5 V; the " + name +
              (op == ChipOp::Erase ? " erases" : " writes lock bits") + " only at 6.5 V (ignored)");
    return;
  }
  // Erase and the ISP fuse use the long erase window, code bytes the byte window, and lock modes
  // the lock window.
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
  // A self-timed erase becomes a pending cycle; without a cycle time the memory is erased at once.
  if (op == ChipOp::Erase) {
    if (model.eraseCycleUs)
      pending_ = Pending{true, op, 0, 0, Now() + model.eraseCycleUs};
    else
      Apply(chip, op, 0, 0);
    return;
  }
  // A write in the middle of a multi-pass erase abandons the erase, but the write itself still
  // proceeds.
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
  // Only these modes sample the data lines; the other modes apply 0xFF.
  if (op == ChipOp::WriteCode || op == ChipOp::WriteLockByte || op == ChipOp::WriteIspFuse) {
    if (!lines_->BoardDrivesData())
      Violation("program pulse with the data lines not driven (" + what + ")");
    data = ChipSideData();
  }
  if (op == ChipOp::WriteCode && !exists) {
    Violation("program pulse beyond the chip's memory (" + what + ")");
    return;
  }
  unsigned needed = op == ChipOp::WriteCode ? model.pulsesPerByte : model.pulsesPerLock;
  if (needed > 1) {
    // Only consecutive identical pulses (same mode, address and data) add up. A different pulse
    // restarts the count at 1, and pulses past the needed count do not apply the byte again.
    if (train_.op == op && train_.address == address && train_.data == data)
      ++train_.count;
    else
      train_ = PulseTrain{op, address, data, 1};
    if (train_.count == needed) Apply(chip, op, address, data);
    return;
  }
  // A pulse held longer than the write cycle has done the write by its end.
  const uint32_t cycle = op == ChipOp::WriteCode ? model.writeCycleUs : model.lockCycleUs;
  // With a 1000 µs cycle, a 100 µs pulse finishes 1000 µs after its falling edge; any read or
  // pulse before then sees the cycle still running.
  if (cycle && length < cycle)
    pending_ = Pending{true, op, address, data, Now() + cycle};
  else
    Apply(chip, op, address, data);
}

// Called lazily before every read, pulse, supply change and counter step. It finishes the pending
// cycle once virtual time reaches doneAt.
void ChipSocket::Settle() {
  if (!pending_.active || Now() < pending_.doneAt) return;
  pending_.active = false;
  Chip* chip = SocketChip();
  if (!chip) return;
  // A pass of a multi-pass erase only marks the chip; PowerUp counts it after enough off-time.
  if (pending_.op == ChipOp::Erase && Model().erasePasses > 1)
    chip->eraseAwaitingOff = true;
  else
    Apply(*chip, pending_.op, pending_.address, pending_.data);
}

// Erase clears the lock bits but leaves the ISP fuse unchanged.
void ChipSocket::Apply(Chip& chip, ChipOp op, uint32_t address, uint8_t data) {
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
      // Lock byte bits 7, 6 and 5 are active low for LB1, LB2 and LB3.
      if (!(data & 0x80)) chip.lockBits |= 1;
      if (!(data & 0x40)) chip.lockBits |= 2;
      if (!(data & 0x20)) chip.lockBits |= 4;
      break;
    // Data bit 0 low enables serial programming.
    case ChipOp::WriteIspFuse: chip.ispFuse = !(data & 1); break;
    default: break;
  }
}

void ChipSocket::Latched(const BoardLines& before) {
  Chip* chip = SocketChip();
  // The counter steps only on a 0-to-1 change of high-address bit 0 between two latches, and only
  // if Vcc was already on. It wraps at the size: 2047 becomes 0 for a 2048-byte chip.
  if (chip && before.VccOn() && Model().pin20 && !(before.addrHigh & 1) && (lines_->addrHigh & 1)) {
    Settle();
    chip->counter = (chip->counter + 1) % DeviceTable[socketType_].size;
  }
  // A new latch can change the mode and the lines, so the 6.5 V and bus checks are rerun.
  Check6V5();
  CheckBus();
}

// Reruns only the contention and back-powering checks.
void ChipSocket::BusChanged() { CheckBus(); }

// The chip is blanked first, so a short image leaves the rest 0xFF and a long one is cut to the
// chip's size. Lock bits and faults are untouched.
void ChipSocket::SetChipImage(uint16_t deviceType, const std::vector<uint8_t>& bytes) {
  Chip& chip = ChipOf(deviceType);
  std::fill(chip.memory.begin(), chip.memory.end(), 0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), chip.memory.size()), chip.memory.begin());
}

void ChipSocket::SetStuckBits(uint16_t deviceType, uint16_t address, uint8_t mask, uint8_t value) {
  Chip& chip = ChipOf(deviceType);
  if (address >= chip.memory.size()) throw std::invalid_argument("address beyond the chip");
  // Fault tables are allocated at full size on first use; a mask of 0 leaves a byte unaffected.
  if (chip.stuckMask.empty()) {
    chip.stuckMask.assign(chip.memory.size(), 0);
    chip.stuckValue.assign(chip.memory.size(), 0);
  }
  chip.stuckMask[address] = mask;
  chip.stuckValue[address] = value;
}

void ChipSocket::InsertChip(int deviceType) {
  // Any out-of-range type, -1 included, removes the inserted chip, and the selected DeviceType
  // applies again.
  insertedType_ = deviceType >= 0 && deviceType < kDeviceCount ? deviceType : -1;
}

void ChipSocket::InsertBlankChip(uint16_t deviceType) {
  Chip& chip = ChipOf(deviceType);
  // Resets every piece of chip state: lock bits, the ISP fuse to enabled, stuck bits, the counter
  // and erase progress.
  chip = Chip{};
  chip.memory.assign(DeviceTable[deviceType].size, 0xFF);
  InsertChip(deviceType);
  chipPresent_ = true;
}

// An absent chip makes SocketChip return null, and the occupancy checks stay quiet.
void ChipSocket::SetChipPresent(bool present) { chipPresent_ = present; }

std::vector<uint8_t> ChipSocket::ChipMemory(uint16_t deviceType) const {
  // ChipOf creates a blank chip if none exists yet, so inspection never fails on an untouched
  // type.
  return ChipOf(deviceType).memory;
}

uint8_t ChipSocket::ChipLockBits(uint16_t deviceType) const { return ChipOf(deviceType).lockBits; }

bool ChipSocket::ChipIspFuse(uint16_t deviceType) const { return ChipOf(deviceType).ispFuse; }

void ChipSocket::SetChipLockBits(uint16_t deviceType, uint8_t lockBits, bool ispFuse) {
  Chip& chip = ChipOf(deviceType);
  // Only the three lock bits are kept.
  chip.lockBits = lockBits & 7;
  chip.ispFuse = ispFuse;
}

}  // namespace zantu::sim
