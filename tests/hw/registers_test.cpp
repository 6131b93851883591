// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "hw/supply.h"
#include "hw/port_backends.h"
#include "hw_fixture.h"

namespace zantu {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture whose helpers set the global register images directly and script what the status
// register answers, so each test starts from known images and compares the writes logged on the
// data and control registers.
class RegistersTest : public HwTest {
 protected:
  // Loads fixed non-zero values into every image; only the program-mode flag varies, and in the
  // shift-out test it changes just the last two data writes (0xD5/0x55 against 0xD1/0x51).
  void LoadExampleImages(uint8_t programMode) {
    DataImage = 0xA5;
    AddrLowImage = 0x0F;
    AddrHighImage = 0xF0;
    ControlImage = 0x66;
    SupplyImage = 0x81;
    ProgramModeFlag = programMode;
  }
  // Status bit 7 as the board drives it for one serial bit; the first two
  // inputs of each PortRead answer the opposite, so only the third counts.
  void ScriptStatusBit7(std::initializer_list<int> levels) {
    // Each level adds three scripted reads, so eight levels script 24, the read count of one
    // shift-in.
    for (int level : levels) {
      uint8_t v = level ? 0x80 : 0x00;
      port.ScriptReads(kStatus, {static_cast<uint8_t>(v ^ 0x80), static_cast<uint8_t>(v ^ 0x80), v});
    }
  }
};

// The 25 body bytes carry the serial load; the 26th write is the last value with bit 7 set (0x55 |
// 0x80 = 0xD5) and the 27th drops that bit again, leaving PortDataImage at that last value.
TEST_F(RegistersTest, ShiftOutWritesTheBitSerialLoadThenLatch) {
  const Bytes body = {0x04, 0x65, 0x67, 0x65, 0x64, 0x66, 0x64, 0x65, 0x67, 0x65, 0x24, 0x26, 0x24,
                      0x14, 0x16, 0x14, 0x55, 0x57, 0x55, 0x54, 0x56, 0x54, 0x55, 0x57, 0x55};
  struct Case {
    uint8_t programMode;
    uint8_t latch, after;
  };
  for (Case c : {Case{0, 0xD5, 0x55}, Case{1, 0xD1, 0x51}}) {
    SCOPED_TRACE(int(c.programMode));
    port.ClearLog();
    PortDataImage = 0x00;
    LoadExampleImages(c.programMode);
    ShiftOutRegisters();
    Bytes expected = body;
    expected.push_back(c.latch);
    expected.push_back(c.after);
    EXPECT_EQ(port.Writes(kData), expected);
    EXPECT_EQ(port.Log().size(), 27u) << "nothing but the 27 data-register writes";
    // ControlImage comes out with bits 7 and 0 taken from SupplyImage and the rest kept: 0x66 &
    // 0x7E = 0x66, plus 0x81 gives 0xE7.
    EXPECT_EQ(ControlImage, 0xE7);
    EXPECT_EQ(PortDataImage, c.after);
  }
}

TEST_F(RegistersTest, ShiftOutMergesTheSupplyBitsIntoTheControlByte) {
  struct Case {
    uint16_t control, supply;
    uint8_t shifted;
  };
  // Each case traces the same merge: 0x3C keeps its middle bits and takes bit 0 from supply 0x01
  // to give 0x3D, while 0xFF with supply 0x00 loses bits 7 and 0 to become 0x7E.
  for (Case c : {Case{0xFF, 0x00, 0x7E}, Case{0xFF, 0x81, 0xFF}, Case{0x00, 0x80, 0x80}, Case{0x3C, 0x01, 0x3D}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.control << "/" << c.supply);
    port.ClearLog();
    ControlImage = c.control;
    SupplyImage = c.supply;
    DataImage = 0x12;
    AddrLowImage = 0x1234;  // only the low byte travels
    AddrHighImage = 0x9A;
    ShiftOutRegisters();
    EXPECT_EQ(DecodeShiftOut(port.Writes(kData)), (Shifted{0x12, 0x34, 0x9A, c.shifted}));
    EXPECT_EQ(ControlImage, c.shifted);
  }
}

// Two starting PortDataImage values yield the same expected writes, so the sequence does not
// depend on what the data register held before.
TEST_F(RegistersTest, ShiftInLoadsThenClocksEightBitsMsbFirst) {
  for (uint16_t start : {0x55, 0x51}) {
    SCOPED_TRACE(start);
    port.ClearLog();
    PortDataImage = start;
    DataImage = 0x1234;
    AddrLowImage = 0x77;
    PortControlImage = 0x07;
    ScriptStatusBit7({0, 1, 0, 1, 1, 0, 1, 0});
    ShiftInData();
    // Four load writes present the first bit, then seven clock pulses of 0x57 then 0x55 bring the
    // other seven; three status reads per bit make the 24 reads.
    Bytes expected = {0x5D, 0x5F, 0x5D, 0x55};
    for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {0x57, 0x55});
    EXPECT_EQ(port.Writes(kData), expected);
    EXPECT_EQ(port.ReadCount(kStatus), 24u);
    // The levels 0,1,0,1,1,0,1,0 are read inverted, so the byte assembled MSB first is 0xA5, and
    // the high byte of the earlier 0x1234 is cleared.
    EXPECT_EQ(DataImage, 0xA5);
    EXPECT_EQ(AddrLowImage, 0x77);
    EXPECT_EQ(PortControlImage, 0x07);
    EXPECT_TRUE(port.Writes(kControl).empty());
  }
}

