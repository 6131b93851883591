// SPDX-License-Identifier: GPL-2.0-or-later
// The batch core: serial layouts and their bytes, where a serial may go, the
// log line, the serial state of another series, and chips on a simulated
// board of their own (the board idle between chips, the second verify left
// out where the lock bits hide the code).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/batch.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

// A layout reads ADDR:WIDTH:START with an optional STEP and coding. Without a coding, bytes go
// little-endian: 1000 is 0x03E8, stored E8 03. With bcd, each byte holds two decimal digits, so
// 123456 over 3 bytes is 12 34 56, and the limit is 10^(2×width)−1. A binary limit is
// 2^(8×width)−1. The address may be decimal: 2032 is 0x7F0.
TEST(SerialLayout, BytesInEachCodingUpToTheLimitOfTheirWidth) {
  const struct {
    const char* layout;
    uint64_t value;
    std::vector<uint8_t> bytes;
    uint64_t limit;
  } rows[] = {
      {"0x7F0:2:0", 1000, {0xE8, 0x03}, 0xFFFF},
      {"2032:2:0:1:be", 1000, {0x03, 0xE8}, 0xFFFF},
      {"0x10:3:0:1:bcd", 123456, {0x12, 0x34, 0x56}, 999999},
      {"0x10:1:0:1:bcd", 99, {0x99}, 99},
      {"0x10:4:0:1:le", 0x01020304, {0x04, 0x03, 0x02, 0x01}, 0xFFFFFFFF},
      {"0x10:8:0", UINT64_MAX, std::vector<uint8_t>(8, 0xFF), UINT64_MAX},
      {"0x10:8:0:1:bcd", 9999999999999999, std::vector<uint8_t>(8, 0x99), 9999999999999999},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layout);
    const SerialLayout layout = ParseSerialLayout(row.layout);
    EXPECT_EQ(SerialBytes(layout, row.value), row.bytes);
    EXPECT_EQ(SerialLimit(layout), row.limit);
  }
  // The step may be hex, so 0x10 parses to 16. The text form writes the address as four hex
  // digits, the step in decimal, and the coding, even where the input left it out.
  const SerialLayout full = ParseSerialLayout("0x7f0:2:1000:0x10:be");
  EXPECT_EQ(full.start, 1000u);
  EXPECT_EQ(full.step, 16u);
  EXPECT_EQ(SerialLayoutText(full), "0x07F0:2:1000:16:be");
}

