// SPDX-License-Identifier: GPL-2.0-or-later
// The pin and timing rules of each chip against the device sequences run
// from a parameter row with one cell changed: each device's row as it stands
// breaks no rule and leaves the chip holding the buffer; the changed row
// breaks the rule named, in the board's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "devices/eprom.h"
#include "devices/flash40.h"
#include "devices/rows.h"
#include "model/device_table.h"
#include "sim_fixture.h"

namespace zantu::sim {
namespace {

// Runs the device sequences on the simulated chips, one Flash40Row or EpromRow per device taken
// from SlotTable. Prepare resets the board, registers and timer, selects the device, gives a
// non-EPROM chip zeroed memory and lock bit 1 when it has one, then shrinks DeviceSize to kBytes
// and fills ProgramBuffer with 0x5A XOR the address. ProgramAndLock runs ProgramSequence and, only
// when it verified, LockBitsSequence; ChipHoldsBuffer compares the first kBytes of the socket's
// chip with the buffer. Each row is run unchanged, expecting no violation, then with one field
// changed, expecting the named violation text.
constexpr uint16_t kBytes = 0x40;  // the sequences walk this many addresses

class DeviceRuleTest : public SimTest {
 public:
  // An older program behind the lock bits the chip has, a buffer to replace it.
  void Prepare(uint16_t type) {
    // One test runs several devices in a row, so every piece of state from the previous case is
    // cleared first.
    board.Reset();
    ResetRegisterImages();
    ResetTimerState();
    TimerInit();
    ResetProgrammer();
    Select(type);
    // An EPROM chip keeps the reset board's memory, which the D87C51 test expects to read 0xFF.
    const bool eprom = DeviceTable[type].family == DeviceFamily::Eprom;
    if (!eprom) {
      // Zeroes under lock bit 1 make the erase necessary: lock bit 1 blocks programming and
      // programming only clears bits, so 0x5A ^ a could not land on 0x00 without an erase. The
      // image uses the full DeviceSize before it is shrunk below.
      board.Socket().SetChipImage(type, std::vector<uint8_t>(DeviceSize, 0x00));
      board.Socket().SetChipLockBits(type, DeviceTable[type].lockFeatures & kLockBit1);
    }
    // Shrunk only after the image is set, so the chip keeps its real size while the sequences walk
    // just 64 addresses.
    DeviceSize = kBytes;
    for (uint16_t a = 0; a < kBytes; ++a) ProgramBuffer[a] = static_cast<uint16_t>(0x5A ^ a);
    // Asks for every one of lock bits 1 to 3 the device supports; the clean run expects exactly
    // this value in the chip.
    LockBitSelection = DeviceTable[type].lockFeatures & (kLockBit1 | kLockBit2 | kLockBit3);
    board.ClearViolations();
  }
  // Program and, when it verified, the lock bits, as DoProgram runs them.
  template <class Row>
  bool ProgramAndLock(const Row& row) {
    // False means the verify pass found a byte that did not match.
    const bool verified = ProgramSequence(row);
    if (verified) {
      LockBitsSequence(row);
      ResetProgrammer();
    }
    return verified;
  }
  bool ChipHoldsBuffer(uint16_t type) const {
    const std::vector<uint8_t> memory = board.Socket().ChipMemory(type);
    for (uint16_t a = 0; a < kBytes; ++a)
      if (memory[a] != ProgramBuffer[a]) return false;
    return true;
  }
};

// std::get throws bad_variant_access if the device's slot holds a different row type.
const Flash40Row& Flash40RowOf(uint16_t type) {
  return *std::get<const Flash40Row*>(SlotTable[DeviceTable[type].slot]);
}

TEST_F(DeviceRuleTest, EachRuleKeptByTheRowAndBrokenByOneChangedCell) {
  struct Case {
    const char* rule;
    uint16_t type;
    std::function<void(Flash40Row&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"program line", kAT89C52, [](Flash40Row& r) { r.bytePulse = FlashPulse::Select50us; },
       "SELECT IN pulse; the AT89C52 takes its program pulse on STROBE only"},
      {"program line", kAT89C55, [](Flash40Row& r) { r.erase = FlashErase::TwoSelectPasses; },
       "the AT89C55 takes its program pulse on STROBE only"},
      {"program line", kAT89S52, [](Flash40Row& r) { r.bytePulse = FlashPulse::Strobe2ms; },
       "STROBE pulse; the AT89S52 takes its program pulse on SELECT IN only"},
      {"program line", kAT89S51, [](Flash40Row& r) { r.erase = FlashErase::StrobeHeld10ms; },
       "the AT89S51 takes its program pulse on SELECT IN only"},
      {"program line", kAT89S51, [](Flash40Row& r) { r.lockPulse = FlashPulse::StrobeHeld100us; },
       "the AT89S51 takes its program pulse on SELECT IN only"},
      {"write cycle", kAT89C55WD, [](Flash40Row& r) { r.bytePulse = FlashPulse::Select50us; },
       "program pulse during the write code cycle"},
      {"write cycle", kAT89C51RC, [](Flash40Row& r) { r.bytePulse = FlashPulse::Select50us; },
       "program pulse during the write code cycle"},
      {"write cycle", kAT89C51, [](Flash40Row& r) { r.lockPulse = FlashPulse::StrobeHeld100us; },
       "program pulse during the write lock bit 1 cycle"},
      {"erase passes", kAT89S51, [](Flash40Row& r) { r.settleAfterErasePass = false; },
       "the AT89S51 needs 500 ms off to finish it"},
      {"erase passes", kAT89S52, [](Flash40Row& r) { r.settleAfterErasePass = false; },
       "the AT89S52 needs 500 ms off to finish it"},
      {"erase passes", kAT89C55WD, [](Flash40Row& r) { r.settleAfterErasePass = false; },
       "the AT89C55WD needs 500 ms off to finish it"},
      {"pulse width", kAT89C55WD, [](Flash40Row& r) { r.lockPulse = FlashPulse::Select100us; },
       "shorter than the 80 µs the AT89C55WD needs (write lock bit 1)"},
      {"pulse width", kAT89C51RC, [](Flash40Row& r) { r.bytePulse = FlashPulse::StrobeHeld100us; },
       "longer than the 20 µs the AT89C51RC tolerates (write code"},
      {"6.5 V", kAT89S51, [](Flash40Row& r) { r.eraseAt6V5 = true; },
       "Vcc 6.5 V on the AT89S51, a 5 V chip"},
      {"6.5 V", kAT89C52, [](Flash40Row& r) { r.lockAt6V5 = true; },
       "Vcc 6.5 V on the AT89C52, a 5 V chip"},
      {"6.5 V", kAT89C55WD, [](Flash40Row& r) { r.eraseAt6V5 = false; },
       "chip erase at Vcc 5 V; the AT89C55WD erases only at 6.5 V"},
      {"6.5 V", kAT89C51RC, [](Flash40Row& r) { r.lockAt6V5 = false; },
       "write lock bit 1 at Vcc 5 V; the AT89C51RC writes lock bits only at 6.5 V"},
      {"mode pins", kAT89C51, [](Flash40Row& r) { r.addressForm = AddressForm::Plain; },
       "AT89C51 in write code mode with high-address bit 4 low; it takes that line as a mode pin"},
      {"mode code", kAT89C52, [](Flash40Row& r) { r.readCode = 0x62; },
       "data read while the chip drives no data (mode code 0x62)"},
  };
  // Devices whose unchanged row has already been checked, so each device's clean run happens once
  // although several cases name it.
  std::vector<uint16_t> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ", " + DeviceTable[c.type].name);
    if (std::find(kept.begin(), kept.end(), c.type) == kept.end()) {
      kept.push_back(c.type);
      Prepare(c.type);
      // The unchanged row must verify, leave the buffer and exactly the selected lock bits in the
      // chip, and list no violation.
      EXPECT_TRUE(ProgramAndLock(Flash40RowOf(c.type)));
      EXPECT_TRUE(ChipHoldsBuffer(c.type));
      EXPECT_EQ(board.Socket().ChipLockBits(c.type), LockBitSelection);
      EXPECT_TRUE(board.Violations().empty()) << AllViolations();
    }