// Because the status line is read inverted, a line stuck low gives all ones and one stuck high
// gives zero.
TEST_F(RegistersTest, ShiftInOfAStuckStatusLine) {
  port.SetDefaultRead(kStatus, 0x00);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xFF);
  port.SetDefaultRead(kStatus, 0xFF);
  ShiftInData();
  EXPECT_EQ(DataImage, 0x00);
}

TEST_F(RegistersTest, ReverseDataBitsMirrorsTheLowByteOnly) {
  struct Case {
    uint16_t in, out;
  };
  // Bits beyond the low byte are dropped: 0x1FF mirrors to 0xFF and 0xA500 to 0.
  for (Case c : {Case{0x12, 0x48}, Case{0x01, 0x80}, Case{0x1FF, 0xFF}, Case{0xA500, 0x00}, Case{0x80, 0x01}}) {
    DataImage = c.in;
    ReverseDataBits();
    EXPECT_EQ(DataImage, c.out) << std::hex << c.in;
  }
}

TEST_F(RegistersTest, ReversedVariants) {
  ScriptStatusBit7({1, 1, 1, 1, 1, 1, 1, 0});  // reads 0x01
  // The inverted levels give 0x01, which the reversed shift-in mirrors to 0x80.
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, 0x80);

  port.ClearLog();
  DataImage = 0x03;
  // The mirrored byte is both kept in DataImage and carried by the decoded shift-out: 0x03 becomes
  // 0xC0.
  ShiftOutDataReversed();
  EXPECT_EQ(DataImage, 0xC0) << "stays mirrored";
  EXPECT_EQ(DecodeShiftOut(port.Writes(kData)).data, 0xC0);
}

// Two full shift-outs of 27 writes each: the first with address-high bit 0 set (0xFE becomes
// 0xFF), the second with the image's own value, which is left unchanged.
TEST_F(RegistersTest, PulseAddressHighBit0ShiftsOutTwice) {
  AddrHighImage = 0xFE;
  PulseAddressHighBit0();
  Bytes writes = port.Writes(kData);
  ASSERT_EQ(writes.size(), 54u);
  EXPECT_EQ(DecodeShiftOut(Bytes(writes.begin(), writes.begin() + 27)).addrHigh, 0xFF);
  EXPECT_EQ(DecodeShiftOut(Bytes(writes.begin() + 27, writes.end())).addrHigh, 0xFE);
  EXPECT_EQ(AddrHighImage, 0xFE);
}

