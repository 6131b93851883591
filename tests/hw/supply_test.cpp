// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "hw/supply.h"
#include "hw_fixture.h"

namespace zantu {
namespace {

using SupplyTest = HwTest;

// Each case runs one switch routine from a fixed starting register state and checks the new
// images, how many bytes reached each port, how many one-millisecond timer runs followed, and that
// every register write came before the first timer run.
TEST_F(SupplyTest, EachSwitchWritesItsRegisterThenSettles) {
  // One row per routine: the supply and port-control images before and after, the number of data
  // and control port writes expected, and the timer run count expected afterwards.
  struct Case {
    const char* name;
    void (*op)();
    uint16_t supplyBefore, controlBefore;
    uint16_t supplyAfter, controlAfter;
    size_t dataWrites, controlWrites, settleMs;
  };
  const Case cases[] = {
      {"VccOn", VccOn, 0x81, 0x07, 0x01, 0x06, 27, 1, 500},
      {"VccOff", VccOff, 0x01, 0x06, 0x81, 0x06, 27, 0, 200},
      {"VccSelect5V", VccSelect5V, 0x01, 0x03, 0x01, 0x07, 0, 1, 150},
      {"VccSelect6V5", VccSelect6V5, 0x01, 0x07, 0x01, 0x03, 0, 1, 150},
      {"VppOn", VppOn, 0x01, 0x07, 0x01, 0x05, 0, 1, 300},
      {"VppOff", VppOff, 0x01, 0x05, 0x01, 0x07, 0, 1, 150},
      {"VppSelect12V", VppSelect12V, 0x80, 0x07, 0x81, 0x07, 27, 0, 150},
      {"VppSelect12V75", VppSelect12V75, 0x81, 0x07, 0x80, 0x07, 27, 0, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log per case keeps each case's write counts and ordering check free of the
    // previous routine's accesses.
    port.ClearLog();
    SupplyImage = c.supplyBefore;
    PortControlImage = c.controlBefore;
    // ControlImage is fixed so the mode bits that a supply shift-out re-sends can be compared
    // against a known value.
    ControlImage = 0x3C;
    c.op();
    EXPECT_EQ(SupplyImage, c.supplyAfter);
    EXPECT_EQ(PortControlImage, c.controlAfter);
    // A routine that changes the supply image shifts it out over the data port. One that changes
    // only the port-control image writes no data byte.
    EXPECT_EQ(port.Writes(kData).size(), c.dataWrites);
    EXPECT_EQ(port.Writes(kControl).size(), c.controlWrites);
    if (c.controlWrites > 0) {
      EXPECT_EQ(port.Writes(kControl).back(), c.controlAfter);
    }
    if (c.dataWrites > 0) {
      // The decoded control field carries the fixed mode bits ORed with the new supply image. For
      // VccOn that is 0x3C | 0x01 = 0x3D.
      EXPECT_EQ(DecodeShiftOut(port.Writes(kData)).control, 0x3C | c.supplyAfter) << "mode bits re-sent";
    }
    // DelayMs runs the timer once per millisecond, so the run count equals the settle time in
    // milliseconds.
    EXPECT_EQ(TimerRuns(), c.settleMs);
    // The settle time follows the switching step: no register write after the first timer run.
    size_t lastRegisterWrite = 0, firstTimerWrite = port.Log().size();
    for (size_t i = 0; i < port.Log().size(); ++i) {
      const auto& a = port.Log()[i];
      if (a.isWrite && (a.port == kData || a.port == kControl)) lastRegisterWrite = i;
      if (a.isWrite && a.port == kTimerModePort && firstTimerWrite == port.Log().size()) firstTimerWrite = i;
    }
    EXPECT_LT(lastRegisterWrite, firstTimerWrite);
  }
}

// The starting values have the program flag set and bit 0 of the port-control image set, so the
// test shows that VccOn clears both rather than keeping them.
TEST_F(SupplyTest, VccOnClearsProgramModeAndStrobeWhateverTheyWere) {
  ProgramModeFlag = 1;
  PortControlImage = 0x0F;
  VccOn();
  EXPECT_EQ(ProgramModeFlag, 0);
  // 0x0F becomes 0x0E: only bit 0 is cleared and the other bits are kept.
  EXPECT_EQ(PortControlImage, 0x0E);
  std::vector<uint8_t> data = port.Writes(kData);
  EXPECT_EQ(data.back() & kD2OutputOff, kD2OutputOff) << "shifted out with the data outputs off";
}

}  // namespace
}  // namespace zantu
