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
// The socket hears of every change of those lines (sim/chip.cpp).
// Every input or output instruction takes 1 µs of virtual time.
#include "sim/board.h"

#include <cstdlib>
#include <string_view>
#include <thread>

namespace zantu::sim {

namespace {

constexpr uint64_t kMicrosPerInstruction = 1;

constexpr uint8_t kD1Clock = ShiftChain::kD1Clock;
constexpr uint8_t kD2OutputOff = ShiftChain::kD2OutputOff;
constexpr uint8_t kD3Load = ShiftChain::kD3Load;
constexpr uint8_t kD7Latch = ShiftChain::kD7Latch;

}  // namespace

Board::Board() = default;

void Board::Write(uint16_t port, uint8_t value) {
  const uint64_t now = timeline_.now;
  if (port == base_ || port == base_ + 2) written_ = true;
  if (port == base_) {
    WriteDataPort(value);
  } else if (port == base_ + 2) {
    WriteControlPort(value);
  } else if (port == 0x43) {
    timer_.WriteControl(value, now);
  } else if (port == 0x42) {
    timer_.WriteCount(value, now);
  } else if (port == 0x61) {
    timer_.WriteGatePort(value, now);
  }
  timeline_.now += kMicrosPerInstruction;
  if (realtime_) Pace();
}

uint8_t Board::Read(uint16_t port) {
  const uint64_t now = timeline_.now;
  uint8_t value = 0xFF;
  if (port == base_) {
    value = lines_.portData;
  } else if (port == base_ + 1) {
    if (!boardPresent_)
      value = statusStuckHigh_ ? 0xFF : 0x7F;
    else
      value = (inReg_ & 0x80) ? 0x7F : 0xFF;  // BUSY comes back inverted
  } else if (port == base_ + 2) {
    value = lines_.portControl;
  } else if (port == 0x42) {
    value = timer_.ReadCount(now);
  } else if (port == 0x61) {
    value = timer_.ReadGatePort(now);
  }
  timeline_.now += kMicrosPerInstruction;
  if (realtime_) Pace();
  return value;
}

void Board::WriteDataPort(uint8_t value) {
  const uint8_t old = lines_.portData;
  lines_.portData = value;
  if (!boardPresent_) return;
  if (!(old & kD1Clock) && (value & kD1Clock)) {
    if (value & kD3Load) {
      inReg_ = socket_.DataLines();
      if (timeline_.watcher != nullptr) timeline_.watcher->DataLinesRead(inReg_, timeline_.now);
    } else {
      inReg_ = static_cast<uint8_t>(inReg_ << 1);
    }
    chain_.Clock(value);
  }
  if (!(old & kD7Latch) && (value & kD7Latch)) {
    Latch();
  } else if ((old ^ value) & kD2OutputOff) {
    socket_.BusChanged();
  }
}

void Board::WriteControlPort(uint8_t value) {
  const BoardLines before = lines_;
  const uint8_t old = before.portControl;
  if (boardPresent_) {
    for (uint8_t line : {kStrobeLine, kSelectLine})
      if ((old & line) && !(value & line)) socket_.LineFalls(line);
  }
  lines_.portControl = value;
  if (!boardPresent_) return;
  if (lines_.VppOn() != before.VppOn() || lines_.Vcc5V() != before.Vcc5V())
    socket_.SuppliesChanged(before);
  // An AT89S53-class chip starts driving its data lines in a read mode only
  // once Vpp comes on, so the bus is judged again at every Vpp switch.
  if (lines_.VppOn() != before.VppOn()) socket_.BusChanged();
  for (uint8_t line : {kStrobeLine, kSelectLine})
    if (!(old & line) && (value & line)) socket_.LineRose(line);
}

void Board::Latch() {
  const BoardLines before = lines_;
  chain_.LatchInto(lines_);
  if (lines_.VccOn() != before.VccOn() || lines_.Vpp1275() != before.Vpp1275())
    socket_.SuppliesChanged(before);
  socket_.Latched(before);
}

void Board::SetRealtime(bool on) {
  realtime_ = on;
  paceVirtualStart_ = timeline_.now;
  paceWallStart_ = std::chrono::steady_clock::now();
}

void Board::Pace() {
  using namespace std::chrono;
  // Checked every 64 accesses and slept in steps of at least 1 ms: the
  // virtual clock may run ahead by that much, never more.
  if ((timeline_.now & 63) != 0) return;
  const auto virtualElapsed = microseconds(timeline_.now - paceVirtualStart_);
  const auto wallElapsed = duration_cast<microseconds>(steady_clock::now() - paceWallStart_);
  if (virtualElapsed > wallElapsed + milliseconds(1)) {
    std::this_thread::sleep_for(virtualElapsed - wallElapsed);
  } else if (wallElapsed > virtualElapsed + milliseconds(100)) {
    // The process was put aside: carry on from here rather than race to catch up.
    SetRealtime(true);
  }
}

void Board::PortLetGo() {
  // Judged once something was written since the board was last let go (or
  // reset): a port opened and closed untouched leaves nothing of a run.
  const bool ranSince = written_;
  written_ = false;
  if (!boardPresent_ || !ranSince) return;
  // Nothing comes after the port is let go: the board keeps its lines as they are.
  if (lines_.VppOn()) timeline_.Violation("the port was let go with Vpp on: the run ends with Vpp on the chip");
  if (lines_.BoardDrivesData())
    timeline_.Violation("the port was let go while the board drives the data lines (D2 low): the run ends with "
                        "the data drivers on");
}

void Board::ClearViolations() {
  timeline_.violations.clear();
  timeline_.violationsDropped = 0;
}

void Board::KeepFirstViolations(size_t count) {
  if (count < timeline_.violations.size()) timeline_.violations.resize(count);
}

void Board::SetBoardPresent(bool present, bool statusHigh) {
  boardPresent_ = present;
  statusStuckHigh_ = statusHigh;
}

Board::Outputs Board::LatchedOutputs() const {
  return {lines_.data, lines_.addrLow, lines_.addrHigh, lines_.control, lines_.BoardDrivesData()};
}

void Board::Reset() {
  BoardWatcher* watcher = timeline_.watcher;
  timeline_ = Timeline{};
  timeline_.watcher = watcher;
  lines_ = BoardLines{};
  timer_ = Timer8254{};
  socket_ = ChipSocket(&lines_, &timeline_);
  boardPresent_ = true;
  statusStuckHigh_ = false;
  chain_ = ShiftChain{};
  inReg_ = 0xFF;
  written_ = false;
  if (realtime_) SetRealtime(true);
}

bool SimRealtimeRequested() {
  const char* value = std::getenv("ZANTU_SIM_REALTIME");
  return value != nullptr && std::string_view(value) == "1";
}

Board& DefaultBoard() {
  static Board board;
  return board;
}

void InstallDefaultBoard() { SetSimulatedBoardBackend(&BoardPortOps(), &DefaultBoard()); }

namespace {
void OpsOpen(void* ctx, uint16_t base) { static_cast<Board*>(ctx)->SetPortBase(base); }
void OpsClose(void* ctx) { static_cast<Board*>(ctx)->PortLetGo(); }
void OpsWrite(void* ctx, uint16_t port, uint8_t value) { static_cast<Board*>(ctx)->Write(port, value); }
uint8_t OpsRead(void* ctx, uint16_t port) { return static_cast<Board*>(ctx)->Read(port); }
uint64_t OpsNow(void* ctx) { return static_cast<Board*>(ctx)->NowMicros(); }
const PortOps kBoardOps = {"simulated board", true, OpsOpen, OpsClose, OpsWrite, OpsRead, OpsNow};
}  // namespace

const PortOps& BoardPortOps() { return kBoardOps; }

}  // namespace zantu::sim
