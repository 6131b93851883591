// SPDX-License-Identifier: GPL-2.0-or-later
// An S-record line: 'S', the type digit, the count of the bytes that follow
// (address, data and checksum), the address (2, 3 or 4 bytes by type), the
// data, and the checksum: the ones' complement of the low byte of the sum of
// the count, address and data bytes.
#include "model/srec_file.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/hex_file.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/text_file.h"

namespace zantu {

namespace {

// Address bytes of each record type; 0 for S4, which is reserved and skipped.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// The bytes written as hex digit pairs from `pos`: `count` of them, or none
// when the line is too short or holds something else.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view line, size_t pos, size_t count) {
  if (line.size() < pos + 2 * count) return std::nullopt;
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    const char* first = line.data() + pos + 2 * i;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, first + 2, value, 16);
    if (error != std::errc() || end != first + 2) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(value);
  }
  return bytes;
}

enum class LineOutcome { Next, End, Error };

LineOutcome Fail(const char* what) {
  ResultMessage = what;
  return LineOutcome::Error;
}

// No record is longer than its 255-byte count allows; a longer line is no record.
constexpr size_t kLineLimit = 1024;

LineOutcome ReadSRecordLine(std::string_view line) {
  if (line.empty()) return LineOutcome::Next;
  if (line.size() < 2 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
    return Fail(kSRecordFormatError);
  const int type = line[1] - '0';
  if (kAddressBytes[type] == 0) return LineOutcome::Next;

  const auto count = HexBytes(line, 2, 1);
  if (!count) return Fail(kSRecordFormatError);
  const size_t addressBytes = static_cast<size_t>(kAddressBytes[type]);
  if ((*count)[0] < addressBytes + 1) return Fail(kSRecordFormatError);
  // Characters after the checksum are ignored, as in a HEX file.
  const auto fields = HexBytes(line, 4, (*count)[0]);
  if (!fields) return Fail(kSRecordFormatError);

  unsigned sum = (*count)[0];
  for (uint8_t byte : *fields) sum += byte;
  if ((sum & 0xFF) != 0xFF) return Fail(kHexChecksumError);

  if (type >= 7) return LineOutcome::End;
  if (type != 1 && type != 2 && type != 3) return LineOutcome::Next;  // S0 header, S5/S6 count
  uint64_t address = 0;
  for (size_t i = 0; i < addressBytes; ++i) address = address << 8 | (*fields)[i];
  const size_t dataEnd = fields->size() - 1;
  for (size_t i = addressBytes; i < dataEnd; ++i, ++address) {
    if (address >= kBufferCells) return Fail(kHexRangeError);
    ProgramBuffer[address] = (*fields)[i];
  }
  return LineOutcome::Next;
}

// One S0, S1, S5 or S9 record with a 16-bit address.
void AppendRecord(std::string& out, char type, unsigned address, const uint8_t* data, size_t size) {
  const unsigned count = static_cast<unsigned>(size) + 3;
  unsigned sum = count + (address >> 8) + (address & 0xFF);
  out += 'S';
  out += type;
  AppendHexByte(out, count);
  AppendHexByte(out, address >> 8);
  AppendHexByte(out, address & 0xFF);
  for (size_t i = 0; i < size; ++i) {
    AppendHexByte(out, data[i]);
    sum += data[i];
  }
  AppendHexByte(out, ~sum & 0xFF);
  out += "\r\n";
}

}  // namespace

void ReadSRecordLines(LineReader& lines) {
  std::string line;
  while (lines.Next(line, kLineLimit)) {
    const LineOutcome outcome = lines.Cut() ? Fail(kSRecordFormatError) : ReadSRecordLine(line);
    if (outcome == LineOutcome::Error) return;
    if (outcome == LineOutcome::End) break;
  }
  ResultMessage = kResultOk;
}

namespace {

// The window has no file name and line prefix, so its message carries the line.
void ReadWithLineInMessage(LineReader& lines) {
  ReadSRecordLines(lines);
  if (ResultMessage != kResultOk) ResultMessage += " (line " + std::to_string(lines.LineNumber()) + ")";
}

}  // namespace

void ReadSRecordText(std::string_view text) {
  LineReader lines(text);
  ReadWithLineInMessage(lines);
}

void ReadSRecordFile(const std::string& path) {
  const FileHandle file = OpenForReading(path);
  LineReader lines(file.get());
  ReadWithLineInMessage(lines);
}

std::string FormatSRecordFile() {
  std::string text;
  text.reserve((DeviceSize / 16 + 3) * 44);
  AppendRecord(text, '0', 0, nullptr, 0);
  unsigned records = 0;
  for (uint32_t block = 0; block < DeviceSize; block += 16, ++records) {
    uint8_t bytes[16];
    for (uint32_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(ProgramBuffer[block + i]);
    AppendRecord(text, '1', block, bytes, sizeof bytes);
  }
  AppendRecord(text, '5', records, nullptr, 0);
  AppendRecord(text, '9', 0, nullptr, 0);
  return text;
}

}  // namespace zantu
