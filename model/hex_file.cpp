// SPDX-License-Identifier: GPL-2.0-or-later
// Intel HEX over ProgramBuffer.
//
// The reader stops at the first bad line and leaves every byte it stored
// before it: the open and reload commands decide what to clear. Data bytes
// land in the buffer before their record's checksum is tested, so a record
// with a bad checksum is already stored when the error is reported.
#include "model/hex_file.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/text_file.h"

namespace zantu {

std::string HexFilename;
std::string FilePath;
HexReadNotes LastHexReadNotes;

namespace {

constexpr uint8_t kDataRecord = 0x00;
constexpr uint8_t kEndRecord = 0x01;
constexpr uint8_t kSegmentAddressRecord = 0x02;
constexpr uint8_t kLinearAddressRecord = 0x04;
// The longest record (255 data bytes) with room to spare; what follows a
// record's checksum is ignored, so a longer line reads the same when cut.
constexpr size_t kLineLimit = 1024;

// The `width` characters at `pos` as one hexadecimal number. A field cut
// short by the end of the line is as bad as one with a stray character; the
// message quotes what was there.
uint32_t HexField(std::string_view line, size_t pos, size_t width) {
  std::string_view field = pos < line.size() ? line.substr(pos, width) : std::string_view();
  const std::optional<uint32_t> value =
      field.size() == width ? ParseHexDigits(field, width) : std::nullopt;
  if (!value) ThrowConversionError("$" + std::string(field));
  return *value;
}

uint32_t HexByte(std::string_view line, size_t pos) { return HexField(line, pos, 2); }

enum class LineOutcome { Next, Ok, Error };

// Characters past the checksum of a record whose fields end at `end`.
void NoteTail(std::string_view line, size_t end, size_t lineNumber) {
  if (line.size() <= end) return;
  if (LastHexReadNotes.trailingLines++ == 0) LastHexReadNotes.firstTrailingLine = lineNumber;
}

// The end record is taken on its type alone, as it always was; its
// checksum is only noted.
void NoteEndRecord(std::string_view line, size_t lineNumber) {
  LastHexReadNotes.sawEndRecord = true;
  const std::optional<uint32_t> count = ParseHexDigits(line.substr(1, 2), 2);
  const size_t end = 9 + 2 * count.value_or(0) + 2;
  uint32_t sum = 0;
  bool readable = count && line.size() >= end;
  for (size_t pos = 1; readable && pos < end; pos += 2) {
    const std::optional<uint32_t> byte = ParseHexDigits(line.substr(pos, 2), 2);
    readable = byte.has_value();
    sum += byte.value_or(0);
  }
  LastHexReadNotes.endChecksumWrong = !readable || (sum & 0xFF) != 0;
  NoteTail(line, end, lineNumber);
}

// Positions (0-based, ':' at 0): count 1-2, address 3-6, type 7-8, data from 9.
// `base` is what the last 02 or 04 record set; 64 bits keep base + address +
// k exact for any base, so no byte can wrap round into the buffer.
LineOutcome ReadHexLine(std::string_view line, uint64_t& base, size_t lineNumber) {
  if (line.empty()) return LineOutcome::Next;
  if (line[0] != ':') {
    ResultMessage = kHexFormatError;
    return LineOutcome::Error;
  }
  const uint32_t type = HexByte(line, 7);
  if (type == kEndRecord) {
    NoteEndRecord(line, lineNumber);
    ResultMessage = kResultOk;
    return LineOutcome::Ok;
  }
  const bool extended = type == kSegmentAddressRecord || type == kLinearAddressRecord;
  if (type != kDataRecord && !extended) {
    ++LastHexReadNotes.unknownRecords;
    return LineOutcome::Next;
  }

  const uint32_t count = HexByte(line, 1);
  const uint32_t address = HexField(line, 3, 4);
  uint32_t sum = count + (address >> 8) + (address & 0xFF) + type;
  if (extended) {
    if (count != 2) {
      ResultMessage = kHexFormatError;
      return LineOutcome::Error;
    }
    const uint32_t high = HexByte(line, 9);
    const uint32_t low = HexByte(line, 11);
    sum += high + low + HexByte(line, 13);
    if ((sum & 0xFF) != 0) {
      ResultMessage = kHexChecksumError;
      return LineOutcome::Error;
    }
    NoteTail(line, 15, lineNumber);
    const uint32_t value = (high << 8) | low;
    base = type == kSegmentAddressRecord ? uint64_t{value} << 4 : uint64_t{value} << 16;
    return LineOutcome::Next;
  }
  uint64_t current = base + address;
  for (uint32_t k = 0; k < count; ++k, ++current) {
    if (current >= kBufferCells) {
      ResultMessage = kHexRangeError;
      return LineOutcome::Error;
    }
    const uint32_t byte = HexByte(line, 9 + 2 * k);
    ProgramBuffer[current] = static_cast<uint16_t>(byte);
    sum += byte;
  }
  sum += HexByte(line, 9 + 2 * count);
  if ((sum & 0xFF) != 0) {
    ResultMessage = kHexChecksumError;
    return LineOutcome::Error;
  }
  NoteTail(line, 9 + 2 * count + 2, lineNumber);
  return LineOutcome::Next;
}

}  // namespace

void ReadHexLines(LineReader& lines) {
  uint64_t base = 0;
  LastHexReadNotes = {};
  std::string line;
  while (lines.Next(line, kLineLimit)) {
    if (ReadHexLine(line, base, lines.LineNumber()) != LineOutcome::Next) return;
  }
  ResultMessage = kResultOk;
}

void ReadHexText(std::string_view text) {
  LineReader lines(text);
  ReadHexLines(lines);
}

void ReadHexFile() {
  const FileHandle file = OpenForReading(HexFilename);
  LineReader lines(file.get());
  ReadHexLines(lines);
}

std::string FormatHexFile() {
  std::string text;
  text.reserve((DeviceSize / 16 + 1) * 45);
  for (uint32_t block = 0; block < DeviceSize; block += 16) {
    unsigned sum = 0x10 + (block >> 8) + (block & 0xFF);
    text += ":10";
    AppendHexByte(text, block >> 8);
    AppendHexByte(text, block & 0xFF);
    text += "00";
    for (uint32_t i = block; i < block + 16; ++i) {
      const unsigned byte = ProgramBuffer[i] & 0xFF;
      AppendHexByte(text, byte);
      sum += byte;
    }
    AppendHexByte(text, (0x100 - (sum & 0xFF)) & 0xFF);
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

void WriteHexFile() {
  SaveFile(HexFilename, FormatHexFile());
  ResultMessage = kResultOk;
}

void GetFilePath() {
  if (!HexFilename.empty()) FilePath = DirectoryPart(HexFilename);
}

void ResetHexState() {
  HexFilename.clear();
  FilePath.clear();
}

}  // namespace zantu
