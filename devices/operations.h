// SPDX-License-Identifier: GPL-2.0-or-later
// The device operations as the front ends offer them: for each, its
// dispatcher, the label shown while it runs, the report of its success, what
// is checked before it, and how its failures are classed. The window and the
// command-line tool both read this table; neither words a report of its own.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace zantu {

enum class Operation : uint8_t { Read, BlankCheck, Program, Verify, Signature, LockBits, Erase, Detect, Compare };
inline constexpr size_t kOperationCount = 9;

// What a failure of an operation is.
enum class FailureClass : uint8_t {
  DeviceCheck,  // the chip failed a check: blank, verify or program mismatch, no or another chip
  File,         // a file that cannot be read or written
  Port,         // the port or the timer cannot be reached
  Other,
};

// After the dispatcher has run: the report, and whether it passed.
struct OperationReport {
  std::string text;  // lines separated by '\r' (or '\n', in the reports only the command line shows)
  bool passed = true;
};

struct OperationRow {
  Operation operation;
  const char* command;        // "blank": the command-line tool's word for it
  void (*dispatcher)();
  const char* progressLabel;  // "Blank Checking" while it runs; nullptr: no progress is shown
  // The report of a success; nullptr: ResultMessage is the report (the
  // signature), whatever it holds.
  const char* successText;
  // A second line for a program run that wrote lock bits as well.
  const char* lockBitsLine;
  // Its result is a check: ResultMessage "OK", or the report of a failed one.
  bool checks;
  // Refused before it runs when no lock bit is chosen.
  bool needsLockBits;
  // An empty socket reads as an erased chip: where the command-line tool
  // reads the socket's signature first (unless forced), so that no chip is
  // taken for a blank one, nor read as a file of FF.
  bool checksSocketFirst;
  // A dispatcher that composes its report and verdict itself (detect,
  // compare) leaves them here; nullptr: they follow from ResultMessage.
  OperationReport (*composedReport)();
  // The report is what the operation is for, passed or not (compare's
  // table of differences), not only the word on a failure.
  bool reportIsProduct;
};

extern const std::array<OperationRow, kOperationCount> OperationTable;

const OperationRow& RowOf(Operation operation);

inline constexpr const char* kNoLockBitText = "No Lock Bit is Selected";

// The report that keeps the operation from running, if any (no lock bit chosen).
std::optional<std::string> RefusalBefore(const OperationRow& row);

OperationReport ReportAfter(const OperationRow& row);

// The class of a failure that an operation threw.
FailureClass ClassOf(const std::exception_ptr& failure);

}  // namespace zantu
