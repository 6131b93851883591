// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/operations.h"

#include <gtest/gtest.h>

#include "devices/compare.h"
#include "devices/core_state.h"
#include "devices/detect.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"

namespace zantu {
namespace {

// Tests the operation table and the checks built on it: each row sits at the index of its
// operation, and ReportAfter turns a row plus shared state into the text and pass flag the front
// ends show. That shared state is ResultMessage and LockBitSelection for most rows, and
// LastComparison or LastDetection for Compare and Detect. RefusalBefore decides whether an
// operation may start, and ClassOf sorts exceptions into failure classes. Each test sets the
// globals it needs and ends with ResetCoreState so none of them leak into later tests.
TEST(OperationTableTest, EachRowSitsAtItsOperationAndReportsAsTheFrontEndsShowIt) {
  // A row's position must equal its operation's value; the row's command names any row that breaks
  // this.
  for (size_t i = 0; i < kOperationCount; ++i)
    EXPECT_EQ(static_cast<size_t>(OperationTable[i].operation), i) << OperationTable[i].command;

  struct Case {
    Operation operation;
    uint16_t lockBits;
    const char* result;  // ResultMessage as the dispatcher left it
    const char* report;
    bool passed;
  };
  const Case cases[] = {
      {Operation::Read, 0, "", "Data Reading Complete", true},
      {Operation::BlankCheck, 0, "OK", "Blank Check O.K", true},
      {Operation::BlankCheck, 0, "Blank Check Error @ Address  0005\rData Read  =  FE",
       "Blank Check Error @ Address  0005\rData Read  =  FE", false},
      {Operation::Program, 0, "OK", "Programming/Verify OK", true},
      {Operation::Program, kLockBit1, "OK", "Programming/Verify OK\rLock Bits Programmed", true},
      {Operation::Verify, 0, "OK", "Verify OK", true},
      {Operation::Signature, 0, "Signature Bytes Info", "Signature Bytes Info", true},
      {Operation::LockBits, kLockBit2, "", "Lock Bits are Programmed", true},
      {Operation::Erase, 0, "OK", "Chip Erase O.K\rBlank Check O.K", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // ReportAfter reads both globals, so each case sets them before the call; e.g. Program with
    // "OK" and kLockBit1 gets a second line about lock bits.
    LockBitSelection = c.lockBits;
    ResultMessage = c.result;
    const OperationReport report = ReportAfter(RowOf(c.operation));
    EXPECT_EQ(report.text, c.report);
    EXPECT_EQ(report.passed, c.passed);
  }
  ResetCoreState();
}

// detect and compare compose their own reports: the row reports what their
// last run found, whatever ResultMessage holds.
TEST(OperationTableTest, DetectAndCompareReportWhatTheirRunFound) {
  // "OK" here must not make the mismatching comparison pass, since Compare reports only what
  // CompareImages found.
  ResultMessage = "OK";
  const std::vector<uint16_t> file{0x11, 0x22, 0x33};
  const struct {
    std::vector<uint16_t> chip;
    const char* start;
    bool passed;
  } comparisons[] = {
      {{0x11, 0x22, 0x33}, "Chip and file are equal (3 bytes)", true},
      {{0x11, 0x20, 0x33}, "0001: chip 20, file 22", false},
  };
  for (const auto& c : comparisons) {
    LastComparison = CompareImages(c.chip, file);
    const OperationReport report = ReportAfter(RowOf(Operation::Compare));
    // rfind at position 0 matches only at the start; e.g. the mismatch at index 1 must begin
    // "0001: chip 20, file 22".
    EXPECT_EQ(report.text.rfind(c.start, 0), 0u) << report.text;
    EXPECT_EQ(report.passed, c.passed);
  }

  // Cleared first so that only the verdict differs between the two Detect reports.
  LastDetection = {};
  LastDetection.verdict = DetectVerdict::NoChip;
  OperationReport report = ReportAfter(RowOf(Operation::Detect));
  EXPECT_EQ(report.text, DetectionReport(LastDetection));
  EXPECT_FALSE(report.passed);
  LastDetection.verdict = DetectVerdict::Named;
  EXPECT_TRUE(ReportAfter(RowOf(Operation::Detect)).passed);
  ResetCoreState();
}

TEST(OperationTableTest, LockBitsAreRefusedWithoutAChoiceAndNothingElseIs) {
  LockBitSelection = 0;
  // With no lock bits chosen, the LockBits row is the only one refused.
  for (const OperationRow& row : OperationTable)
    EXPECT_EQ(RefusalBefore(row).has_value(), row.operation == Operation::LockBits) << row.command;
  EXPECT_EQ(RefusalBefore(RowOf(Operation::LockBits)), std::optional<std::string>(kNoLockBitText));
  // The ISP fuse alone counts as a choice and lifts the refusal.
  LockBitSelection = kIspFuse;
  EXPECT_FALSE(RefusalBefore(RowOf(Operation::LockBits)));
  ResetCoreState();
}

TEST(OperationTableTest, FailuresAreClassed) {
  EXPECT_EQ(ClassOf(std::make_exception_ptr(PortError("no port"))), FailureClass::Port);
  EXPECT_EQ(ClassOf(std::make_exception_ptr(FileError("f.hex", "cannot be read"))), FailureClass::File);
  // An exception of neither error type falls to Other.
  EXPECT_EQ(ClassOf(std::make_exception_ptr(std::logic_error("?"))), FailureClass::Other);
}

}  // namespace
}  // namespace zantu
