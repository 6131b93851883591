// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatcher results, report texts and progress calls, over the recording
// backend standing in for a board whose status line says what each test
// needs (status bit 7 low everywhere: every byte reads 0xFF).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/dispatchers.h"
#include "tests/devices/clean_state.h"
#include "devices/display.h"
#include "hw/port.h"
#include "hw/recording_port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace zantu {
namespace {

constexpr uint16_t kBase = 0x378;

struct Progress : ProgressDisplay {
  std::vector<std::string> calls;
  void UpdateAdresDisp(uint16_t address) override { calls.push_back(std::to_string(address)); }
  void UpdateCmdDisp(const std::string& text) override { calls.push_back(text); }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClean();
    PortBase = kBase;
    SetProgressDisplay(&progress_);
    port_.SetDefaultRead(kBase + 1, 0x00);
  }
  void TearDown() override { SetProgressDisplay(nullptr); }
  // `count` bytes of 0xFF as the status line delivers them, then `byte`.
  void ScriptByteAfter(size_t count, uint8_t byte) {
    for (size_t i = 0; i < count * 24; ++i) port_.ScriptReads(kBase + 1, {0x00});
    ScriptStatusByte(port_, kBase + 1, byte);
  }

  RecordingPort port_;
  ScopedPortBackend use_{port_};
  Progress progress_;
};

TEST_F(DispatchTest, ReportsCarryTheFirstFailingAddressInTheExactTexts) {
  SelectDevice(1);  // AT89C52
  DoBlankCheck();
  EXPECT_EQ(ResultMessage, "OK");

  ScriptByteAfter(0x0123, 0x5A);
  DoBlankCheck();
  EXPECT_EQ(ResultMessage, "Blank Check Error @ Address  0123\rData Read  =  5A");

  ProgramBuffer[0x07FF] = 0x00;
  DoVerify();
  EXPECT_EQ(ResultMessage,
            "Buffer Verify Error @ Address  07FF\rData Read  =  FF\rProg Data   =  00");

  DoProgram();
  EXPECT_EQ(ResultMessage,
            "Program Verify Error @ Address  07FF\rData Read  =  FF\rProg Data   =  00");
}

TEST_F(DispatchTest, BlankCheckStopsAtTheFailingByteAndResets) {
  SelectDevice(13);  // D87C51
  ErrorDataExpected = 0xBEEF;
  ScriptByteAfter(0x0123, 0x7F);
  DoBlankCheck();
  EXPECT_EQ(ErrorAddress, 0x0123);
  EXPECT_EQ(ErrorDataRead, 0x7F);
  EXPECT_EQ(ErrorDataExpected, 0xBEEF);
  // Bytes 0..0x123, eight status reads of three inputs each, and no more.
  EXPECT_EQ(port_.ReadCount(kBase + 1), 0x124u * 24);
  EXPECT_EQ(SupplyImage & 0x80, 0x80) << "Vcc left on";
}

TEST_F(DispatchTest, ProgressShowsZeroThenEachBlockAndVerifyingBeforeTheVerifyPass) {
  auto blocks = [](uint32_t size) {
    std::vector<std::string> calls;
    for (uint32_t a = 0; a < size; a += 256) calls.push_back(std::to_string(a));
    return calls;
  };
  struct Case {
    uint16_t type;
    uint32_t size;
  };
  // One device of each family, and the largest.
  for (const Case& tc : {Case{0, 0x1000}, Case{8, 0x8000}, Case{5, 0x3000}, Case{11, 0x800},
                         Case{14, 0x2000}}) {
    SCOPED_TRACE(DeviceTable[tc.type].name);
    SelectDevice(tc.type);
    progress_.calls.clear();
    DoRead();
    EXPECT_EQ(progress_.calls, blocks(tc.size));

    progress_.calls.clear();
    DoProgram();  // an erased buffer: verify against 0xFF everywhere succeeds
    EXPECT_EQ(ResultMessage, "OK");
    auto expected = blocks(tc.size);
    expected.push_back("Verifying");
    for (const auto& call : blocks(tc.size)) expected.push_back(call);
    EXPECT_EQ(progress_.calls, expected);
  }
}

TEST_F(DispatchTest, ReadFillsOnlyTheDeviceCells) {
  SelectDevice(0);  // AT89C51, 0x1000 bytes
  ProgramBuffer.fill(0x1234);
  DoRead();
  EXPECT_EQ(ProgramBuffer[0x0FFF], 0xFF);
  EXPECT_EQ(ProgramBuffer[0x1000], 0x1234);
  EXPECT_EQ(ProgramBuffer[0x7FFF], 0x1234);
}

TEST_F(DispatchTest, StaleDeviceSizeNeverRunsPastTheBuffer) {
  SelectDevice(8);
  DeviceSize = 0xFFFF;  // inconsistent with the table; must not walk off the buffer
  DoRead();
  EXPECT_EQ(ProgramBuffer[0x7FFF], 0xFF);
}

// A port that fails after a number of writes, as a ppdev port can when the
// device node goes away; the writes after the failure still reach the log.
struct FailingPort {
  RecordingPort recording;
  int writesLeft;
  PortOps ops;
  explicit FailingPort(int failAfter) : writesLeft(failAfter), ops(*recording.Ops()) {
    ops.write = [](void* ctx, uint16_t port, uint8_t value) {
      auto& self = *static_cast<FailingPort*>(ctx);
      if (self.writesLeft-- == 0) throw PortError("write failed");
      self.recording.Ops()->write(self.recording.Context(), port, value);
    };
    ops.read = [](void* ctx, uint16_t port) {
      auto& self = *static_cast<FailingPort*>(ctx);
      return self.recording.Ops()->read(self.recording.Context(), port);
    };
    ops.open = [](void*, uint16_t) {};
    ops.close = [](void*) {};
  }
};

TEST_F(DispatchTest, PortFailureMidwayStillPowersTheDeviceDown) {
  SelectDevice(5);  // AT89S53: Vpp on while reading
  FailingPort failing(2000);
  ScopedPortBackend use(&failing.ops, &failing);
  EXPECT_THROW(DoRead(), PortError);
  // The reset on the way out: control register 7 twice (Vpp off), Vcc off.
  const auto control = failing.recording.Writes(kBase + 2);
  ASSERT_GE(control.size(), 2u);
  EXPECT_EQ(control[control.size() - 1], 0x07);
  EXPECT_EQ(control[control.size() - 2], 0x07);
  EXPECT_EQ(SupplyImage & 0x80, 0x80);
}

TEST_F(DispatchTest, ResetFailingTooRethrowsTheFirstError) {
  SelectDevice(0);
  FailingPort failing(100);
  failing.ops.write = [](void* ctx, uint16_t, uint8_t) {
    auto& self = *static_cast<FailingPort*>(ctx);
    if (self.writesLeft-- <= 0) throw PortError(self.writesLeft == -1 ? "first" : "second");
  };
  ScopedPortBackend use(&failing.ops, &failing);
  try {
    DoVerify();
    FAIL() << "no error";
  } catch (const PortError& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

}  // namespace
}  // namespace zantu