// Each bad layout must throw SerialLayoutError, and the row's text need only appear somewhere in
// its message. The ranges behind the rows: addresses up to 0xFFFF, widths 1 to 8, a nonzero step,
// and a START within the width's limit (255 for one binary byte, 99 for one bcd byte).
TEST(SerialLayout, WhatCannotBeReadSaysWhichPart) {
  const struct {
    const char* layout;
    const char* message;
  } rows[] = {
      {"0x10:2", "write ADDR:WIDTH:START[:STEP][:le|be|bcd]"},
      {"0x10:2:1:2:3:le", "write ADDR:WIDTH:START[:STEP][:le|be|bcd]"},
      {"0x10:2:1:le:2", "write ADDR:WIDTH:START[:STEP][:le|be|bcd]"},
      {"0x10:2:1:xx", "invalid STEP 'xx'"},
      {"0x1G:2:1", "invalid ADDR '0x1G'"},
      {"0x10000:1:1", "an address from 0 to 0xFFFF"},
      {"-1:1:1", "invalid ADDR '-1'"},
      {"0x10:0:1", "invalid WIDTH '0'"},
      {"0x10:9:1", "invalid WIDTH '9'"},
      {"0x10:1:256", "START 256 in '--serial 0x10:1:256' does not fit 1 byte (at most 255)"},
      {"0x10:1:100:1:bcd", "does not fit 1 byte (at most 99)"},
      {"0x10:2:1:0", "invalid STEP '0'"},
      {"0x10:2:99999999999999999999", "invalid START"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layout);
    try {
      ParseSerialLayout(row.layout);
      // Reached only if the parse returned, so an accepted layout is recorded as a failure.
      ADD_FAILURE() << "accepted";
    } catch (const SerialLayoutError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

// The device here is 0x800 bytes, and `set` marks the bytes the file fills. 0x7FE:2 covers 7FE–7FF
// and fits. 0x7FF:2 would reach 0x800, past the device, which cannot be forced. 0xFE:4 covers
// FE–101 and lands on the file's byte at 0x100, which can be forced, and the text names that
// address.
TEST(SerialLayout, TheRangeMustLieInTheDeviceAndOffTheFilesBytes) {
  std::vector<bool> set(0x800, false);
  set[0x100] = true;
  EXPECT_FALSE(SerialRangeRefusal(ParseSerialLayout("0x7FE:2:0"), 0x800, set));
  const std::optional<SerialRefusal> beyond = SerialRangeRefusal(ParseSerialLayout("0x7FF:2:0"), 0x800, set);
  ASSERT_TRUE(beyond);
  EXPECT_FALSE(beyond->forcible);
  const std::optional<SerialRefusal> over = SerialRangeRefusal(ParseSerialLayout("0xFE:4:0"), 0x800, set);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->forcible);
  EXPECT_NE(over->text.find("at 0100"), std::string::npos) << over->text;
}

// The lock bits become "1,2,isp" and are quoted because of their commas. The report's \r becomes
// "; " and its quotes are doubled. The checksum is written as six hex digits, 12.34 seconds as
// 12.3, and the line ends in CRLF.
TEST(BatchLog, AFieldWithASeparatorOrAQuoteIsQuotedAndAReportIsOneLine) {
  ChipRecord chip;
  chip.startedAt = "2026-01-02T03:04:05+01:00";
  chip.device = "AT89C52";
  chip.signature = "1E 52 06";
  chip.checksum = 0x01ABCD;
  chip.serial = 7;
  chip.lockBits = kLockBit1 | kLockBit2 | kIspFuse;
  chip.report = "Program Verify Error @ Address  0010\rData \"Read\"";
  chip.seconds = 12.34;
  EXPECT_EQ(BatchLogLine(chip),
            "2026-01-02T03:04:05+01:00,AT89C52,1E 52 06,01ABCD,7,\"1,2,isp\","
            "\"Program Verify Error @ Address  0010; Data \"\"Read\"\"\",12.3\r\n");
}

class BatchOnTheBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClean();
    OverridePortBackend(&sim::BoardPortOps(), &board_);
    SelectDevice(static_cast<uint16_t>(FindDeviceType("AT89C52")));
    // The byte differs at each of the first 0x100 addresses, so a byte written to the wrong place
    // shows.
    for (uint32_t a = 0; a < 0x100; ++a) ProgramBuffer[a] = static_cast<uint16_t>(a ^ 0x5A);
    ResetProgrammer();
  }
  void TearDown() override {
    ResetBatch();
    // The streamed front() runs only when the check fails, so an empty list is never indexed.
    EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
    OverridePortBackend(nullptr, nullptr);
  }

  testing::TempDir dir_;
  sim::Board board_;
};

