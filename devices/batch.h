// SPDX-License-Identifier: GPL-2.0-or-later
// A production run: one image programmed into one chip after another, each
// chip with its own serial number patched into the image, and a log line per
// chip. Both front ends drive it the same way: StartBatch once, then for each
// chip the user puts in the socket DoBatchChip (on the thread that runs device
// operations) and LastBatchChip for what it came to, then EndBatch.
//
// What survives a stop or a kill: the log is appended and flushed to disk
// after each chip and never rewritten, and the next serial is saved, in the
// small state file beside the log, only after the chip that used it passed.
// A second batch on the same log is refused while one runs (FileLock), as it
// would hand out the same serials.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zantu {

enum class SerialCoding : uint8_t { LittleEndian, BigEndian, Bcd };

// --serial ADDR:WIDTH:START[:STEP][:le|be|bcd]: WIDTH bytes at ADDR of each
// chip's image hold the counter, which starts at START and grows by STEP
// with each chip that passes.
struct SerialLayout {
  uint16_t address = 0;
  uint8_t width = 0;  // 1 to 8 bytes
  uint64_t start = 0;
  uint64_t step = 1;
  SerialCoding coding = SerialCoding::LittleEndian;
};

// A serial text that cannot be read; what() says which part and why.
class SerialLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers as in C: 0x for hexadecimal, else decimal. The coding defaults to
// le (least significant byte first); bcd puts two decimal digits in each
// byte, most significant first. Throws SerialLayoutError.
SerialLayout ParseSerialLayout(std::string_view text);
// The layout written out in full ("0x07F0:2:1000:1:le"): the state file keeps
// it to know that a serial it holds belongs to the same series.
std::string SerialLayoutText(const SerialLayout& layout);
// The largest counter WIDTH bytes hold in the layout's coding.
uint64_t SerialLimit(const SerialLayout& layout);
// The WIDTH bytes of `value` (at most SerialLimit) in image order.
std::vector<uint8_t> SerialBytes(const SerialLayout& layout, uint64_t value);

// Why the serial's bytes cannot go where the layout puts them: past the end of
// `deviceSize`, never allowed (forcible false); over a byte the image sets
// (`setByImage[a]`), allowed when forced.
struct SerialRefusal {
  std::string text;
  bool forcible = false;
};
std::optional<SerialRefusal> SerialRangeRefusal(const SerialLayout& layout, uint32_t deviceSize,
                                                const std::vector<bool>& setByImage);

struct BatchSettings {
  std::string logPath;               // "": no log
  std::optional<SerialLayout> serial;  // needs a log: the counter is kept beside it
  bool force = false;                // a chip that is not the device is programmed anyway
};

// The state file of a log: "LOG.csv" keeps its next serial in "LOG.csv.serial".
std::string SerialStatePath(const std::string& logPath);

enum class ChipVerdict : uint8_t { Programmed, Failed, Stopped };

struct ChipRecord {
  unsigned number = 0;      // 1, 2, ... in this batch
  std::string startedAt;    // ISO 8601 local time with its offset
  std::string device;       // the selected device's name
  std::string signature;    // "1E 52 06" as read; "" when nothing was read
  uint32_t checksum = 0;    // of this chip's image, serial included
  std::optional<uint64_t> serial;
  uint16_t lockBits = 0;    // LockBitSelection
  ChipVerdict verdict = ChipVerdict::Failed;
  std::string report;       // the reports of the steps, lines separated by '\r'
  double seconds = 0;
};

struct BatchTally {
  unsigned programmed = 0, failed = 0, stopped = 0;
  unsigned Chips() const { return programmed + failed + stopped; }
};

// Takes ProgramBuffer as every chip's image and LockBitSelection as their lock
// bits; locks the log (creating it with its header, or checking the header of
// the one there) and reads the serial state. A state kept for another layout is
// set aside (the counter starts at START), and `notice` says so. FileInUse,
// FileError. An earlier batch not ended is ended first.
void StartBatch(const BatchSettings& settings, std::string* notice = nullptr);
// The serial the next chip gets, if the batch numbers chips.
std::optional<uint64_t> NextSerial();
// Why no further chip can be programmed (the serials are used up), if so.
std::optional<std::string> NextChipRefusal();
// The next chip: the image with its serial, the socket's signature (a chip
// that is not the selected device fails unless forced), program with lock
// bits, then a verify where the lock bits still let the chip be read. A
// failed chip and a stop at a safe point end up in LastBatchChip; either
// way the log line is written, and the counter advanced and saved when the
// chip passed. A failure of the port or the log is recorded and rethrown.
// ProgramBuffer holds the image again afterwards.
void DoBatchChip();
// The chip DoBatchChip works on or last worked on (number 0 before the first).
const ChipRecord& LastBatchChip();
const BatchTally& BatchTallySoFar();
// "3 chips: 2 programmed, 1 failed" (", 1 stopped" when a stop cut one short).
std::string BatchSummary();
// Releases the log. ProgramBuffer holds the image; the tally and the last
// chip stay to be shown.
void EndBatch();
// EndBatch, and the tally and the last chip forgotten.
void ResetBatch();

// The log's first line and a chip's line, each ended by CR LF.
std::string BatchLogHeader();
std::string BatchLogLine(const ChipRecord& chip);
// A report's lines joined by "; ", for a log or a line per chip.
std::string ReportOnOneLine(const std::string& report);
// "1,2,isp" for LockBitSelection bits, "none" for none.
std::string LockBitList(uint16_t bits);

}  // namespace zantu
