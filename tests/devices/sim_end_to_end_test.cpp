// SPDX-License-Identifier: GPL-2.0-or-later
// Every device operation of all fifteen types against the simulated board.
// The board decodes the port traffic pin by pin and records any rule a real
// chip would punish (wrong voltage, wrong mode order, an address beyond the
// chip); every test ends by asserting it recorded none.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "devices/dispatchers.h"
#include "devices/display.h"
#include "devices/signature_check.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"

namespace zantu {
namespace {

constexpr uint16_t kSentinel = 0x1234;  // a cell no device byte can equal

class SimEndToEnd : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    StartClean();
    OverridePortBackend(&sim::BoardPortOps(), &board_);
    SelectDevice(type_);
    size_ = DeviceSize;
    ResetProgrammer();  // the idle board every sequence starts from
  }
  void TearDown() override {
    EXPECT_TRUE(board_.Violations().empty())
        << board_.Violations().size() << " violation(s), first: "
        << (board_.Violations().empty() ? "" : board_.Violations().front());
    EXPECT_FALSE(board_.VccIsOn());
    EXPECT_FALSE(board_.VppIsOn());
    OverridePortBackend(nullptr, nullptr);
  }

  // Random bytes with runs of 0xFF holes; byte 0 is a hole so the first
  // programmed byte is not at address 0.
  std::vector<uint8_t> RandomImage() const {
    std::mt19937 random(type_ + 1);
    std::vector<uint8_t> image(size_);
    for (size_t a = 0; a < image.size(); ++a)
      image[a] = (a == 0 || random() % 5 == 0) ? 0xFF : static_cast<uint8_t>(random());
    return image;
  }
  // Buffer := image, cells from DeviceSize up := kSentinel.
  void LoadBuffer(const std::vector<uint8_t>& image) {
    ProgramBuffer.fill(kSentinel);
    std::copy(image.begin(), image.end(), ProgramBuffer.begin());
  }
  bool SentinelsIntact() const {
    return std::all_of(ProgramBuffer.begin() + size_, ProgramBuffer.end(),
                       [](uint16_t cell) { return cell == kSentinel; });
  }
  DeviceFamily family() const { return DeviceTable[type_].family; }

  const uint16_t type_ = GetParam();
  uint16_t size_ = 0;
  sim::Board board_;
};

std::string TypeName(const ::testing::TestParamInfo<uint16_t>& info) {
  return DeviceTable[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SimEndToEnd, ::testing::Range<uint16_t>(0, kDeviceCount),
                         TypeName);

TEST_P(SimEndToEnd, ProgramThenReadVerifyAndBlankCheck) {
  const auto image = RandomImage();
  // A flash chip holds an older program behind lock bits 1 and 2: only a
  // complete erase lets the new one in. An EPROM starts blank.
  if (family() != DeviceFamily::Eprom) {
    board_.Socket().SetChipImage(type_, std::vector<uint8_t>(size_, 0x00));
    board_.Socket().SetChipLockBits(type_, DeviceTable[type_].lockFeatures & (kLockBit1 | kLockBit2));
  }
  LoadBuffer(image);
  DoProgram();
  ASSERT_EQ(ResultMessage, "OK");
  // The chip holds the image cell for cell: its address pins saw the right
  // addresses (AT89C51's bit 4, bit 14 on bit 7 for the AT89C55WD/AT89C51RC).
  EXPECT_EQ(board_.Socket().ChipMemory(type_), image);

  LoadBuffer(std::vector<uint8_t>(size_, 0x00));
  DoRead();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), ProgramBuffer.begin()));
  EXPECT_TRUE(SentinelsIntact());

  DoVerify();
  EXPECT_EQ(ResultMessage, "OK");

  const auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  ASSERT_NE(first, image.end());
  DoBlankCheck();
  EXPECT_EQ(ErrorAddress, first - image.begin());
  EXPECT_EQ(ErrorDataRead, *first);
  EXPECT_NE(ResultMessage, "OK");
  EXPECT_TRUE(SentinelsIntact());
}

TEST_P(SimEndToEnd, BlankDevicePassesBlankCheck) {
  ErrorAddress = 0x5555;
  DoBlankCheck();
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(ErrorAddress, 0x5555);
}