TEST_F(RegistersTest, ControlLineOperationsChangeOnlyTheirBit) {
  struct Case {
    const char* name;
    void (*op)();
    uint8_t start;
    Bytes writes;
    uint8_t after;
  };
  // The strobe operations act on control bit 0 and PulseSelect on bit 3 (0x05 to 0x0D); each
  // writes only the control register, and a pulse writes the changed value and then the starting
  // one.
  const Case cases[] = {
      {"SetStrobe", SetStrobe, 0x06, {0x07}, 0x07},
      {"ClearStrobe", ClearStrobe, 0x0F, {0x0E}, 0x0E},
      {"PulseStrobe", PulseStrobe, 0x06, {0x07, 0x06}, 0x06},
      {"PulseSelect", PulseSelect, 0x05, {0x0D, 0x05}, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port.ClearLog();
    PortControlImage = c.start;
    c.op();
    EXPECT_EQ(port.Writes(kControl), c.writes);
    EXPECT_EQ(port.Log().size(), c.writes.size());
    EXPECT_EQ(PortControlImage, c.after);
  }
}

// Both supply values have bit 7 clear, so the second shift-out's 0x80 can only come from the reset
// switching Vcc off.
TEST_F(RegistersTest, ResetProgrammerIdlesTheBoardAndSwitchesVccOff) {
  for (uint16_t control : {0x00, 0xFA}) {
    for (uint16_t supply : {0x00, 0x01}) {
      SCOPED_TRACE(testing::Message() << control << "/" << supply);
      port.ClearLog();
      PortControlImage = control;
      SupplyImage = supply;
      DataImage = 0x5A;
      AddrLowImage = 0x34;
      AddrHighImage = 0x12;
      ControlImage = 0x7E;
      ProgramModeFlag = 1;
      ResetProgrammer();
      // The control register gets the value 0x07 twice whatever PortControlImage held before.
      EXPECT_EQ(port.Writes(kControl), (Bytes{0x07, 0x07}));
      Bytes data = port.Writes(kData);
      ASSERT_EQ(data.size(), 54u);
      // The first shift-out keeps Vcc as it stood; the second switches it off.
      EXPECT_EQ(DecodeShiftOut(Bytes(data.begin(), data.begin() + 27)), (Shifted{0, 0, 0, uint8_t(supply)}));
      // The data, address and control images are cleared to 0, so the decoded control byte is the
      // supply bits alone.
      EXPECT_EQ(DecodeShiftOut(Bytes(data.begin() + 27, data.end())), (Shifted{0, 0, 0, uint8_t(0x80 | supply)}));
      EXPECT_EQ(SupplyImage, 0x80 | supply);
      EXPECT_EQ(ProgramModeFlag, 1) << "left as it was";
      EXPECT_EQ(TimerRuns(), 350u) << "150 ms Vcc level + 200 ms Vcc off";
    }
  }
}

// Every image but SupplyImage starts at 0, SupplyImage at 0x81, and the program-mode flag is
// cleared.
TEST_F(RegistersTest, ResetRegisterImagesGivesTheStartValues) {
  DataImage = AddrLowImage = AddrHighImage = ControlImage = PortDataImage = PortControlImage = 0x1234;
  SupplyImage = 0;
  ProgramModeFlag = 1;
  ResetRegisterImages();
  EXPECT_EQ(DataImage | AddrLowImage | AddrHighImage | ControlImage | PortDataImage | PortControlImage, 0);
  EXPECT_EQ(SupplyImage, 0x81);
  EXPECT_EQ(ProgramModeFlag, 0);
}

// Snapshot of every global image, so a whole state can be compared with one EXPECT_EQ.
struct Images {
  uint16_t data, addrLow, addrHigh, control, supply, portData, portControl;
  uint8_t programMode;
  bool operator==(const Images&) const = default;
};
Images CurrentImages() {
  return {DataImage, AddrLowImage, AddrHighImage, ControlImage, SupplyImage, PortDataImage, PortControlImage,
          ProgramModeFlag};
}
void SetStaleImages() {
  // What a failed start or an earlier port can leave: AUTOFEED low (Vpp on),
  // the Vcc level at 6.5 V, a mode latched, a byte driven.
  DataImage = 0x5A;
  AddrLowImage = 0x34;
  AddrHighImage = 0x12;
  ControlImage = 0x6E;
  SupplyImage = 0x00;
  PortDataImage = 0x00;
  PortControlImage = 0x00;
  ProgramModeFlag = 1;
}

TEST_F(RegistersTest, TheIdleImagesAreWhatResetProgrammerLeaves) {
  SetStaleImages();
  SetIdleRegisterImages();
  const Images idle = CurrentImages();
  EXPECT_EQ(idle.portControl, kIdleControl);
  ResetProgrammer();
  EXPECT_EQ(CurrentImages(), idle);
}

// PrepareBoard on a freshly installed backend opens it, and the stale images must not reach the
// port: every control write checked below is the idle value.
TEST_F(RegistersTest, APortOpenedAfreshStartsIdleAndIsResetBeforeTheFirstStep) {
  SetStaleImages();
  RecordingPort next;
  ScopedPortBackend use(next);
  PrepareBoard();
  // The open gave the images the idle values before anything was written,
  // and the reset wrote them out: its control writes are the idle value.
  const Bytes controls = next.Writes(kControl);
  ASSERT_FALSE(controls.empty());
  for (uint8_t value : controls) EXPECT_EQ(value, kIdleControl);
  const Bytes data = next.Writes(kData);
  ASSERT_GE(data.size(), 27u);
  // The reset's last shift-out carries zeroed data, address and control with the start supply
  // value 0x81.
  EXPECT_EQ(DecodeShiftOut(Bytes(data.end() - 27, data.end())), (Shifted{0, 0, 0, 0x81}));
  // Once per open.
  next.ClearLog();
  PrepareBoard();
  EXPECT_TRUE(next.Log().empty());
}

// A backend that fails its writes from the `failFrom`-th on, as a ppdev
// node that was unplugged.
struct FailingPort {
  // writes counts every write attempt across opens; with failFrom left at 0 even the first write
  // throws, since 1 >= 0.
  int writes = 0, failFrom = 0, opens = 0;
  // The open callback counts opens and reads always answer 0xFF.
  PortOps ops{"failing", true, [](void* ctx, uint16_t) { ++static_cast<FailingPort*>(ctx)->opens; }, nullptr,
              [](void* ctx, uint16_t, uint8_t) {
                auto& f = *static_cast<FailingPort*>(ctx);
                if (++f.writes >= f.failFrom) throw PortError("write failed");
              },
              [](void*, uint16_t) -> uint8_t { return 0xFF; }, nullptr};
};

TEST_F(RegistersTest, AStepThatFailsHalfWayLetsThePortGoSoTheNextStartsIdle) {
  SetIdleRegisterImages();
  const Images idle = CurrentImages();
  FailingPort failing;
  failing.failFrom = 5;
  ScopedPortBackend use(&failing.ops, &failing);
  // With failFrom 5 the first four writes go through and the fifth throws inside the reset.
  EXPECT_THROW(PrepareBoard(), PortError);  // opens; the reset fails in its first shift-out
  EXPECT_EQ(ActivePortOps(), nullptr) << "a port that failed an access is let go";
  EXPECT_EQ(failing.opens, 1);
  SetStaleImages();  // whatever the failed step left
  // The write counter still holds the earlier attempts, so the threshold is raised far beyond any
  // count this test reaches.
  failing.failFrom = 1 << 30;
  PrepareBoard();
  EXPECT_EQ(failing.opens, 2);
  EXPECT_EQ(CurrentImages(), idle) << "opened afresh, idle, then reset";
  // Cleared so that any write by the next PrepareBoard would show; none comes, because the reset
  // runs once per open.
  failing.writes = 0;
  PrepareBoard();
  EXPECT_EQ(failing.writes, 0) << "reset once after the open";
}

}  // namespace
}  // namespace zantu