// Lock bit 1 alone still lets the code be read back, so the second verify runs. With bits 1 and 2,
// the second verify is left out. Report lines are joined by \r.
TEST_F(BatchOnTheBoard, TheBoardRestsBetweenChipsAndLockBitsThatHideTheCodeSkipTheSecondVerify) {
  const struct {
    uint16_t lockBits;
    const char* report;
  } rows[] = {
      {0, "Programming/Verify OK\rVerify OK"},
      {kLockBit1, "Programming/Verify OK\rLock Bits Programmed\rVerify OK"},
      {kLockBit1 | kLockBit2, "Programming/Verify OK\rLock Bits Programmed"},
  };
  // Kept so the test can show that a chip's run leaves the program buffer as it was.
  const auto image = ProgramBuffer;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lockBits);
    // Each row gets a blank chip, so the lock bits checked below are the ones this run wrote.
    board_.Socket().InsertBlankChip(DeviceType);
    LockBitSelection = row.lockBits;
    StartBatch({});
    DoBatchChip();
    EXPECT_EQ(LastBatchChip().verdict, ChipVerdict::Programmed);
    EXPECT_EQ(LastBatchChip().report, row.report);
    EXPECT_EQ(LastBatchChip().signature, "1E 52 FF");
    EXPECT_FALSE(board_.VccIsOn());
    EXPECT_FALSE(board_.VppIsOn());
    EXPECT_EQ(board_.Socket().ChipLockBits(DeviceType), row.lockBits);
    EXPECT_EQ(ProgramBuffer, image);
    EndBatch();
  }
}

// Without forcing, an all-FF signature fails the chip before any programming, so ErrorAddress
// stays 0.
TEST_F(BatchOnTheBoard, AnEmptySocketFailsUntouchedUnlessForced) {
  board_.Socket().SetChipPresent(false);
  StartBatch({});
  DoBatchChip();
  EXPECT_EQ(LastBatchChip().verdict, ChipVerdict::Failed);
  EXPECT_EQ(LastBatchChip().report, "No chip answers in the socket (signature FF FF FF)");
  EXPECT_EQ(ErrorAddress, 0) << "nothing was programmed nor verified";

  // The third field forces the run. Programming then goes ahead, and the verify fails at the first
  // address.
  StartBatch({"", std::nullopt, true});
  DoBatchChip();
  EXPECT_EQ(LastBatchChip().verdict, ChipVerdict::Failed);
  EXPECT_TRUE(LastBatchChip().report.starts_with("Program Verify Error @ Address  0000")) << LastBatchChip().report;
  EXPECT_EQ(BatchSummary(), "1 chip: 0 programmed, 1 failed");
  // Sequences driven into an empty socket break the board's rules, and TearDown would report them.
  board_.ClearViolations();  // what an empty socket makes of the sequences
}

// The state file beside the log names its layout and the next serial. A layout that differs (start
// 1000 against 1) sets the file aside with a notice and starts at the new START.
TEST_F(BatchOnTheBoard, ASerialStateOfAnotherSeriesIsSetAsideWithANotice) {
  const std::string log = dir_ / "log.csv";
  testing::WriteBytes(SerialStatePath(log), "ZANTU BATCH SERIAL 1\r\nLAYOUT 0x0200:2:1:1:le\r\nNEXT 40\r\n");
  std::string notice;
  StartBatch({log, ParseSerialLayout("0x200:2:1000"), false}, &notice);
  EXPECT_EQ(NextSerial(), 1000u);
  EXPECT_NE(notice.find("holds the serials of --serial 0x0200:2:1:1:le; this batch starts at 1000"),
            std::string::npos)
      << notice;
  EndBatch();

  notice.clear();
  // "0x200:2:1" takes step 1 and le by default, matching the file's layout, so the batch resumes
  // at NEXT 40 with no notice.
  StartBatch({log, ParseSerialLayout("0x200:2:1"), false}, &notice);
  EXPECT_EQ(NextSerial(), 40u);
  EXPECT_EQ(notice, "");
  EndBatch();

  // A file without a NEXT line makes StartBatch throw, so the series is not silently restarted.
  testing::WriteBytes(SerialStatePath(log), "ZANTU BATCH SERIAL 1\r\nLAYOUT 0x0200:2:1:1:le\r\n");
  EXPECT_NE(testing::ThrownMessage([&] { StartBatch({log, ParseSerialLayout("0x200:2:1"), false}); })
                .find("no NEXT line"),
            std::string::npos);
}

}  // namespace
}  // namespace zantu