TEST_P(SimEndToEnd, VerifyReportsAMismatchAtTheFirstAndLastAddress) {
  const auto image = RandomImage();
  board_.Socket().SetChipImage(type_, image);
  for (uint16_t address : {uint16_t{0}, static_cast<uint16_t>(size_ - 1)}) {
    SCOPED_TRACE(address);
    LoadBuffer(image);
    ProgramBuffer[address] = static_cast<uint8_t>(~image[address]);
    DoVerify();
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Buffer Verify Error @ Address  %04X\rData Read  =  %02X\rProg Data   =  %02X",
                  address, image[address], static_cast<uint8_t>(~image[address]));
    EXPECT_EQ(ResultMessage, expected);
    EXPECT_TRUE(SentinelsIntact());
  }
}

TEST_P(SimEndToEnd, StuckBitGivesTheProgramReportAndNoLockBits) {
  LoadBuffer(std::vector<uint8_t>(size_, 0xFF));
  const uint16_t address = size_ / 2 + 3;
  ProgramBuffer[address] = 0x00;
  board_.Socket().SetStuckBits(type_, address, 0x01, 0x01);
  LockBitSelection = DeviceTable[type_].lockFeatures;
  DoProgram();
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "Program Verify Error @ Address  %04X\rData Read  =  01\rProg Data   =  00",
                address);
  EXPECT_EQ(ResultMessage, expected);
  EXPECT_EQ(board_.Socket().ChipLockBits(type_), 0) << "lock bits after a failed verify";
}

TEST_P(SimEndToEnd, CleanProgramContinuesWithTheLockBits) {
  LoadBuffer(std::vector<uint8_t>(size_, 0xFF));
  ProgramBuffer[size_ - 1] = 0x5A;
  LockBitSelection = kLockBit1;
  DoProgram();
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(board_.Socket().ChipLockBits(type_), kLockBit1);
}