    Prepare(c.type);
    Flash40Row changed = Flash40RowOf(c.type);
    c.change(changed);
    // The result is not checked; only the named violation is, since a broken rule need not stop
    // verification.
    ProgramAndLock(changed);
    EXPECT_TRUE(HasViolation(c.reason)) << AllViolations();
  }
}

TEST_F(DeviceRuleTest, EpromAddressBit4IsAModePinOnTheD87C51) {
  const EpromRow& kept = *std::get<const EpromRow*>(SlotTable[DeviceTable[kD87C51].slot]);
  Prepare(kD87C51);
  EXPECT_TRUE(ProgramAndLock(kept));
  EXPECT_TRUE(ChipHoldsBuffer(kD87C51));
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();

  Prepare(kD87C51);
  EpromRow changed = kept;
  // Plain form leaves high-address bit 4 low for these addresses, which the D87C51 takes as a mode
  // pin, so nothing is written and verify fails.
  changed.addressForm = AddressForm::Plain;
  EXPECT_FALSE(ProgramAndLock(changed));
  EXPECT_TRUE(HasViolation("D87C51 in write code mode with high-address bit 4 low"))
      << AllViolations();
  EXPECT_EQ(board.Socket().ChipMemory(kD87C51)[0], 0xFF) << "the chip took nothing";
}

// The EPROMs identify themselves only with all eight high-address lines
// high; the AT89C51 only with bit 4 high.
TEST_F(DeviceRuleTest, SignatureNeedsItsModePins) {
  struct Case {
    uint16_t type;
    uint8_t code;
    uint16_t keptHigh, brokenHigh;
    uint8_t signature;
    const char* reason;
  };
  // Each case reads the signature byte at 0x30 with the high address the chip needs, then with one
  // it refuses; 0x10 for the AT89C51 sets bit 4 alone.
  const Case cases[] = {
      {kD87C52, 0x06, 0xFF, 0x00, 0x89,
       "D87C52 signature read with high address 0x00; it identifies itself only with "
       "high-address lines 0xFF high and answers wrongly"},
      {kD87C51, 0x06, 0xFF, 0x10, 0x89, "D87C51 signature read with high address 0x10"},
      {kAT89C51, 0x06, 0x10, 0x00, 0x1E,
       "AT89C51 in read signature mode with high-address bit 4 low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DeviceTable[c.type].name);
    Prepare(c.type);
    VccOn();
    Mode(c.code);
    EXPECT_EQ(ReadAt(0x30, c.keptHigh), c.signature);
    EXPECT_TRUE(board.Violations().empty()) << AllViolations();
    // A refused high address reads as 0xFF.
    EXPECT_EQ(ReadAt(0x30, c.brokenHigh), 0xFF);
    ResetProgrammer();
    EXPECT_TRUE(HasViolation(c.reason)) << AllViolations();
  }
}

}  // namespace
}  // namespace zantu::sim
