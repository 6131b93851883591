// SPDX-License-Identifier: GPL-2.0-or-later
// The ppdev backend end to end: a kernel parport at LPT1's base, its device
// node played by a fake ppdev device in front of a simulated board, and one
// device of each family taken through program, verify, read, signature and
// lock bits. Everything must come out as on the simulated board reached
// directly, and Vpp must not come on before the first reset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"
#include "tests/devices/fake_kernel_ports.h"
#include "tests/devices/fake_parport.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

// What one run of the five operations leaves behind.
struct Results {
  std::vector<std::string> reports;  // ResultMessage after each operation
  std::vector<uint16_t> read;        // the buffer after the read
  std::vector<uint8_t> chip;
  uint8_t lockBits = 0;
  bool ispFuse = false;
  bool operator==(const Results&) const = default;
};

// A few bytes at both ends of the device, the rest erased.
void LoadImage() {
  ProgramBuffer.fill(kErasedCell);
  for (uint16_t a = 0; a < 48; ++a) ProgramBuffer[a] = static_cast<uint8_t>(0x30 + a * 5);
  for (uint16_t a = DeviceSize - 16; a < DeviceSize; ++a) ProgramBuffer[a] = static_cast<uint8_t>(a);
}

// The front end's part: the port taken, the board reset, then the operations.
Results RunOperations(const sim::Board& board, uint16_t type, uint16_t lockBits) {
  Results results;
  TimerInit();
  ResetProgrammer();
  LoadImage();
  DoProgram();
  results.reports.push_back(ResultMessage);
  DoVerify();
  results.reports.push_back(ResultMessage);
  ProgramBuffer.fill(kErasedCell);
  DoRead();
  results.read.assign(ProgramBuffer.begin(), ProgramBuffer.begin() + DeviceSize);
  DoSignature();
  results.reports.push_back(ResultMessage);
  LockBitSelection = lockBits;
  DoLockBits();
  TimerRestore();
  results.chip = board.Socket().ChipMemory(type);
  results.lockBits = board.Socket().ChipLockBits(type);
  results.ispFuse = board.Socket().ChipIspFuse(type);
  return results;
}

class PpdevEndToEnd : public ::testing::Test {
 protected:
  std::string Node() const { return kernel_.Node(); }

  FakeKernelPorts kernel_;
  const fs::path dir_ = kernel_.dir;
};

// One device of each family, with lock features it offers.
struct Family {
  const char* device;
  uint16_t lockBits;
};
class PpdevFamily : public PpdevEndToEnd, public ::testing::WithParamInterface<Family> {};

INSTANTIATE_TEST_SUITE_P(OnePerFamily, PpdevFamily,
                         ::testing::Values(Family{"AT89C51", kLockBit1 | kLockBit2},
                                           Family{"AT89S53", kLockBit1 | kIspFuse}, Family{"AT89C2051", kLockBit1},
                                           Family{"D87C51", kLockBit1 | kLockBit3}),
                         [](const ::testing::TestParamInfo<Family>& info) { return info.param.device; });

// Each takes some seconds: the ppdev backend waits out every settle time on the wall clock.
TEST_P(PpdevFamily, GivesWhatTheSimulatedBoardGives) {
  const Family family = GetParam();
  const uint16_t type = static_cast<uint16_t>(FindDeviceType(family.device));

  StartClean();
  SelectDevice(type);
  sim::Board direct;
  OverridePortBackend(&sim::BoardPortOps(), &direct);
  const Results expected = RunOperations(direct, type, family.lockBits);
  OverridePortBackend(nullptr, nullptr);
  EXPECT_TRUE(direct.Violations().empty()) << direct.Violations().front();

  StartClean();
  SelectDevice(type);
  sim::Board board;
  FakeParport fake(board, Node(), kLpt1Base);
  PortBase = kLpt1Base;
  OpenPort();
  ASSERT_STREQ(ActivePortOps()->name, "ppdev");
  EXPECT_EQ(ActivePortLocation(), Node() + ", base 0x378");
  // The driver's claim writes 0x1C twice before the idle value follows: Vpp
  // on, and SELECT IN (a program line) active, with Vcc off. The board says
  // so, and nothing else goes wrong from then on.
  ASSERT_FALSE(board.Violations().empty());
  EXPECT_TRUE(std::any_of(board.Violations().begin(), board.Violations().end(),
                          [](const std::string& v) { return v.find("Vpp on while Vcc is off") != std::string::npos; }));
  for (const std::string& v : board.Violations()) EXPECT_NE(v.find(" Vcc "), std::string::npos) << v;
  board.ClearViolations();

  const Results got = RunOperations(board, type, family.lockBits);
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(got.reports, expected.reports);
  EXPECT_EQ(got.lockBits, expected.lockBits);
  EXPECT_TRUE(board.Violations().empty()) << board.Violations().front();
  EXPECT_FALSE(board.VccIsOn());
  EXPECT_FALSE(board.VppIsOn());
  EXPECT_EQ(expected.reports[0], kResultOk);
  EXPECT_EQ(expected.reports[1], kResultOk);

  // Claim, then the idle value before any other access; Vpp stays off up
  // to the first reset's own control writes (after its shift-out). The
  // driver keeps the interrupt enable (bit 4) in every value it writes.
  const auto& controls = fake.ControlWrites();
  ASSERT_GE(controls.size(), 5u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(controls[i].byClaim) << i;
    EXPECT_EQ(controls[i].value, 0x1C) << i;
  }
  EXPECT_FALSE(controls[2].byClaim);
  EXPECT_EQ(controls[2].value, 0x10 | kIdleControl);
  EXPECT_EQ(controls[2].dataWrites, 0u);
  EXPECT_EQ(controls[3].value, 0x10 | kIdleControl);
  EXPECT_EQ(controls[3].dataWrites, 27u) << "the reset's shift-out comes first";
  for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(controls[i].value & kVppOff) << i;

  ReleasePort();
  EXPECT_EQ(fake.OpenNodes(), 0);
  EXPECT_FALSE(fake.Registered());
}

