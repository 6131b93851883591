// SPDX-License-Identifier: GPL-2.0-or-later
// The register chain as the board decodes it, first from raw port writes,
// then through the hardware link's operations.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace zantu::sim {
namespace {

// Shifts four bytes in by hand: bit k of each byte on D0/D4/D5/D6, clocked
// by D1, most significant bit first; `latch` adds the D7 pulse.
void RawShift(Board& b, uint8_t data, uint8_t low, uint8_t high, uint8_t control, bool latch,
              uint8_t d2 = 0x04) {
  for (int k = 7; k >= 0; --k) {
    uint8_t v = static_cast<uint8_t>(d2 | ((data >> k) & 1) | (((low >> k) & 1) << 4) |
                                     (((high >> k) & 1) << 5) | (((control >> k) & 1) << 6));
    b.Write(0, v);
    b.Write(0, v | 0x02);
    b.Write(0, v);
  }
  if (latch) {
    b.Write(0, 0x80 | d2);
    b.Write(0, d2);
  }
}

TEST(BoardRawTest, FourRegistersLatchTogetherOnlyOnD7) {
  Board b;
  RawShift(b, 0xA5, 0x0F, 0xF0, 0x66, false);
  Board::Outputs before = b.LatchedOutputs();
  EXPECT_EQ(before.data, 0x00);
  EXPECT_EQ(before.control, 0x81) << "power-on: supplies off";
  b.Write(0, 0x84);
  b.Write(0, 0x04);
  Board::Outputs after = b.LatchedOutputs();
  EXPECT_EQ(after.data, 0xA5);
  EXPECT_EQ(after.addrLow, 0x0F);
  EXPECT_EQ(after.addrHigh, 0xF0);
  EXPECT_EQ(after.control, 0x66);
  EXPECT_TRUE(b.VccIsOn()) << "control bit 7 low switches Vcc on";
  EXPECT_FALSE(after.drivingData);
  b.Write(0, 0x00);  // D2 low: the board drives the latched byte
  EXPECT_TRUE(b.LatchedOutputs().drivingData);
}

TEST(BoardRawTest, ControlRegisterSwitchesVpp) {
  Board b;
  EXPECT_FALSE(b.VppIsOn());
  b.Write(2, 0x05);  // AUTOFEED low
  EXPECT_TRUE(b.VppIsOn());
  EXPECT_EQ(b.Read(2), 0x05);
  EXPECT_EQ(b.NowMicros(), 2u) << "1 µs per instruction";
}

TEST(BoardRawTest, StatusBit7IsTheInvertedSerialOutput) {
  Board b;
  b.Socket().SetChipPresent(false);  // nothing drives the lines: the pull-ups give 0xFF
  b.Write(0, 0x0C);
  b.Write(0, 0x0E);  // load clock
  b.Write(0, 0x04);
  EXPECT_EQ(b.Read(1) & 0x80, 0) << "a 1 bit reads as status bit 7 low";
  // The input register shifts in zeros behind the loaded byte.
  for (int i = 0; i < 8; ++i) {
    b.Write(0, 0x06);
    b.Write(0, 0x04);
  }
  EXPECT_EQ(b.Read(1) & 0x80, 0x80);
}

class BoardProtocolTest : public SimTest {};

TEST_F(BoardProtocolTest, ShiftOutRegistersLatchesTheImages) {
  struct Case {
    uint16_t data, low, high, control, supply;
    uint8_t programMode;
    uint8_t wantControl;
  };
  const Case cases[] = {
      {0xA5, 0x0F, 0xF0, 0x66, 0x81, 0, 0xE7},
      {0x5A, 0x1234, 0x0100, 0xFF, 0x00, 1, 0x7E},
      {0x00, 0xFF, 0xBF, 0x6E, 0x01, 1, 0x6F},
  };
  for (const Case& c : cases) {
    DataImage = c.data;
    AddrLowImage = c.low;
    AddrHighImage = c.high;
    ControlImage = c.control;
    SupplyImage = c.supply;
    ProgramModeFlag = c.programMode;
    ShiftOutRegisters();
    Board::Outputs out = board.LatchedOutputs();
    EXPECT_EQ(out.data, c.data & 0xFF);
    EXPECT_EQ(out.addrLow, c.low & 0xFF);
    EXPECT_EQ(out.addrHigh, c.high & 0xFF);
    EXPECT_EQ(out.control, c.wantControl);
    EXPECT_EQ(out.drivingData, c.programMode == 1);
  }
}

TEST_F(BoardProtocolTest, ShiftInDataReadsTheChipByte) {
  Select(kAT89C52);
  std::vector<uint8_t> image(0x2000, 0xFF);
  image[0x123] = 0xA5;
  image[0x1FFF] = 0x3C;
  board.Socket().SetChipImage(kAT89C52, image);
  VccOn();
  Mode(0x66);
  EXPECT_EQ(ReadAt(0x23, 0x01), 0xA5);
  EXPECT_EQ(ReadAt(0xFF, 0x1F), 0x3C);
  EXPECT_EQ(ReadAt(0x24, 0x01), 0xFF);
  ResetProgrammer();
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(BoardProtocolTest, TwentyPinSocketReversesTheDataLines) {
  Select(kAT89C2051);
  std::vector<uint8_t> image(0x800, 0xFF);
  image[0x10] = 0x01;
  board.Socket().SetChipImage(kAT89C2051, image);
  AddrHighImage = 0xFE;
  VccOn();
  Mode(0x14);
  for (int i = 0; i < 0x10; ++i) PulseAddressHighBit0();
  ShiftInData();
  EXPECT_EQ(DataImage, 0x80) << "arrives mirrored at the board";
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, 0x01);
  ResetProgrammer();
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(BoardProtocolTest, BoardAnswersAtTheBaseItIsOpenedAt) {
  PortBase = kLpt2Base;
  ReleasePort();
  OpenPort();  // at 0x278, before the images are set: an open gives them the idle values
  DataImage = 0x42;
  ShiftOutRegisters();
  EXPECT_EQ(board.LatchedOutputs().data, 0x42);
  PortBase = kSimulatedPortBase;
}

}  // namespace
}  // namespace zantu::sim
