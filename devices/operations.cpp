// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/operations.h"

#include "devices/compare.h"
#include "devices/detect.h"
#include "devices/dispatchers.h"
#include "devices/steps.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"

namespace zantu {

namespace {

// Compare reads the chip as read does, and says so while it runs.
constexpr const char* kReadingText = "Reading";

// Only the Named verdict passes; any other verdict still yields the detection report, but as a
// failure.
OperationReport DetectOutcome() {
  return {DetectionReport(LastDetection), LastDetection.verdict == DetectVerdict::Named};
}

// Passes only when no cell differs; the comparison report is the text either way, since the
// Compare row marks it as the product.
OperationReport ComparisonOutcome() { return {ComparisonReport(LastComparison), LastComparison.differing == 0}; }

}  // namespace

// The rows must follow the Operation enum's order, because RowOf indexes by the enum's value. For
// example, Operation::Erase has value 6 and selects the seventh row.
const std::array<OperationRow, kOperationCount> OperationTable = {{
    {.operation = Operation::Read, .command = "read", .dispatcher = DoRead, .progressLabel = kReadingText,
     .successText = "Data Reading Complete", .lockBitsLine = nullptr, .checks = false, .needsLockBits = false,
     .checksSocketFirst = true, .composedReport = nullptr, .reportIsProduct = false},
    {.operation = Operation::BlankCheck, .command = "blank", .dispatcher = DoBlankCheck,
     .progressLabel = kBlankCheckingText, .successText = "Blank Check O.K", .lockBitsLine = nullptr,
     .checks = true, .needsLockBits = false, .checksSocketFirst = true, .composedReport = nullptr,
     .reportIsProduct = false},
    {.operation = Operation::Program, .command = "program", .dispatcher = DoProgram, .progressLabel = "Programming",
     .successText = "Programming/Verify OK", .lockBitsLine = "Lock Bits Programmed", .checks = true,
     .needsLockBits = false, .checksSocketFirst = true, .composedReport = nullptr, .reportIsProduct = false},
    {.operation = Operation::Verify, .command = "verify", .dispatcher = DoVerify, .progressLabel = kVerifyingText,
     .successText = "Verify OK", .lockBitsLine = nullptr, .checks = true, .needsLockBits = false,
     .checksSocketFirst = true, .composedReport = nullptr, .reportIsProduct = false},
    {.operation = Operation::Signature, .command = "signature", .dispatcher = DoSignature,
     .progressLabel = nullptr, .successText = nullptr, .lockBitsLine = nullptr, .checks = false,
     .needsLockBits = false, .checksSocketFirst = false, .composedReport = nullptr, .reportIsProduct = false},
    {.operation = Operation::LockBits, .command = "lock", .dispatcher = DoLockBits, .progressLabel = nullptr,
     .successText = "Lock Bits are Programmed", .lockBitsLine = nullptr, .checks = false, .needsLockBits = true,
     .checksSocketFirst = true, .composedReport = nullptr, .reportIsProduct = false},
    {.operation = Operation::Erase, .command = "erase", .dispatcher = DoErase, .progressLabel = "Erasing",
     .successText = "Chip Erase O.K\rBlank Check O.K", .lockBitsLine = nullptr, .checks = true,
     .needsLockBits = false, .checksSocketFirst = true, .composedReport = nullptr, .reportIsProduct = false},
    // Every family's signature sequence in turn: no device is assumed, so no
    // socket is checked first.
    {.operation = Operation::Detect, .command = "detect", .dispatcher = DoDetect, .progressLabel = nullptr,
     .successText = nullptr, .lockBitsLine = nullptr, .checks = false, .needsLockBits = false,
     .checksSocketFirst = false, .composedReport = DetectOutcome, .reportIsProduct = false},
    // Reads the chip as read does, then holds it against the buffer.
    {.operation = Operation::Compare, .command = "compare", .dispatcher = DoCompareChip,
     .progressLabel = kReadingText, .successText = nullptr, .lockBitsLine = nullptr, .checks = false,
     .needsLockBits = false, .checksSocketFirst = true, .composedReport = ComparisonOutcome, .reportIsProduct = true},
}};

const OperationRow& RowOf(Operation operation) { return OperationTable[static_cast<size_t>(operation)]; }

std::optional<std::string> RefusalBefore(const OperationRow& row) {
  // Only these four selections count. If LockBitSelection holds other bits but none of these, the
  // lock operation is still refused.
  constexpr uint16_t kAnyLockFeature = kLockBit1 | kLockBit2 | kLockBit3 | kIspFuse;
  if (row.needsLockBits && (LockBitSelection & kAnyLockFeature) == 0) return kNoLockBitText;
  return std::nullopt;
}

// Precedence is: a composed report always wins; next, a check whose ResultMessage is not kResultOk
// fails with that message; next, a row without successText passes with ResultMessage as it is;
// otherwise the success text is the report. For example, a program run that left kResultOk with a
// lock bit selected reports "Programming/Verify OK\rLock Bits Programmed".
OperationReport ReportAfter(const OperationRow& row) {
  if (row.composedReport != nullptr) return row.composedReport();
  if (row.checks && ResultMessage != kResultOk) return {ResultMessage, false};
  // Only the Signature row reaches this case: it is not a check and has no success text, so
  // whatever the signature sequence wrote is reported as passed.
  if (row.successText == nullptr) return {ResultMessage, true};
  std::string text = row.successText;
  // Any set bit in LockBitSelection adds the line; only the Program row has a lockBitsLine.
  if (row.lockBitsLine != nullptr && LockBitSelection != 0) text += std::string("\r") + row.lockBitsLine;
  return {text, true};
}

// Classifies the failure by rethrowing it and matching its type. PortError is tested before
// RunTimeError, so a type that matched both would be classed as Port. This function never returns
// DeviceCheck.
FailureClass ClassOf(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const PortError&) {
    return FailureClass::Port;
  } catch (const RunTimeError&) {
    return FailureClass::File;
  } catch (...) {
    return FailureClass::Other;
  }
  // Reached only when failure is null, since a non-null pointer always rethrows into one of the
  // handlers above.
  return FailureClass::Other;
}

}  // namespace zantu
