// SPDX-License-Identifier: GPL-2.0-or-later
// The device sequences against the simulated chips: a correct run leaves the
// chip holding the buffer and breaks no rule, on every device type.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "model/hex_number.h"
#include "model/result.h"
#include "sim/chip_rows.h"
#include "sim_fixture.h"

namespace zantu::sim {
namespace {

class SequenceTest : public SimTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(SequenceTest, ProgramVerifyLockAndSignatureBreakNoRule) {
  uint16_t type = GetParam();
  Select(type);
  std::mt19937 random(type);
  for (uint32_t a = 0; a < DeviceSize; ++a)
    ProgramBuffer[a] = (a % 5 == 0) ? 0xFF : static_cast<uint16_t>(random() & 0xFF);
  LockBitSelection = 0;
  DoProgram();
  EXPECT_EQ(ResultMessage, "OK") << AllViolations();
  EXPECT_FALSE(TimerUsesMonotonicClock());
  std::vector<uint8_t> memory = board.Socket().ChipMemory(type);
  for (uint32_t a = 0; a < DeviceSize; ++a)
    ASSERT_EQ(memory[a], ProgramBuffer[a]) << DeviceTable[type].name << " at " << a;
  DoVerify();
  EXPECT_EQ(ResultMessage, "OK");
  DoSignature();
  EXPECT_NE(ResultMessage.find(HexText(ChipRows[type].signature[0], 2)), std::string::npos)
      << ResultMessage;
  LockBitSelection = kLockBit1 | kLockBit2;
  DoLockBits();
  EXPECT_EQ(board.Socket().ChipLockBits(type) & 3, 3) << DeviceTable[type].name;
  EXPECT_FALSE(board.VccIsOn());
  EXPECT_TRUE(board.Violations().empty()) << DeviceTable[type].name << "\n" << AllViolations();
  // Lock bit 2 hides the code: verification now fails.
  DoVerify();
  EXPECT_NE(ResultMessage, "OK");
}

INSTANTIATE_TEST_SUITE_P(AllDevices, SequenceTest, ::testing::Range<uint16_t>(0, kDeviceCount),
                         [](const auto& info) { return std::string(DeviceTable[info.param].name); });

}  // namespace
}  // namespace zantu::sim
