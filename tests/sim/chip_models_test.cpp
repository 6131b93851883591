// SPDX-License-Identifier: GPL-2.0-or-later
// One chip model per family, driven through its mode codes with the hardware
// link's operations (not through the device sequences).
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace zantu::sim {
namespace {

class ChipModelTest : public SimTest {};

TEST_F(ChipModelTest, FirstGroupFlash) {
  Select(kAT89C52);
  board.SetChipImage(kAT89C52, std::vector<uint8_t>(0x2000, 0x00));
  VccOn();
  Mode(0x06);
  EXPECT_EQ(ReadAt(0x30, 0), 0x1E);
  EXPECT_EQ(ReadAt(0x31, 0), 0x52);
  EXPECT_EQ(ReadAt(0x32, 0), 0xFF);
  Vpp12V();
  Mode(0x16);
  StrobePulse(10);
  EXPECT_EQ(board.ChipMemory(kAT89C52), std::vector<uint8_t>(0x2000, 0xFF));
  // Programming only clears bits: 0xF0 over 0x0F leaves 0x00.
  Mode(0x6E);
  for (uint8_t data : {0x0F, 0xF0}) {
    Present(0x34, 0x12, data);
    PulseStrobe();
    DelayMs(2);
  }
  Present(0xFF, 0x1F, 0x5A);
  PulseStrobe();
  DelayMs(2);
  ProgramModeFlag = 0;
  Mode(0x66);
  EXPECT_EQ(ReadAt(0x34, 0x12), 0x00);
  EXPECT_EQ(ReadAt(0xFF, 0x1F), 0x5A);
  // Lock bit 2: verification no longer returns the code.
  Mode(0x1E);
  PulseStrobe();
  DelayMs(2);
  Mode(0x66);
  EXPECT_EQ(ReadAt(0xFF, 0x1F), 0xFF);
  EXPECT_EQ(board.ChipLockBits(kAT89C52), 0x02);
  // Lock bit 1: programming is ignored; erase clears the lock bits.
  Mode(0x7E);
  PulseStrobe();
  DelayMs(2);
  Mode(0x6E);
  Present(0x00, 0x00, 0x00);
  PulseStrobe();
  DelayMs(2);
  EXPECT_EQ(board.ChipMemory(kAT89C52)[0], 0xFF);
  ProgramModeFlag = 0;
  Mode(0x16);
  StrobePulse(10);
  EXPECT_EQ(board.ChipLockBits(kAT89C52), 0);
  VppOff();
  ResetProgrammer();
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(ChipModelTest, WideFlashErasesInTwoPassesAndTakesBit14OnHighBit7) {
  Select(kAT89C51RC);
  board.SetChipImage(kAT89C51RC, std::vector<uint8_t>(0x8000, 0x11));
  VccOn();
  Mode(0x02);
  EXPECT_EQ(ReadAt(0x00, 0x00), 0x1E);
  EXPECT_EQ(ReadAt(0x00, 0x01), 0x51);
  EXPECT_EQ(ReadAt(0x00, 0x02), 0x07);
  ResetProgrammer();
  // Each pass erases by itself while the supplies stay, and counts once the
  // chip has been powered down; the memory is erased after the second.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(board.ChipMemory(kAT89C51RC)[0], 0x11) << "erased after " << pass << " passes";
    VccOn();
    Vpp12V();
    VccSelect6V5();
    Address(0, 0);
    Mode(0x16);
    PulseSelect();
    DelayMs(150);
    VppOff();
    ResetProgrammer();
  }
  VccOn();
  EXPECT_EQ(board.ChipMemory(kAT89C51RC), std::vector<uint8_t>(0x8000, 0xFF));
  Vpp12V();
  Mode(0x6E);
  Present(0xFF, 0xBF, 0x42);  // address 0x7FFF: bit 14 travels on bit 7
  PulseSelect();
  Delay100us();
  Present(0xFF, 0x7F, 0x24);  // bit 6 is not an address line here: 0x3FFF
  PulseSelect();
  Delay100us();
  ProgramModeFlag = 0;
  VppOff();
  ResetProgrammer();
  // Lock bits at 6.5 V, each written while a wide pulse on STROBE lasts.
  VccOn();
  VccSelect6V5();
  Vpp12V();
  for (uint8_t code : {0x7E, 0x36}) {
    Mode(code);
    SetStrobe();
    Delay100us();
    ClearStrobe();
  }
  VccSelect5V();
  VppOff();
  Mode(0x62);
  EXPECT_EQ(ReadAt(0xFF, 0xBF), 0xFF) << "lock bit 3 disables verification";
  Mode(0x3A);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xE3 | 0x04 | 0x10) << "LB1 on bit 2, LB3 on bit 4";
  ResetProgrammer();
  std::vector<uint8_t> memory = board.ChipMemory(kAT89C51RC);
  EXPECT_EQ(memory[0x7FFF], 0x42);
  EXPECT_EQ(memory[0x3FFF], 0x24);
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(ChipModelTest, S53NeedsVppToAnswerAndKeepsItsFuse) {
  Select(kAT89S53);
  std::vector<uint8_t> image(0x3000, 0xFF);
  image[0x2FFF] = 0x77;
  board.SetChipImage(kAT89S53, image);
  VccOn();
  Mode(0x66);
  EXPECT_EQ(ReadAt(0xFF, 0x2F), 0xFF);
  EXPECT_TRUE(HasViolation("data read without Vpp")) << AllViolations();
  board.ClearViolations();
  // Its identification bytes come out without Vpp; its lock bits do not.
  Mode(0x06);
  EXPECT_EQ(ReadAt(0x30, 0), 0x1E);
  EXPECT_EQ(ReadAt(0x31, 0), 0x53);
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
  Mode(0x1E);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xFF);
  EXPECT_TRUE(HasViolation("data read without Vpp")) << AllViolations();
  board.ClearViolations();
  Mode(0x66);
  Vpp12V();
  EXPECT_EQ(ReadAt(0xFF, 0x2F), 0x77);
  Mode(0x06);
  EXPECT_EQ(ReadAt(0x30, 0), 0x1E);
  EXPECT_EQ(ReadAt(0x31, 0), 0x53);
  Mode(0x5E);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xFE) << "fuse on as shipped (bit 0 low)";
  ProgramModeFlag = 1;
  DataImage = 0xFF;
  Mode(0x4E);
  StrobePulse(10);
  DataImage = 0x5F;  // LB1 and LB3
  Mode(0x36);
  PulseStrobe();
  DelayMs(2);
  ProgramModeFlag = 0;
  Mode(0x1E);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xFA) << "LB1 on bit 2, LB3 on bit 0, low = programmed";
  Mode(0x5E);
  ShiftInData();
  EXPECT_EQ(DataImage, 0xFF);
  VppOff();
  ResetProgrammer();
  EXPECT_FALSE(board.ChipIspFuse(kAT89S53));
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(ChipModelTest, TwentyPinCounterResetsAtPowerUpAndWraps) {
  Select(kAT89C1051);
  std::vector<uint8_t> image(0x400);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  board.SetChipImage(kAT89C1051, image);
  AddrHighImage = 0xFE;
  VccOn();
  Mode(0x00);
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, 0x1E);
  PulseAddressHighBit0();
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, 0x11);
  Mode(0x14);
  for (int i = 0; i < 4; ++i) PulseAddressHighBit0();
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, image[5]);
  for (int i = 0; i < 0x400; ++i) PulseAddressHighBit0();
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, image[5]) << "wraps at the chip's size";
  ResetProgrammer();
  AddrHighImage = 0xFE;
  VccOn();
  Mode(0x14);
  ShiftInDataReversed();
  EXPECT_EQ(DataImage, image[0]) << "power-up resets the counter";
  // Erase, then program byte 2 through the mirrored lines.
  Vpp12V();
  Mode(0x02);
  StrobePulse(10);
  Mode(0x1C);
  ProgramModeFlag = 1;
  PulseAddressHighBit0();
  PulseAddressHighBit0();
  DataImage = 0x12;
  ShiftOutDataReversed();
  PulseStrobe();
  DelayMs(2);
  ProgramModeFlag = 0;
  VppOff();
  ResetProgrammer();
  std::vector<uint8_t> want(0x400, 0xFF);
  want[2] = 0x12;
  EXPECT_EQ(board.ChipMemory(kAT89C1051), want);
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(ChipModelTest, EpromByteTakesAfterFivePulsesAt1275V) {
  Select(kD87C51);
  VccOn();
  Mode(0x06);
  EXPECT_EQ(ReadAt(0x30, 0xFF), 0x89);
  EXPECT_EQ(ReadAt(0x31, 0xFF), 0x58);
  VppSelect12V75();
  VppOn();
  Mode(0x6E);
  Present(0xBC, 0x1A, 0x12);  // 0x0ABC; bit 4 of the high byte is not an address line
  EpromPulses(4);
  EXPECT_EQ(board.ChipMemory(kD87C51)[0xABC], 0xFF) << "four pulses are not enough";
  EpromPulses(1);
  EXPECT_EQ(board.ChipMemory(kD87C51)[0xABC], 0x12);
  ProgramModeFlag = 0;
  Mode(0x36);
  EpromPulses(24);
  EXPECT_EQ(board.ChipLockBits(kD87C51), 0);
  EpromPulses(1);
  EXPECT_EQ(board.ChipLockBits(kD87C51), 0x04);
  VppOff();
  Mode(0x66);
  EXPECT_EQ(ReadAt(0xBC, 0x1A), 0xFF) << "lock bit 3 disables verification";
  ResetProgrammer();
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

}  // namespace
}  // namespace zantu::sim
