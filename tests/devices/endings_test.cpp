// SPDX-License-Identifier: GPL-2.0-or-later
// Every ending of a program run leaves the board as a finished run leaves it:
// the same last latch (Vcc off, mode lines idle, data drivers off) and the
// same control value (Vpp off). A run cut short (a stop, a port that fails)
// also keeps a finished sequence's way down: Vpp off and settled before the
// mode lines move, and the data drivers off by then.
//
// One device of each family, cut at each stage of the program run (erase,
// write, verify, lock bits), on the simulated board reached directly and
// through the ppdev backend in front of a fake device node.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "devices/at89s53.h"
#include "devices/dispatchers.h"
#include "devices/display.h"
#include "devices/eprom.h"
#include "devices/flash40.h"
#include "devices/pin20.h"
#include "devices/rows.h"
#include "devices/steps.h"
#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/registers.h"
#include "hw/stop.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"
#include "tests/devices/fake_kernel_ports.h"
#include "tests/devices/fake_parport.h"

namespace zantu {
namespace {

constexpr const char* kFamilies[] = {"AT89C2051", "AT89C52", "AT89S53", "D87C51", "AT89C51RC"};

// VppOff's 150 ms, counted in timer ticks as every delay is.
constexpr uint64_t kVppSettleUs = static_cast<uint64_t>(150 * kTicksPerMs * 1e6 / kTimerHz);

enum class Stage { Erase, Write, Verify, LockBits };
enum class Cut { None, Stop, PortFails };

const char* StageName(Stage stage) {
  constexpr const char* kNames[] = {"erase", "write", "verify", "lock bits"};
  return kNames[static_cast<int>(stage)];
}

// The board's state a run leaves: its last latch and its control register.
struct End {
  uint8_t data, addrLow, addrHigh, control;
  bool driving;
  uint8_t portControl;
  bool operator==(const End&) const = default;
};
std::ostream& operator<<(std::ostream& out, const End& e) {
  return out << std::hex << "latch d=" << int(e.data) << " lo=" << int(e.addrLow) << " hi=" << int(e.addrHigh)
             << " c=" << int(e.control) << (e.driving ? " driving" : "") << ", control " << int(e.portControl);
}

// Watches a program run's port writes; at the chosen stage it asks for a
// stop or has the next printer-port write fail, and from then on it notes
// a latch that idles the mode lines out of order.
class Watcher : public ProgressDisplay {
 public:
  Watcher(sim::Board& board, Stage stage, Cut cut) : board_(board), stage_(stage), cut_(cut) {
    AddPortObserver(Observe, this, true);
    SetProgressDisplay(this);
  }
  ~Watcher() override {
    RemovePortObserver(Observe, this);
    SetProgressDisplay(nullptr);
  }

  void UpdateAdresDisp(uint16_t) override {}
  void UpdateCmdDisp(const std::string& text) override {
    if (text != kVerifyingText) return;
    verifying_ = true;
    if (stage_ == Stage::Verify) Trigger();
  }

  // The backend in front of the board consults this before each write;
  // true once: the write fails.
  bool TakeFailure(uint16_t port) {
    if (!failNext_ || static_cast<uint16_t>(port - PortBase) > 2) return false;
    failNext_ = false;
    failed_ = true;
    unsafeAtFailure_ = board_.VppIsOn() || board_.LatchedOutputs().drivingData;
    return true;
  }
  // Through an observer instead: the write reached the board, then the
  // port layer throws (the ppdev fake has no failing call of its own).
  void ThrowFromObserver() { throwFromObserver_ = true; }

  bool triggered() const { return triggered_; }
  bool failed() const { return failed_; }
  bool unsafeAtFailure() const { return unsafeAtFailure_; }
  const std::vector<std::string>& orderFaults() const { return orderFaults_; }
  uint8_t lastControl() const { return lastControl_; }

 private:
  static void Observe(void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
    if (isWrite) static_cast<Watcher*>(ctx)->Written(static_cast<uint16_t>(port - PortBase), value, micros);
  }

