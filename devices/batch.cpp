// SPDX-License-Identifier: GPL-2.0-or-later
// Why the steps of a chip come in this order:
// - The signature is read before anything is written, as for a single
//   program run: a chip put in the wrong way round or of another type must
//   not be erased.
// - The log line is written before the counter is saved: after a kill
//   between the two, the chip is in the log and its serial is handed out
//   again, which a person sees; the other order would lose a chip unseen.
// - The second verify is left out when LB2 or LB3 was written: the chip
//   then no longer shows its code, and the program run verified it before
//   the lock bits.
#include "devices/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>

#include "devices/dispatchers.h"
#include "devices/operations.h"
#include "devices/signature_check.h"
#include "devices/steps.h"
#include "hw/stop.h"
#include "model/device_table.h"
#include "model/file_lock.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/save_file.h"
#include "model/text_file.h"

namespace zantu {

namespace {

// The first line of the state file. ReadSerialState refuses any file that does not start with it.
constexpr const char* kStateMagic = "ZANTU BATCH SERIAL 1";
// The NEXT value saved once the counter has passed the layout's largest serial.
constexpr const char* kUsedUp = "NONE";

struct CodingName {
  SerialCoding coding;
  const char* name;
};
// ParseSerialLayout accepts these names only as the last field, and SerialLayoutText writes them.
constexpr std::array<CodingName, 3> kCodings = {
    {{SerialCoding::LittleEndian, "le"}, {SerialCoding::BigEndian, "be"}, {SerialCoding::Bcd, "bcd"}}};

// The batch in progress: one per process, as the device sequences are.
struct Batch {
  bool started = false;
  // A snapshot of ProgramBuffer at StartBatch. It is copied back after each chip, so every chip's
  // serial bytes are laid over the same image.
  std::array<uint16_t, kBufferCells> image{};
  uint16_t lockBits = 0;
  BatchSettings settings;
  std::optional<uint64_t> next;  // nullopt with a serial layout: the serials are used up
  // Held from StartBatch until EndBatch, so the log is locked for the batch's whole life.
  std::unique_ptr<FileLock> logLock;
  // The record of the latest chip, which LastBatchChip returns.
  ChipRecord chip;
  BatchTally tally;
};
Batch State;

// "0x7F0" or "2032"; nullopt for anything else, or past `max`.
std::optional<uint64_t> CNumber(std::string_view text, uint64_t max) {
  // A "0x" prefix counts only when digits follow it. "0x" alone stays base 10 and fails because
  // parsing stops at 'x'. For example, "0x7F0" gives 2032. Signs, trailing text and an empty
  // string all give nullopt.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// Local time with the zone offset. strftime writes the offset without a colon.
std::string IsoNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso = text;
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");  // +0100 -> +01:00
  return iso;
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text) {
  // Quotes inside the field are doubled. For example, a"b becomes "a""b", and a,b becomes "a,b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The file is opened per call and opened without O_CREAT. Short writes go on with the rest, EINTR
// is retried, and a zero-byte write counts as EIO. fsync makes the line durable before the caller
// saves the counter. EINVAL from fsync is tolerated for files that cannot be synced.
void AppendToLog(const std::string& path, const std::string& text) {
  FileHandle log(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
  if (log.get() < 0) ThrowFileError(path, errno);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(log.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowFileError(path, n < 0 ? errno : EIO);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(log.get()) != 0 && errno != EINVAL) ThrowFileError(path, errno);
}

// A new log gets its header; one there must be a batch log, and a line a
// kill cut short is ended so that the next one starts on its own.
void OpenLog(const std::string& path) {
  // A failing stat falls through to ReadWholeFile; only an existing non-regular path is refused
  // here.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw FileError(path, "not a regular file: a batch log is read back and appended to");
  const std::string text = ReadWholeFile(path);
  if (text.empty()) {
    AppendToLog(path, BatchLogHeader());
    return;
  }
  // Its first line, whatever line end an editor gave it.
  std::string first = text.substr(0, text.find('\n'));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // Comparing against the header with "\r\n" makes a first line ending in "\n" alone match as
  // well.
  if (first + "\r\n" != BatchLogHeader())
    throw FileError(path, "not a batch log: its first line is not the header this program writes");
  if (text.back() != '\n') AppendToLog(path, "\r\n");
}

// The counter the state file holds for `layout`; START when there is none,
// or when it was kept for another series.
std::optional<uint64_t> ReadSerialState(const std::string& path, const SerialLayout& layout, std::string* notice) {
  // The state file holds three lines: the magic, LAYOUT and NEXT. A LAYOUT differing from the
  // current layout text restarts at START and leaves a notice, without an error. Error line
  // numbers count from 1.
  if (!FileExists(path)) return layout.start;
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  auto value = [&](size_t i, const char* key) {
    const std::string prefix = std::string(key) + " ";
    if (i >= lines.size() || lines[i].rfind(prefix, 0) != 0)
      throw FileError(path, std::string("no ") + key + " line: not a batch serial file", i + 1);
    return lines[i].substr(prefix.size());
  };
  if (lines.empty() || lines[0] != kStateMagic) throw FileError(path, "not a batch serial file", 1);
  const std::string kept = value(1, "LAYOUT");
  const std::string next = value(2, "NEXT");
  if (kept != SerialLayoutText(layout)) {
    if (notice != nullptr)
      *notice = FileDisplayName(path) + " holds the serials of --serial " + kept + "; this batch starts at " +
                std::to_string(layout.start);
    return layout.start;
  }
  // NONE means the series is used up and is kept as nullopt. A NEXT beyond the layout's limit is
  // refused as unreadable.
  if (next == kUsedUp) return std::nullopt;
  const std::optional<uint64_t> number = CNumber(next, SerialLimit(layout));
  if (!number) throw FileError(path, "unreadable NEXT line", 3);
  return number;
}

// Only called when the batch has a serial layout, because it dereferences it.
void SaveSerialState() {
  const SerialLayout& layout = *State.settings.serial;
  const std::string next = State.next ? std::to_string(*State.next) : kUsedUp;
  SaveFile(SerialStatePath(State.settings.logPath),
           std::string(kStateMagic) + "\r\nLAYOUT " + SerialLayoutText(layout) + "\r\nNEXT " + next + "\r\n");
}

std::string SocketRefusal(const SignatureCheck& check) {
  const std::string device = DeviceTable[DeviceType].name;
  if (check.verdict == SocketVerdict::NoChip)
    return "No chip answers in the socket (signature " + check.read + ")";
  return "Signature " + check.read + " is not the " + device + "'s (" + check.expected + ")";
}

// The steps that touch the chip; throws OperationStopped from a safe point.
void ProgramChip(ChipRecord& chip) {
  // A missing chip or a wrong signature returns with the refusal as its report. The verdict stays
  // as DoBatchChip reset it, and nothing is written unless --force is given.
  const SignatureCheck check = CheckSocketSignature();
  chip.signature = check.read;
  if (!State.settings.force && (check.verdict == SocketVerdict::NoChip || check.verdict == SocketVerdict::Mismatch)) {
    chip.report = SocketRefusal(check);
    return;
  }
  // A stop requested during the signature read ends the run here, before DoProgram.
  SafePoint(StopStage::Unchanged);
  DoProgram();
  const OperationReport program = ReportAfter(RowOf(Operation::Program));
  chip.report = program.text;
  if (!program.passed) return;
  if ((State.lockBits & (kLockBit2 | kLockBit3)) == 0) {
    // Only a stop during this verify is caught here. A stop during the program step propagates to
    // DoBatchChip.
    try {
      DoVerify();
    } catch (const OperationStopped&) {
      chip.verdict = ChipVerdict::Stopped;
      chip.report += "\rInterrupted during the verify that follows: the chip is programmed.";
      return;
    }
    const OperationReport verify = ReportAfter(RowOf(Operation::Verify));
    chip.report += "\r" + verify.text;
    if (!verify.passed) return;
  }
  chip.verdict = ChipVerdict::Programmed;
}

// The chip's line in the log, and what its verdict does to the counter.
void RecordChip(const ChipRecord& chip) {
  // The tally counts every chip, with a log or without one.
  switch (chip.verdict) {
    case ChipVerdict::Programmed: ++State.tally.programmed; break;
    case ChipVerdict::Failed: ++State.tally.failed; break;
    case ChipVerdict::Stopped: ++State.tally.stopped; break;
  }
  if (State.settings.logPath.empty()) return;
  AppendToLog(State.settings.logPath, BatchLogLine(chip));
  // Only a programmed chip uses up its serial. A failed or stopped chip's serial goes to the next
  // chip.
  if (!State.settings.serial || chip.verdict != ChipVerdict::Programmed || !State.next) return;
  const uint64_t limit = SerialLimit(*State.settings.serial);
  const uint64_t step = State.settings.serial->step;  // at least 1
  // Tested without overflowing. For example, with width 1 (limit 255), step 10 and next 250: 250 >
  // 245, so 250 was the last serial and the counter becomes used up.
  if (*State.next > limit - step)
    State.next.reset();
  else
    *State.next += step;
  SaveSerialState();
}

}  // namespace

// Splits on every ':'. A coding name is recognised only as the last of four or more fields, so
// "0x7FF0:2:1000:bcd" leaves three numeric fields. Fewer than 3 or more than 4 numbers are
// refused. STEP and the coding keep SerialLayout's defaults when absent.
SerialLayout ParseSerialLayout(std::string_view text) {
  const std::string quoted = "'--serial " + std::string(text) + "'";
  std::vector<std::string_view> fields;
  for (std::string_view rest = text;;) {
    const size_t colon = rest.find(':');
    fields.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  SerialLayout layout;
  for (const CodingName& coding : kCodings) {
    if (fields.size() > 3 && fields.back() == coding.name) {
      layout.coding = coding.coding;
      fields.pop_back();
      break;
    }
  }
  if (fields.size() < 3 || fields.size() > 4)
    throw SerialLayoutError("invalid " + quoted + ": write ADDR:WIDTH:START[:STEP][:le|be|bcd], as 0x7FF0:2:1000");
  const char* names[4] = {"ADDR", "WIDTH", "START", "STEP"};
  // CNumber caps each field: ADDR at 0xFFFF and WIDTH at 8. A width of 0 passes here and is
  // refused below.
  const uint64_t max[4] = {0xFFFF, 8, UINT64_MAX, UINT64_MAX};
  std::optional<uint64_t> values[4];
  for (size_t i = 0; i < fields.size(); ++i) {
    values[i] = CNumber(fields[i], max[i]);
    if (!values[i])
      throw SerialLayoutError("invalid " + std::string(names[i]) + " '" + std::string(fields[i]) + "' in " + quoted +
                            (i == 0 ? ": an address from 0 to 0xFFFF (0x for hexadecimal)"
                                    : i == 1 ? ": from 1 to 8 bytes"
                                             : ": a number (0x for hexadecimal)"));
  }
  layout.address = static_cast<uint16_t>(*values[0]);
  layout.width = static_cast<uint8_t>(*values[1]);
  layout.start = *values[2];
  if (values[3]) layout.step = *values[3];
  if (layout.width == 0) throw SerialLayoutError("invalid WIDTH '0' in " + quoted + ": from 1 to 8 bytes");
  if (layout.step == 0) throw SerialLayoutError("invalid STEP '0' in " + quoted + ": the counter must grow");
  // For example, width 1 in bcd allows 99 at most, so START 100 is refused.
  if (layout.start > SerialLimit(layout))
    throw SerialLayoutError("START " + std::to_string(layout.start) + " in " + quoted + " does not fit " +
                          std::to_string(layout.width) + " byte" + (layout.width == 1 ? "" : "s") + " (at most " +
                          std::to_string(SerialLimit(layout)) + ")");
  return layout;
}

// Every field is spelt out in one form. ReadSerialState compares this text with the file's LAYOUT
// line to tell whether the counter belongs to this series.
std::string SerialLayoutText(const SerialLayout& layout) {
  std::string coding;
  for (const CodingName& c : kCodings)
    if (c.coding == layout.coding) coding = c.name;
  return "0x" + HexText(layout.address, 4) + ":" + std::to_string(layout.width) + ":" + std::to_string(layout.start) + ":" +
         std::to_string(layout.step) + ":" + coding;
}

// This is 256^width − 1, or 100^width − 1 for BCD. Width 2 gives 65535, or 9999 in BCD. The guard
// returns UINT64_MAX for width 8 in binary, where 256^8 would overflow.
uint64_t SerialLimit(const SerialLayout& layout) {
  uint64_t limit = 1;
  for (unsigned i = 0; i < layout.width; ++i) {
    const uint64_t factor = layout.coding == SerialCoding::Bcd ? 100 : 256;
    if (limit > UINT64_MAX / factor) return UINT64_MAX;
    limit *= factor;
  }
  return limit - 1;
}

// The bytes are built least significant first, then reversed for be and bcd. For example, 1000 in
// width 2 gives E8 03 (le), 03 E8 (be) and 10 00 (bcd).
std::vector<uint8_t> SerialBytes(const SerialLayout& layout, uint64_t value) {
  std::vector<uint8_t> bytes(layout.width);
  for (size_t i = 0; i < bytes.size(); ++i) {  // least significant first
    if (layout.coding == SerialCoding::Bcd) {
      bytes[i] = static_cast<uint8_t>((value % 10) | (value / 10 % 10) << 4);
      value /= 100;
    } else {
      bytes[i] = static_cast<uint8_t>(value & 0xFF);
      value >>= 8;
    }
  }
  if (layout.coding != SerialCoding::LittleEndian) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::optional<SerialRefusal> SerialRangeRefusal(const SerialLayout& layout, uint32_t deviceSize,
                                                const std::vector<bool>& setByImage) {
  // Computed in 32 bits, so an address near 0xFFFF with a wide serial does not wrap.
  const uint32_t first = layout.address, last = layout.address + layout.width - 1u;
  const std::string range = HexText(first, 4) + " to " + HexText(last, 4);
  // A range past the device comes with false, and an overlap with the file's data comes with true.
  if (last >= deviceSize)
    return SerialRefusal{"the serial's bytes " + range + " lie beyond the device's " + std::to_string(deviceSize) +
                             " bytes (0000 to " + HexText(deviceSize - 1, 4) + ")",
                         false};
  for (uint32_t a = first; a <= last; ++a)
    if (a < setByImage.size() && setByImage[a])
      return SerialRefusal{"the serial's bytes " + range + " overlap the file's data at " + HexText(a, 4),
                           true};
  return std::nullopt;
}

std::string SerialStatePath(const std::string& logPath) { return logPath + ".serial"; }

// EndBatch runs first, restoring the buffer and dropping the old lock. The new state is built in a
// local and moved in only at the end. A throw from the lock, the log or the state file therefore
// leaves no batch started.
void StartBatch(const BatchSettings& settings, std::string* notice) {
  EndBatch();
  Batch fresh;
  fresh.image = ProgramBuffer;
  fresh.lockBits = LockBitSelection;
  fresh.settings = settings;
  if (!settings.logPath.empty()) {
    fresh.logLock = std::make_unique<FileLock>(settings.logPath);
    OpenLog(settings.logPath);
  }
  if (settings.serial) {
    if (settings.logPath.empty()) throw std::invalid_argument("a serial needs a log to keep its counter beside");
    fresh.next = ReadSerialState(SerialStatePath(settings.logPath), *settings.serial, notice);
  }
  fresh.started = true;
  State = std::move(fresh);
}

std::optional<uint64_t> NextSerial() {
  if (!State.settings.serial) return std::nullopt;
  return State.next;
}

std::optional<std::string> NextChipRefusal() {
  if (!State.settings.serial || State.next) return std::nullopt;
  return "the serials of --serial " + SerialLayoutText(*State.settings.serial) + " are used up (" +
         std::to_string(SerialLimit(*State.settings.serial)) + " is the largest that fits)";
}

// A used-up serial is a logic error here, so callers check NextChipRefusal first. The chip number
// is the count so far plus 1.
void DoBatchChip() {
  if (!State.started) throw std::logic_error("no batch was started");
  if (const std::optional<std::string> refusal = NextChipRefusal()) throw std::logic_error(*refusal);
  ChipRecord& chip = State.chip;
  chip = ChipRecord{};
  chip.number = State.tally.Chips() + 1;
  chip.startedAt = IsoNow();
  chip.device = DeviceTable[DeviceType].name;
  chip.lockBits = State.lockBits;
  chip.serial = NextSerial();
  const auto began = std::chrono::steady_clock::now();

  ProgramBuffer = State.image;
  LockBitSelection = State.lockBits;
  if (chip.serial) {
    const SerialLayout& layout = *State.settings.serial;
    const std::vector<uint8_t> bytes = SerialBytes(layout, *chip.serial);
    for (size_t i = 0; i < bytes.size(); ++i) ProgramBuffer[layout.address + i] = bytes[i];
  }
  // The checksum covers the image with this chip's serial bytes laid in.
  chip.checksum = BufferChecksum();

  // Other errors are kept and rethrown only after RecordChip, so the chip still gets its log line
  // and its tally count.
  std::exception_ptr failure;
  try {
    ProgramChip(chip);
  } catch (const OperationStopped& stop) {
    chip.verdict = ChipVerdict::Stopped;
    chip.report = stop.what();
  } catch (const std::exception& error) {
    failure = std::current_exception();
    chip.report = error.what();
  }
  // The plain image comes back whatever happened, ready for the next chip.
  ProgramBuffer = State.image;
  chip.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  RecordChip(chip);
  if (failure) std::rethrow_exception(failure);
}

const ChipRecord& LastBatchChip() { return State.chip; }

const BatchTally& BatchTallySoFar() { return State.tally; }

// For example, "1 chip: 1 programmed, 0 failed". The stopped count is added only when it is above
// 0.
std::string BatchSummary() {
  const BatchTally& t = State.tally;
  std::string text = std::to_string(t.Chips()) + (t.Chips() == 1 ? " chip: " : " chips: ") +
                     std::to_string(t.programmed) + " programmed, " + std::to_string(t.failed) + " failed";
  if (t.stopped > 0) text += ", " + std::to_string(t.stopped) + " stopped";
  return text;
}

// The tally, settings and last chip stay readable after the batch ends; ResetBatch clears them.
void EndBatch() {
  if (State.started) ProgramBuffer = State.image;
  State.logLock.reset();
  State.started = false;
}

void ResetBatch() {
  EndBatch();
  State = Batch{};
}

// The columns are in the same order as the fields of BatchLogLine.
std::string BatchLogHeader() { return "time,device,signature,checksum,serial,lock_bits,result,duration_s\r\n"; }

std::string BatchLogLine(const ChipRecord& chip) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", chip.seconds);
  const std::string fields[] = {chip.startedAt,
                                chip.device,
                                chip.signature,
                                HexText(chip.checksum, 6),
                                chip.serial ? std::to_string(*chip.serial) : "",
                                LockBitList(chip.lockBits),
                                ReportOnOneLine(chip.report),
                                seconds};
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : ",") + CsvField(field);
  return line + "\r\n";
}

std::string ReportOnOneLine(const std::string& report) {
  std::string line;
  // Each '\r' or '\n' is replaced on its own, so "\r\n" becomes "; ; ".
  for (char c : report) line += c == '\r' || c == '\n' ? std::string("; ") : std::string(1, c);
  return line;
}

// For example, LB1 with the ISP fuse gives "1,isp", and no bits gives "none".
std::string LockBitList(uint16_t bits) {
  constexpr std::array<std::pair<uint16_t, const char*>, 4> kNames = {
      {{kLockBit1, "1"}, {kLockBit2, "2"}, {kLockBit3, "3"}, {kIspFuse, "isp"}}};
  std::string list;
  for (const auto& [bit, name] : kNames)
    if (bits & bit) list += (list.empty() ? "" : ",") + std::string(name);
  return list.empty() ? "none" : list;
}

}  // namespace zantu