// What the board goes through from the moment parport_pc loads: its probe
// leaves the board powered (Vcc latched on by the chain, Vpp on through
// AUTOFEED) until our open's idle value and the first reset, on a port with
// an IRQ and on one without.
TEST_F(PpdevEndToEnd, FromTheModuleLoadProbeToAnIdleBoard) {
  struct Case {
    const char* name;
    bool irq;
    uint8_t claim;  // the driver's two writes at PPCLAIM
  };
  for (const Case& c : {Case{"with an IRQ", true, 0x1C}, Case{"without", false, 0x0C}}) {
    SCOPED_TRACE(c.name);
    StartClean();
    sim::Board board;
    FakeParport fake(board, Node(), kLpt1Base);
    if (!c.irq) fake.SetNoIrq();
    fake.LoadModule();
    const auto& controls = fake.ControlWrites();
    EXPECT_EQ(fake.DataWrites() + controls.size(), 59u);
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls.back().value, 0x0C);
    EXPECT_TRUE(board.VccIsOn());
    EXPECT_TRUE(board.VppIsOn());
    const size_t probed = controls.size();
    const size_t probedData = fake.DataWrites();

    PortBase = kLpt1Base;
    OpenPort();
    ASSERT_EQ(controls.size(), probed + 3);
    EXPECT_TRUE(controls[probed].byClaim && controls[probed + 1].byClaim);
    EXPECT_EQ(controls[probed].value, c.claim);
    EXPECT_EQ(controls[probed + 1].value, c.claim);
    // Our idle value at once: Vpp off, STROBE set, SELECT IN released; Vcc
    // stays as the probe latched it until the reset shifts the chain out.
    EXPECT_EQ(controls[probed + 2].value & 0x0F, kIdleControl);
    EXPECT_EQ(controls[probed + 2].value & 0x10, c.irq ? 0x10 : 0);
    EXPECT_EQ(fake.DataWrites(), probedData);
    EXPECT_FALSE(board.VppIsOn());
    TimerInit();
    PrepareBoard();
    TimerRestore();
    EXPECT_FALSE(board.VccIsOn());
    EXPECT_FALSE(board.VppIsOn());
    EXPECT_EQ(board.LatchedOutputs().control, 0x81);
    ReleasePort();
  }
}

TEST_F(PpdevEndToEnd, AnotherHolderRefusesTheExclusiveClaimAndLeavesNothingOpen) {
  sim::Board board;
  FakeParport fake(board, Node(), kLpt1Base);
  PortBase = kLpt1Base;
  const std::string refused = PpdevFailureMessage(kLpt1Base, Node(), PpdevStep::Claim, ENXIO);

  {
    // Another zantu has the port: its lock names it, and no node is opened.
    HwLock other = TakePortLock(kLpt1Base);
    try {
      OpenPort();
      ADD_FAILURE() << "claimed a port another zantu holds";
    } catch (const PortError& e) {
      EXPECT_EQ(std::string(e.what()), "LPT1 (0x378) is in use by " + std::string(program_invocation_short_name) +
                                           " (PID " + std::to_string(::getpid()) + "); wait for it to finish.");
    }
    EXPECT_EQ(fake.OpenNodes(), 0);
    EXPECT_TRUE(fake.ControlWrites().empty());
  }

  fake.SetOtherDriverRegistered(true);  // lp
  EXPECT_THROW(
      try { OpenPort(); } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()), refused);
        throw;
      },
      PortError);
  EXPECT_EQ(fake.OpenNodes(), 0);
  EXPECT_TRUE(fake.ControlWrites().empty()) << "a refused claim writes nothing";

  fake.SetOtherDriverRegistered(false);
  OpenPort();  // now ours; a second program is refused in turn
  EXPECT_EQ(fake.ClaimAsAnotherProgram(), ENXIO);
  EXPECT_EQ(fake.OpenNodes(), 1);
  ReleasePort();
  EXPECT_EQ(fake.OpenNodes(), 0);
  EXPECT_EQ(fake.ClaimAsAnotherProgram(), 0);
  EXPECT_EQ(fake.OpenNodes(), 1);
  EXPECT_THROW(OpenPort(), PortError);  // and while it holds the port, we are
  EXPECT_EQ(fake.OpenNodes(), 1);

  // No node for the kernel's port: ppdev is not loaded.
  SetParportLocations((dir_ / "proc").string(), (dir_ / "nowhere/parport").string());
  try {
    OpenPort();
    ADD_FAILURE() << "opened a node that does not exist";
  } catch (const PortError& e) {
    EXPECT_NE(std::string(e.what()).find("modprobe ppdev"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zantu