  void Written(uint16_t offset, uint8_t value, uint64_t micros) {
    if (offset == 2) {
      lastControl_ = value;
      const bool vppOn = !(value & kVppOff);
      if (!vppOn && vppOn_) vppOffAt_ = micros;
      if (vppOn && !vppOn_ && (stage_ == Stage::Erase || (stage_ == Stage::LockBits && verifying_))) Trigger();
      vppOn_ = vppOn;
    } else if (offset == 0) {
      const sim::Board::Outputs out = board_.LatchedOutputs();
      const uint8_t mode = out.control & 0x7E;
      // The way down is the one place a run cut short moves the mode lines
      // to idle; before it, the run goes on to its next safe point.
      if (triggered_ && mode != mode_ && mode == 0) {
        const std::string at = "mode " + std::to_string(mode_) + " -> " + std::to_string(mode);
        if (vppOn_) orderFaults_.push_back(at + " with Vpp on");
        else if (micros - vppOffAt_ < kVppSettleUs)
          orderFaults_.push_back(at + " " + std::to_string(micros - vppOffAt_) + " µs after Vpp went off");
        if (out.drivingData) orderFaults_.push_back(at + " with the data drivers on");
      }
      mode_ = mode;
      if (out.drivingData && stage_ == Stage::Write && !triggered_) Trigger();
    }
    if (throwFromObserver_ && triggered_ && !failed_) {
      failed_ = true;
      unsafeAtFailure_ = board_.VppIsOn() || board_.LatchedOutputs().drivingData;
      throw PortError("the port failed");
    }
  }

  void Trigger() {
    if (triggered_ || cut_ == Cut::None) return;
    triggered_ = true;
    if (cut_ == Cut::Stop) RequestStop();
    if (cut_ == Cut::PortFails && !throwFromObserver_) failNext_ = true;
  }

  sim::Board& board_;
  Stage stage_;
  Cut cut_;
  bool verifying_ = false;
  bool triggered_ = false;
  bool failNext_ = false;
  bool throwFromObserver_ = false;
  bool failed_ = false;
  bool unsafeAtFailure_ = false;
  bool vppOn_ = false;
  uint64_t vppOffAt_ = 0;
  uint8_t mode_ = 0;
  uint8_t lastControl_ = 0;
  std::vector<std::string> orderFaults_;
};

// The simulated board as a backend whose writes fail when the watcher says
// so: the port layer lets it go, and the way down opens it again.
struct FailingBoardPort {
  sim::Board* board = nullptr;
  Watcher* watcher = nullptr;
  PortOps ops = sim::BoardPortOps();
  FailingBoardPort() {
    ops.write = [](void* ctx, uint16_t port, uint8_t value) {
      auto& self = *static_cast<FailingBoardPort*>(ctx);
      if (self.watcher != nullptr && self.watcher->TakeFailure(port)) throw PortError("the port failed");
      self.board->Write(port, value);
    };
    ops.open = [](void* ctx, uint16_t base) { static_cast<FailingBoardPort*>(ctx)->board->SetPortBase(base); };
    ops.close = [](void* ctx) { static_cast<FailingBoardPort*>(ctx)->board->PortLetGo(); };
    ops.read = [](void* ctx, uint16_t port) { return static_cast<FailingBoardPort*>(ctx)->board->Read(port); };
    ops.nowMicros = [](void* ctx) { return static_cast<FailingBoardPort*>(ctx)->board->NowMicros(); };
  }
};

// A small image. DeviceSize is cut to 2 KB to keep the runs short; that is
// all of the AT89C2051, whose address counter must wrap round to 0 between
// the write and the verify pass.
void LoadImage() {
  DeviceSize = std::min<uint32_t>(DeviceSize, 0x800);
  ProgramBuffer.fill(kErasedCell);
  for (uint16_t a = 0; a < 0x40; ++a) ProgramBuffer[a] = static_cast<uint8_t>(0x30 + a * 7);
  LockBitSelection = kLockBit1;
}

End EndOf(const sim::Board& board, uint8_t lastControl) {
  const sim::Board::Outputs out = board.LatchedOutputs();
  return {out.data, out.addrLow, out.addrHigh, out.control, out.drivingData, lastControl};
}

// One program run from a reset board (a Watcher cuts it): its report, or
// what cut it.
std::string RunProgram() {
  ClearStopRequest();
  LoadImage();
  try {
    DoProgram();
  } catch (const OperationStopped&) {
    ClearStopRequest();
    return "stopped";
  } catch (const PortError&) {
    return "port failed";
  }
  return ResultMessage;
}

// Violations besides the one a port let go while Vpp or the drivers were on
// owes to the failure itself (the board keeps its lines until the port is
// opened again).
std::vector<std::string> OtherViolations(const sim::Board& board, size_t* letGo) {
  std::vector<std::string> other;
  *letGo = 0;
  for (const std::string& v : board.Violations()) {
    if (v.find("the port was let go") != std::string::npos)
      ++*letGo;
    else
      other.push_back(v);
  }
  return other;
}

class SimEndings : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    port_.board = &board_;
    OverridePortBackend(&port_.ops, &port_);
  }
  void TearDown() override {
    OverridePortBackend(nullptr, nullptr);
    ClearStopRequest();
  }
  // A fresh board and core with the family's device selected and reset.
  void Fresh() {
    board_.Reset();
    board_.ClearViolations();
    StartClean();
    SelectDevice(static_cast<uint16_t>(FindDeviceType(GetParam())));
    ResetProgrammer();
  }