// The lines a signature report shows for a lock state (bit 0 LB1 .. bit 3 ISP).
std::string LockLines(uint16_t bits, bool withIsp) {
  std::string lines;
  for (int bit = 0; bit < 3; ++bit)
    lines += "\rLock Bit-" + std::to_string(bit + 1) + ((bits >> bit) & 1 ? "    ON" : "    OFF");
  if (withIsp) lines += (bits & kIspFuse) ? "\rISP Bit         ON" : "\rISP Bit         OFF";
  return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Each lock-bit choice the device offers, checked on the chip and, where the
// device can show them, through the signature read-back.
TEST_P(SimEndToEnd, LockBitsReachTheChip) {
  const uint16_t offered = DeviceTable[type_].lockFeatures;
  const bool readsBack = type_ == 3 || type_ == 4 || type_ == 7 || type_ == 8 ||
                         family() == DeviceFamily::AT89S53;
  for (uint16_t selection : {0x00, 0x01, 0x02, 0x04, 0x05, 0x07, 0x03, 0x08, 0x0D}) {
    if ((selection & offered) != selection) continue;
    SCOPED_TRACE(selection);
    board_.Reset();
    ResetProgrammer();
    LockBitSelection = selection;
    DoLockBits();
    EXPECT_EQ(board_.Socket().ChipLockBits(type_), selection & 0x07);
    if (!readsBack) continue;
    DoSignature();
    EXPECT_PRED2(EndsWith, ResultMessage,
                 LockLines(selection, family() == DeviceFamily::AT89S53));
  }
}

// The chips carry their real identification bytes; the second group and the
// AT89S53 class also hold LB1 + LB3 (and the ISP fuse, as shipped).
TEST_P(SimEndToEnd, SignatureReportMatchesByteForByte) {
  static const char* const kExpected[kDeviceCount] = {
      "Signature Bytes Info For 89C51\rByte-1  = 1E\rByte-2  = 51\rByte-3  = FF",
      "Signature Bytes Info For 89C52\rByte-1  = 1E\rByte-2  = 52\rByte-3  = FF",
      "Signature Bytes Info For 89C55\rByte-1  = 1E\rByte-2  = 55\rByte-3  = FF",
      "Signature & Program Bits Info For 89S51\rByte-1         1E\rByte-2         51"
      "\rByte-3         06\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON",
      "Signature & Program Bits Info For 89S52\rByte-1         1E\rByte-2         52"
      "\rByte-3         06\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON",
      "Signature & Program Bits Info For 89S53\rByte-1          1E\rByte-2          53"
      "\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON\rISP Bit         ON",
      "Signature & Program Bits Info For 89S8252\rByte-1          1E\rByte-2          72"
      "\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON\rISP Bit         ON",
      "Signature & Program Bits Info For 89C55WD\rByte-1         1E\rByte-2         55"
      "\rByte-3         06\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON",
      "Signature & Program Bits Info For 89C51RC\rByte-1         1E\rByte-2         51"
      "\rByte-3         07\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON",
      "Signature Bytes Info For 89C1051\rByte-1  = 1E\rByte-2  = 11",
      "Signature Bytes Info For 89C1051\rByte-1  = 1E\rByte-2  = 12",  // shares the slot
      "Signature Bytes Info For 89C2051\rByte-1  = 1E\rByte-2  = 21",
      "Signature Bytes Info For 89C4051\rByte-1  = 1E\rByte-2  = 41",
      "Signature Bytes Info\rFor D87C51\r\rByte-1  = 89\rByte-2  = 58",
      "Signature Bytes Info\rFor D87C52\r\rByte-1  = 89\rByte-2  = 59",
  };
  // Entries past those a family reads keep their old value.
  static const int kEntriesWritten[kDeviceCount] = {3, 3, 3, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2};
  if (DeviceTable[type_].lockFeatures & kLockBit3) board_.Socket().SetChipLockBits(type_, 0x05, true);
  ErrorAddress = 0x4321;
  SignatureBytes.fill(kSentinel);
  DoSignature();
  EXPECT_EQ(ResultMessage, kExpected[type_]);
  EXPECT_EQ(ErrorAddress, 0x4321);
  for (int n = kEntriesWritten[type_]; n < 4; ++n) EXPECT_EQ(SignatureBytes[n], kSentinel) << n;
}

// The program sequence's erase alone, then the blank check; an EPROM is not
// touched at all.
TEST_P(SimEndToEnd, EraseLeavesTheChipBlank) {
  const auto image = RandomImage();
  board_.Socket().SetChipImage(type_, image);
  const uint64_t before = board_.NowMicros();
  DoErase();
  if (family() == DeviceFamily::Eprom) {
    EXPECT_EQ(ResultMessage, std::string(DeviceTable[type_].name) +
                                 " is a one-time EPROM: it is erased under UV light, not by the programmer");
    EXPECT_EQ(board_.NowMicros(), before) << "no port access";
    EXPECT_EQ(board_.Socket().ChipMemory(type_), image);
    return;
  }
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(board_.Socket().ChipMemory(type_), std::vector<uint8_t>(size_, 0xFF));
}

// The chip's own signature matches the table; an empty socket answers
// nothing; the EPROMs are not read at all.
TEST_P(SimEndToEnd, SignatureCheckKnowsTheChipInTheSocket) {
  ResultMessage = "kept";
  SignatureCheck check = CheckSocketSignature();
  EXPECT_EQ(ResultMessage, "kept");
  if (DeviceTable[type_].signature.count == 0) {
    EXPECT_EQ(check.verdict, SocketVerdict::NotChecked);
    return;
  }
  EXPECT_EQ(check.verdict, SocketVerdict::Match) << check.read;
  EXPECT_EQ(check.read, check.expected);
  board_.Socket().SetChipPresent(false);
  check = CheckSocketSignature();
  EXPECT_EQ(check.verdict, SocketVerdict::NoChip) << check.read;
}

TEST(SignatureCheck, AnotherChipOfTheSameKindAnswersWithItsOwnBytes) {
  struct Case {
    const char* selected;
    const char* inSocket;
    const char* read;
    const char* expected;
  };
  const Case cases[] = {
      {"AT89C51", "AT89C52", "1E 52 FF", "1E 51 FF"},
      {"AT89S52", "AT89C51RC", "1E 51 07", "1E 52 06"},
      {"AT89S53", "AT89S8252", "1E 72", "1E 53"},
      {"AT89C2051", "AT89C4051", "1E 41", "1E 21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    StartClean();
    sim::Board board;
    OverridePortBackend(&sim::BoardPortOps(), &board);
    SelectDevice(static_cast<uint16_t>(FindDeviceType(c.selected)));
    board.Socket().InsertChip(FindDeviceType(c.inSocket));
    ResetProgrammer();
    const SignatureCheck check = CheckSocketSignature();
    EXPECT_EQ(check.verdict, SocketVerdict::Mismatch);
    EXPECT_EQ(check.read, c.read);
    EXPECT_EQ(check.expected, c.expected);
    OverridePortBackend(nullptr, nullptr);
  }
}

}  // namespace
}  // namespace zantu
