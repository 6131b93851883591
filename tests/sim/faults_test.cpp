// SPDX-License-Identifier: GPL-2.0-or-later
// Injected faults seen through the device sequences.
#include <gtest/gtest.h>

#include "devices/dispatchers.h"
#include "model/result.h"
#include "sim_fixture.h"

namespace zantu::sim {
namespace {

// Injects faults into the socket or board (a preset image, stuck bits, an empty socket, a board
// that does not answer), runs DoBlankCheck, DoProgram or DoRead, and checks ResultMessage,
// ErrorAddress, ErrorDataRead, ErrorDataExpected and ProgramBuffer.
class FaultTest : public SimTest {};

TEST_F(FaultTest, ChipImageIsReadBack) {
  Select(kAT89C51);
  std::vector<uint8_t> image(0x1000);
  // i ^ 0x5A puts 0x5A at address 0, so the blank check fails on the very first byte.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ 0x5A);
  board.Socket().SetChipImage(kAT89C51, image);
  DoBlankCheck();
  EXPECT_NE(ResultMessage, "OK");
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorDataRead, 0x5A);
  DoRead();
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(ProgramBuffer[i], image[i]) << i;
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
}

TEST_F(FaultTest, StuckBitsFailTheVerifyPass) {
  Select(kAT89C2051);
  board.Socket().SetStuckBits(kAT89C2051, 0x123, 0x81, 0x80);
  // a & 0x7F gives 0x23 at 0x123; bit 7 forced high makes 0xA3, bit 0 forced low then reads 0xA2.
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = static_cast<uint16_t>(a & 0x7F);
  DoProgram();
  EXPECT_NE(ResultMessage, "OK");
  EXPECT_EQ(ErrorAddress, 0x123);
  EXPECT_EQ(ErrorDataRead, 0xA2);  // bit 7 stuck high, bit 0 stuck low
  EXPECT_EQ(ErrorDataExpected, 0x23);
  EXPECT_EQ(board.Socket().ChipMemory(kAT89C2051)[0x123], 0x23) << "the cell itself took the byte";
}

TEST_F(FaultTest, EmptySocketReadsBlankAndTakesNothing) {
  Select(kAT89C52);
  board.Socket().SetChipPresent(false);
  DoBlankCheck();
  EXPECT_EQ(ResultMessage, "OK");
  ProgramBuffer[0] = 0x12;
  DoProgram();
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorDataRead, 0xFF);
  board.Socket().SetChipPresent(true);
  EXPECT_EQ(board.Socket().ChipMemory(kAT89C52)[0], 0xFF);
}

TEST_F(FaultTest, NoBoardStatusStuckAtEitherLevel) {
  Select(kAT89C52);
  board.Socket().SetChipImage(kAT89C52, std::vector<uint8_t>(0x2000, 0x5A));
  for (bool high : {false, true}) {
    board.SetBoardPresent(false, high);
    DoRead();
    // Status stuck high reads as 0x00 in the buffer, stuck low as 0xFF, across the whole chip.
    EXPECT_EQ(ProgramBuffer[0], high ? 0x00 : 0xFF);
    EXPECT_EQ(ProgramBuffer[0x1FFF], high ? 0x00 : 0xFF);
  }
  board.SetBoardPresent(true);
  DoRead();
  EXPECT_EQ(ProgramBuffer[0], 0x5A);
}

}  // namespace
}  // namespace zantu::sim