  sim::Board board_;
  FailingBoardPort port_;
};

INSTANTIATE_TEST_SUITE_P(OnePerFamily, SimEndings, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

TEST_P(SimEndings, EveryEndingLeavesTheBoardAsAFinishedRunDoes) {
  Fresh();
  End finished{};
  {
    Watcher watcher(board_, Stage::Erase, Cut::None);
    ASSERT_EQ(RunProgram(), kResultOk) << ::testing::PrintToString(board_.Violations());
    finished = EndOf(board_, watcher.lastControl());
    EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
  }
  EXPECT_FALSE(finished.driving);
  EXPECT_TRUE(finished.portControl & kVppOff);
  EXPECT_TRUE(finished.control & 0x80) << "Vcc off";
  EXPECT_EQ(finished.control & 0x7E, 0) << "mode lines idle";

  for (Cut cut : {Cut::Stop, Cut::PortFails}) {
    for (Stage stage : {Stage::Erase, Stage::Write, Stage::Verify, Stage::LockBits}) {
      SCOPED_TRACE(std::string(cut == Cut::Stop ? "stop" : "port fails") + " at " + StageName(stage));
      Fresh();
      Watcher watcher(board_, stage, cut);
      port_.watcher = &watcher;
      const std::string result = RunProgram();
      port_.watcher = nullptr;
      ASSERT_TRUE(watcher.triggered());
      EXPECT_EQ(result, cut == Cut::Stop ? "stopped" : "port failed");
      EXPECT_EQ(EndOf(board_, watcher.lastControl()), finished);
      EXPECT_EQ(watcher.orderFaults(), std::vector<std::string>{});
      size_t letGo = 0;
      const std::vector<std::string> other = OtherViolations(board_, &letGo);
      EXPECT_EQ(other, std::vector<std::string>{});
      if (cut == Cut::PortFails) {
        ASSERT_TRUE(watcher.failed());
        EXPECT_EQ(letGo > 0, watcher.unsafeAtFailure());
      } else {
        EXPECT_EQ(letGo, 0u);
      }
    }
  }

  // A verify that fails: a bit of a programmed byte stuck at 1.
  SCOPED_TRACE("failed verify");
  Fresh();
  board_.Socket().SetStuckBits(DeviceType, 0x21, 0x80, 0x80);
  Watcher watcher(board_, Stage::Verify, Cut::None);
  EXPECT_EQ(RunProgram().rfind("Program Verify Error @ Address  0021", 0), 0u) << ResultMessage;
  EXPECT_EQ(EndOf(board_, watcher.lastControl()), finished);
  EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
}

// The guard as it was, a plain reset on the way out of a stopped program
// sequence: the simulated board must call that ending a broken rule on every
// family, or the table above proves nothing.
TEST_P(SimEndings, TheBoardFlagsAResetWithTheDataDriversOn) {
  Fresh();
  Watcher watcher(board_, Stage::Write, Cut::Stop);
  LoadImage();
  PrepareBoard();
  EXPECT_THROW(std::visit([](const auto* row) { ProgramSequence(*row); }, SlotTable[SelectedSlot()]),
               OperationStopped);
  ClearStopRequest();
  ResetProgrammer();
  ASSERT_TRUE(watcher.triggered());
  EXPECT_TRUE(EndOf(board_, watcher.lastControl()).driving);
  bool flagged = false;
  for (const std::string& v : board_.Violations())
    flagged = flagged || v.find("the board drives the data lines while the chip drives them") != std::string::npos;
  EXPECT_TRUE(flagged) << ::testing::PrintToString(board_.Violations());
  const std::string last = board_.Violations().empty() ? "" : board_.Violations().back();
  EXPECT_NE(last.find("Vcc switched off while the board still drives the data lines"), std::string::npos) << last;
  board_.ClearViolations();
  ReleasePort();
  ASSERT_EQ(board_.Violations().size(), 1u);
  EXPECT_NE(board_.Violations()[0].find("the port was let go while the board drives the data lines"),
            std::string::npos);
}

// The same endings through the ppdev backend, whose waits run on the wall
// clock: a stop where the data drivers are on (write) and where Vpp is on
// with a lock mode latched, and a port that fails while writing.
class PpdevEndings : public ::testing::TestWithParam<const char*> {
 protected:
  ~PpdevEndings() override { ClearStopRequest(); }

  // One run on a fresh board behind a fresh fake node; its ending.
  End Run(Stage stage, Cut cut, std::string* result) {
    StartClean();
    SelectDevice(static_cast<uint16_t>(FindDeviceType(GetParam())));
    sim::Board board;
    FakeParport fake(board, kernel_.Node(), kLpt1Base);
    PortBase = kLpt1Base;
    TimerInit();
    ResetProgrammer();
    board.ClearViolations();  // what the claim put on the lines is not this run's ending
    Watcher watcher(board, stage, cut);
    if (cut == Cut::PortFails) watcher.ThrowFromObserver();
    *result = RunProgram();
    EXPECT_EQ(watcher.triggered(), cut != Cut::None);
    EXPECT_EQ(watcher.orderFaults(), std::vector<std::string>{});
    EXPECT_TRUE(board.Violations().empty()) << board.Violations().front();
    End end = EndOf(board, fake.ControlWrites().back().value);
    TimerRestore();
    return end;
  }

  FakeKernelPorts kernel_;
};

INSTANTIATE_TEST_SUITE_P(OnePerFamily, PpdevEndings, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

TEST_P(PpdevEndings, AStopOrAFailingPortEndsAsAFinishedRun) {
  std::string result;
  const End finished = Run(Stage::Erase, Cut::None, &result);
  ASSERT_EQ(result, kResultOk);
  EXPECT_FALSE(finished.driving);
  EXPECT_TRUE(finished.portControl & kVppOff);
  struct Case {
    Stage stage;
    Cut cut;
    const char* result;
  };
  for (const Case& c : {Case{Stage::Write, Cut::Stop, "stopped"}, Case{Stage::LockBits, Cut::Stop, "stopped"},
                        Case{Stage::Write, Cut::PortFails, "port failed"}}) {
    SCOPED_TRACE(StageName(c.stage));
    EXPECT_EQ(Run(c.stage, c.cut, &result), finished);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
}  // namespace zantu
